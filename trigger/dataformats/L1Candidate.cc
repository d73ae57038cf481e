/*
 * Builds trigger candidates from either momentum form, passing charge 0 to the base, and compares
 * them field by field.
 */
#include "trigger/dataformats/L1Candidate.h"

#include <typeinfo>

namespace l1t {

  L1Candidate::L1Candidate(const LorentzVector& p4, int pt, int eta, int phi, int qual, int iso)
      : LeafCandidate(0, p4), hwPt_(pt), hwEta_(eta), hwPhi_(phi), hwQual_(qual), hwIso_(iso) {}

  L1Candidate::L1Candidate(const PolarLorentzVector& p4, int pt, int eta, int phi, int qual, int iso)
      : LeafCandidate(0, p4), hwPt_(pt), hwEta_(eta), hwPhi_(phi), hwQual_(qual), hwIso_(iso) {}

  bool L1Candidate::operator==(const L1Candidate& rhs) const {
    // The typeid test compares dynamic classes, so a base object never equals a derived one with
    // the same values.
    return typeid(*this) == typeid(rhs) && sameCandidate(rhs) && hwPt_ == rhs.hwPt_ && hwEta_ == rhs.hwEta_ &&
           hwPhi_ == rhs.hwPhi_ && hwQual_ == rhs.hwQual_ && hwIso_ == rhs.hwIso_;
  }

}  // namespace l1t
