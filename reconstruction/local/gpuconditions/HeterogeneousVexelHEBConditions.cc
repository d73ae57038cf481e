/*
 * Binds the shared wrapper to the HEB section, whose record has one double and one int field. The
 * base class walks typesHEB, and HEBTraits forwards each index to the wrapper's static selectors,
 * choosing the double or int one by type. Field names and source names differ here: testD_
 * receives cellFineX_ and testI_ receives waferTypeL_.
 */
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEBConditions.h"

#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditionsImpl.h"

namespace {
  constexpr const char* kCategory = "HeterogeneousVexelHEBConditionsWrapper";
}

using vexel_conditions::parameters::HeterogeneousVexelHEBParameters;

// Gives the address of the member so that the caller can set the pointer itself.
double** HeterogeneousVexelHEBConditionsWrapper::select_pointer_d(HeterogeneousVexelHEBParameters* params,
                                                                  const unsigned int& item) {
  if (item == 0)
    return &params->testD_;
  throw vyr::Exception(kCategory) << "select_pointer_d(heterogeneous): no item.";
}

int32_t** HeterogeneousVexelHEBConditionsWrapper::select_pointer_i(HeterogeneousVexelHEBParameters* params,
                                                                   const unsigned int& item) {
  // The int field follows the single double, so its index is 1.
  if (item == 1)
    return &params->testI_;
  throw vyr::Exception(kCategory) << "select_pointer_i(heterogeneous): no item.";
}

const std::vector<double>& HeterogeneousVexelHEBConditionsWrapper::select_pointer_d(const VexelParameters* cpuParams,
                                                                                    const unsigned int& item) {
  // Index 0 must stay paired with testD_ in the record selector, because copySource passes the
  // same k to both.
  if (item == 0)
    return cpuParams->cellFineX_;
  throw vyr::Exception(kCategory) << "select_pointer_d(non-heterogeneous): no item.";
}

const std::vector<int>& HeterogeneousVexelHEBConditionsWrapper::select_pointer_i(const VexelParameters* cpuParams,
                                                                                 const unsigned int& item) {
  if (item == 1)
    return cpuParams->waferTypeL_;
  throw vyr::Exception(kCategory) << "select_pointer_i(non-heterogeneous): no item.";
}

namespace vexel_conditions {
  namespace parameters {
    // One entry per record field, in selector order. The double comes first because the block is
    // freed through the first field, read as a double pointer. With 3 doubles and 4 ints the sizes
    // are 24 and 16, testI_ starts at byte 24 and the block takes 40 bytes.
    const std::array<HeterogeneousVexelParametersType, 2> typesHEB = {HeterogeneousVexelParametersType::Double,
                                                                      HeterogeneousVexelParametersType::Int32_t};
  }  // namespace parameters

  namespace detail {
    using W = HeterogeneousVexelHEBConditionsWrapper;
    // Sets one member of FieldAccess and leaves the other null, which is how place tells the two
    // types apart.
    FieldAccess HEBTraits::field(parameters::HeterogeneousVexelHEBParameters& p, unsigned k, Type t) {
      return t == Type::Double ? FieldAccess{W::select_pointer_d(&p, k), nullptr}
                               : FieldAccess{nullptr, W::select_pointer_i(&p, k)};
    }
    // Must measure the same vector that copySource copies, or the copy would not fit the room
    // reserved for it.
    std::size_t HEBTraits::sourceBytes(const VexelParameters& cpu, unsigned k, Type t) {
      return t == Type::Double ? W::select_pointer_d(&cpu, k).size() * sizeof(double)
                               : W::select_pointer_i(&cpu, k).size() * sizeof(int32_t);
    }
    // Valid once the field has been placed in the host block: the destination is the pointer
    // stored in p.
    void HEBTraits::copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelHEBParameters& p, unsigned k,
                               Type t) {
      if (t == Type::Double)
        copyInto(*W::select_pointer_d(&p, k), W::select_pointer_d(&cpu, k));
      else
        copyInto(*W::select_pointer_i(&p, k), W::select_pointer_i(&cpu, k));
    }
    // Emits the wrapper's members here, where their definitions are visible.
    template class ParametersWrapper<HEBTraits>;
  }  // namespace detail
}  // namespace vexel_conditions
