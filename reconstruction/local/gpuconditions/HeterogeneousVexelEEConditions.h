#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELEECONDITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELEECONDITIONS_H

// HeterogeneousVexelEEConditionsWrapper: the EE geometry parameters (cellFineX_, cellFineY_,
// cellCoarseX_, cellCoarseY_, waferTypeL_) on every GPU.

#include <vector>

#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditions.h"

// The field of the given index (double fields 0-3, int field 4) of a record, or the source
// vector of a parameter record; another index throws under the wrapper's class name.
double** select_pointer_d(vexel_conditions::parameters::HeterogeneousVexelEEParameters* params,
                          const unsigned int& item);
int32_t** select_pointer_i(vexel_conditions::parameters::HeterogeneousVexelEEParameters* params,
                           const unsigned int& item);
const std::vector<double>& select_pointer_d(const VexelParameters* cpuParams, const unsigned int& item);
const std::vector<int>& select_pointer_i(const VexelParameters* cpuParams, const unsigned int& item);

namespace vexel_conditions::detail {
  struct EETraits {
    using Record = HeterogeneousEEConditionsESProduct;
    using Type = parameters::HeterogeneousVexelParametersType;
    static constexpr const char* category = "HeterogeneousVexelEEConditionsWrapper";
    static constexpr const char* tableName = "typesEE";
    static constexpr const auto& types = parameters::typesEE;
    static FieldAccess field(parameters::HeterogeneousVexelEEParameters& p, unsigned k, Type t);
    static std::size_t sourceBytes(const VexelParameters& cpu, unsigned k, Type t);
    static void copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelEEParameters& p, unsigned k,
                           Type t);
  };
}  // namespace vexel_conditions::detail

class HeterogeneousVexelEEConditionsWrapper
    : public vexel_conditions::detail::ParametersWrapper<vexel_conditions::detail::EETraits> {
public:
  using ParametersWrapper::ParametersWrapper;
};

#endif
