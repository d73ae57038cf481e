/*
 * Binds the shared wrapper to the HEF section: four double fields and one int field, each filled
 * from the source vector of the same name. The base class walks typesHEF, and HEFTraits passes
 * each index to the wrapper's static selectors. These do not throw on an unknown index: they log
 * an error and fall back to the last field of the requested type, so the caller carries on with a
 * valid but different field.
 */
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEFConditions.h"

#include "platform/framework/MessageLogger.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditionsImpl.h"

namespace {
  constexpr const char* kCategory = "HeterogeneousVexelHEFConditionsWrapper";
}

using vexel_conditions::parameters::HeterogeneousVexelHEFParameters;

double** HeterogeneousVexelHEFConditionsWrapper::select_pointer_d_(HeterogeneousVexelHEFParameters* params,
                                                                   const unsigned int& item) {
  switch (item) {
    case 0:
      return &params->cellFineX_;
    case 1:
      return &params->cellFineY_;
    case 2:
      return &params->cellCoarseX_;
    case 3:
      return &params->cellCoarseY_;
  }
  // Logging does not end the call, so index 7, for example, yields the address of cellCoarseY_.
  edm::LogError(kCategory) << "select_pointer_d(heterogeneous): no item.";
  return &params->cellCoarseY_;
}

int32_t** HeterogeneousVexelHEFConditionsWrapper::select_pointer_i_(HeterogeneousVexelHEFParameters* params,
                                                                    const unsigned int& item) {
  // The return is shared: index 4 passes silently, any other index is logged and still gives
  // waferTypeL_.
  if (item != 4)
    edm::LogError(kCategory) << "select_pointer_i(heterogeneous): no item.";
  return &params->waferTypeL_;
}

const std::vector<double>& HeterogeneousVexelHEFConditionsWrapper::select_pointer_d_(const VexelParameters* cpuParams,
                                                                                     const unsigned int& item) {
  switch (item) {
    case 0:
      return cpuParams->cellFineX_;
    case 1:
      return cpuParams->cellFineY_;
    case 2:
      return cpuParams->cellCoarseX_;
    case 3:
      return cpuParams->cellCoarseY_;
  }
  // Same fallback as for the record, so an unknown index pairs cellCoarseY_ with its own source
  // vector.
  edm::LogError(kCategory) << "select_pointer_d(non-heterogeneous): no item.";
  return cpuParams->cellCoarseY_;
}

const std::vector<int>& HeterogeneousVexelHEFConditionsWrapper::select_pointer_i_(const VexelParameters* cpuParams,
                                                                                  const unsigned int& item) {
  // A wrong index shows up as a log entry and not as a failure.
  if (item != 4)
    edm::LogError(kCategory) << "select_pointer_i(non-heterogeneous): no item.";
  return cpuParams->waferTypeL_;
}

namespace vexel_conditions {
  namespace parameters {
    // Must agree with the selectors entry by entry. A Double at index 4 would be logged and would
    // then point cellCoarseY_ at another part of the block. With 2 entries in each double vector
    // and 3 ints, waferTypeL_ starts at byte 64 and the block takes 76.
    const std::array<HeterogeneousVexelParametersType, 5> typesHEF = {
        HeterogeneousVexelParametersType::Double, HeterogeneousVexelParametersType::Double,
        HeterogeneousVexelParametersType::Double, HeterogeneousVexelParametersType::Double,
        HeterogeneousVexelParametersType::Int32_t};
  }  // namespace parameters

  namespace detail {
    using W = HeterogeneousVexelHEFConditionsWrapper;
    // The type picks the selector, and the unused half of FieldAccess stays null for place to
    // test.
    FieldAccess HEFTraits::field(parameters::HeterogeneousVexelHEFParameters& p, unsigned k, Type t) {
      return t == Type::Double ? FieldAccess{W::select_pointer_d_(&p, k), nullptr}
                               : FieldAccess{nullptr, W::select_pointer_i_(&p, k)};
    }
    // Bytes, not elements: the results are added up directly as offsets into the block.
    std::size_t HEFTraits::sourceBytes(const VexelParameters& cpu, unsigned k, Type t) {
      return t == Type::Double ? W::select_pointer_d_(&cpu, k).size() * sizeof(double)
                               : W::select_pointer_i_(&cpu, k).size() * sizeof(int32_t);
    }
    // Reads the destination from p, so place must have set field k first.
    void HEFTraits::copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelHEFParameters& p, unsigned k,
                               Type t) {
      if (t == Type::Double)
        copyInto(*W::select_pointer_d_(&p, k), W::select_pointer_d_(&cpu, k));
      else
        copyInto(*W::select_pointer_i_(&p, k), W::select_pointer_i_(&cpu, k));
    }
    // Generates the wrapper code for HEF in this unit, which sees the template definitions.
    template class ParametersWrapper<HEFTraits>;
  }  // namespace detail
}  // namespace vexel_conditions
