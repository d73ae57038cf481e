#include "platform/math/LorentzVector.h"

// The four-vector types of the data formats, instantiated once here.
namespace math {
  template class LorentzVector<PxPyPzE4D<double>>;
  template class LorentzVector<PtEtaPhiM4D<double>>;
  template class LorentzVector<PxPyPzE4D<float>>;
  template class LorentzVector<PtEtaPhiM4D<float>>;
}  // namespace math
