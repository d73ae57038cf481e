/*
 * Builds module sums from either four-momentum form and compares them by candidate part, id,
 * position and MIP energy.
 */
#include "trigger/dataformats/VexelTriggerSums.h"

namespace l1t {

  VexelTriggerSums::VexelTriggerSums(const LorentzVector& p4, int pt, int eta, int phi, int qual, std::uint32_t detid)
      : L1Candidate(p4, pt, eta, phi, qual), detid_(detid) {}

  VexelTriggerSums::VexelTriggerSums(const PolarLorentzVector& p4, int pt, int eta, int phi, int qual,
                                     std::uint32_t detid)
      : L1Candidate(p4, pt, eta, phi, qual), detid_(detid) {}

  bool VexelTriggerSums::operator==(const L1Candidate& rhs) const {
    if (!L1Candidate::operator==(rhs))
      return false;
    // Valid only for an rhs that is a VexelTriggerSums, so the base comparison has to come first.
    const auto& o = static_cast<const VexelTriggerSums&>(rhs);
    return detid_ == o.detid_ && position_ == o.position_ && mipPt_ == o.mipPt_;
  }

}  // namespace l1t
