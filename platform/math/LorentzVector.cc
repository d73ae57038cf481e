#include "platform/math/LorentzVector.h"

// The four-vector types of the data formats, instantiated once here. Clang before 15 also
// instantiates the setters whose constraints fail, so there they are left to their users.
namespace math {
#if !defined(__clang__) || __clang_major__ >= 15
  template class LorentzVector<PxPyPzE4D<double>>;
  template class LorentzVector<PtEtaPhiM4D<double>>;
  template class LorentzVector<PxPyPzE4D<float>>;
  template class LorentzVector<PtEtaPhiM4D<float>>;
#endif
}  // namespace math
