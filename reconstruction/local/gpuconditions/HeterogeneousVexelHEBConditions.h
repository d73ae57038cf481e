/*
 * Declares the HEB wrapper and the traits that adapt the shared machinery to its two fields. The
 * base class calls the traits, and the traits call back into the wrapper's static selectors, so no
 * wrapper object is needed while the base constructor is still running.
 */
#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEBCONDITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEBCONDITIONS_H

// HeterogeneousVexelHEBConditionsWrapper: the back hadronic parameters on every GPU: one double
// field (from cellFineX_) and one int field (from waferTypeL_).

#include <vector>

#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditions.h"

namespace vexel_conditions::detail {
  struct HEBTraits {
    using Record = HeterogeneousHEBConditionsESProduct;
    using Type = parameters::HeterogeneousVexelParametersType;
    static constexpr const char* category = "HeterogeneousVexelHEBConditionsWrapper";
    // Goes into the message fill throws for an unknown type.
    static constexpr const char* tableName = "typesHEB";
    // A reference to the table defined in the source file, so its length there sets how many
    // fields the loops visit.
    static constexpr const auto& types = parameters::typesHEB;
    static FieldAccess field(parameters::HeterogeneousVexelHEBParameters& p, unsigned k, Type t);
    static std::size_t sourceBytes(const VexelParameters& cpu, unsigned k, Type t);
    // Call after field k of p points into host memory.
    static void copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelHEBParameters& p, unsigned k,
                           Type t);
  };
}  // namespace vexel_conditions::detail

class HeterogeneousVexelHEBConditionsWrapper
    : public vexel_conditions::detail::ParametersWrapper<vexel_conditions::detail::HEBTraits> {
public:
  using ParametersWrapper::ParametersWrapper;

  // Double field 0 and int field 1, or their source vectors; another index throws.
  static double** select_pointer_d(vexel_conditions::parameters::HeterogeneousVexelHEBParameters* params,
                                   const unsigned int& item);
  static int32_t** select_pointer_i(vexel_conditions::parameters::HeterogeneousVexelHEBParameters* params,
                                    const unsigned int& item);
  // The reference points into cpuParams and lasts no longer than that object.
  static const std::vector<double>& select_pointer_d(const VexelParameters* cpuParams, const unsigned int& item);
  static const std::vector<int>& select_pointer_i(const VexelParameters* cpuParams, const unsigned int& item);
};

#endif
