#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEFCONDITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEFCONDITIONS_H

// HeterogeneousVexelHEFConditionsWrapper: the front hadronic geometry parameters (cellFineX_,
// cellFineY_, cellCoarseX_, cellCoarseY_, waferTypeL_) on every GPU.

#include <vector>

#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditions.h"

namespace vexel_conditions::detail {
  struct HEFTraits {
    using Record = HeterogeneousHEFConditionsESProduct;
    using Type = parameters::HeterogeneousVexelParametersType;
    static constexpr const char* category = "HeterogeneousVexelHEFConditionsWrapper";
    static constexpr const char* tableName = "typesHEF";
    static constexpr const auto& types = parameters::typesHEF;
    static FieldAccess field(parameters::HeterogeneousVexelHEFParameters& p, unsigned k, Type t);
    static std::size_t sourceBytes(const VexelParameters& cpu, unsigned k, Type t);
    static void copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelHEFParameters& p, unsigned k,
                           Type t);
  };
}  // namespace vexel_conditions::detail

class HeterogeneousVexelHEFConditionsWrapper
    : public vexel_conditions::detail::ParametersWrapper<vexel_conditions::detail::HEFTraits> {
public:
  using ParametersWrapper::ParametersWrapper;

  // The field of the given index (double fields 0-3, int field 4), or the source vector; another
  // index is reported as an error and gives the last field of that type.
  static double** select_pointer_d_(vexel_conditions::parameters::HeterogeneousVexelHEFParameters* params,
                                    const unsigned int& item);
  static int32_t** select_pointer_i_(vexel_conditions::parameters::HeterogeneousVexelHEFParameters* params,
                                     const unsigned int& item);
  static const std::vector<double>& select_pointer_d_(const VexelParameters* cpuParams, const unsigned int& item);
  static const std::vector<int>& select_pointer_i_(const VexelParameters* cpuParams, const unsigned int& item);
};

#endif
