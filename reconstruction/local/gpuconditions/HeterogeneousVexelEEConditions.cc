/*
 * Binds the shared wrapper to the EE section: a type table, selectors that turn a table index into
 * a field or a source vector, and the traits that join them. ParametersWrapper walks typesEE and
 * hands each index and type to EETraits, which picks the double or the int selector by type. The
 * record selectors and the source selectors use the same indices, so field k is filled from the
 * vector of the same name.
 */
#include "reconstruction/local/gpuconditions/HeterogeneousVexelEEConditions.h"

#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditionsImpl.h"

namespace {
  constexpr const char* kCategory = "HeterogeneousVexelEEConditionsWrapper";
}

// Returns the address of the pointer member, not the pointer, so that place can redirect the field
// into a block.
double** select_pointer_d(vexel_conditions::parameters::HeterogeneousVexelEEParameters* params,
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
  throw vyr::Exception(kCategory) << "select_pointer_d(heterogeneous): no item.";
}

int32_t** select_pointer_i(vexel_conditions::parameters::HeterogeneousVexelEEParameters* params,
                           const unsigned int& item) {
  // The index counts through the whole table, so the int field is 4 and not 0.
  if (item == 4)
    return &params->waferTypeL_;
  throw vyr::Exception(kCategory) << "select_pointer_i(heterogeneous): no item.";
}

const std::vector<double>& select_pointer_d(const VexelParameters* cpuParams, const unsigned int& item) {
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
  throw vyr::Exception(kCategory) << "select_pointer_d(non-heterogeneous): no item.";
}

const std::vector<int>& select_pointer_i(const VexelParameters* cpuParams, const unsigned int& item) {
  if (item == 4)
    return cpuParams->waferTypeL_;
  throw vyr::Exception(kCategory) << "select_pointer_i(non-heterogeneous): no item.";
}

namespace vexel_conditions {
  namespace parameters {
    // The order must match the selector indices. Keeping the doubles first also keeps them aligned
    // to 8 bytes, since an int array ahead of them could end on a multiple of 4.
    const std::array<HeterogeneousVexelParametersType, 5> typesEE = {
        HeterogeneousVexelParametersType::Double, HeterogeneousVexelParametersType::Double,
        HeterogeneousVexelParametersType::Double, HeterogeneousVexelParametersType::Double,
        HeterogeneousVexelParametersType::Int32_t};
  }  // namespace parameters

  namespace detail {
    // Type and index must agree: index 4 with Double, for example, ends in the throw of
    // select_pointer_d.
    FieldAccess EETraits::field(parameters::HeterogeneousVexelEEParameters& p, unsigned k, Type t) {
      return t == Type::Double ? FieldAccess{select_pointer_d(&p, k), nullptr}
                               : FieldAccess{nullptr, select_pointer_i(&p, k)};
    }
    // Ten doubles give 80 bytes. An empty vector gives 0, and the next field then starts at the
    // same offset.
    std::size_t EETraits::sourceBytes(const VexelParameters& cpu, unsigned k, Type t) {
      return t == Type::Double ? select_pointer_d(&cpu, k).size() * sizeof(double)
                               : select_pointer_i(&cpu, k).size() * sizeof(int32_t);
    }
    // Writes through the field's current pointer, so the field must already point into host memory
    // with room for the whole vector.
    void EETraits::copySource(const VexelParameters& cpu, parameters::HeterogeneousVexelEEParameters& p, unsigned k,
                              Type t) {
      if (t == Type::Double)
        copyInto(*select_pointer_d(&p, k), select_pointer_d(&cpu, k));
      else
        copyInto(*select_pointer_i(&p, k), select_pointer_i(&cpu, k));
    }
    // The member definitions live in the Impl header, so this instantiation supplies them to units
    // that include just the wrapper's header.
    template class ParametersWrapper<EETraits>;
  }  // namespace detail
}  // namespace vexel_conditions
