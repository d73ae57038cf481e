/*
 * Builds trigger cells from either four-momentum form and compares them; position, MIP energy and
 * charges stay at their defaults until set.
 */
#include "trigger/dataformats/VexelTriggerCell.h"

namespace l1t {

  VexelTriggerCell::VexelTriggerCell(const LorentzVector& p4, int pt, int eta, int phi, int qual, std::uint32_t detid)
      : L1Candidate(p4, pt, eta, phi, qual), detid_(detid) {}

  VexelTriggerCell::VexelTriggerCell(const PolarLorentzVector& p4, int pt, int eta, int phi, int qual,
                                     std::uint32_t detid)
      : L1Candidate(p4, pt, eta, phi, qual), detid_(detid) {}

  bool VexelTriggerCell::operator==(const L1Candidate& rhs) const {
    if (!L1Candidate::operator==(rhs))
      return false;
    // The base comparison runs first because this cast is valid only when rhs really is a
    // VexelTriggerCell.
    const auto& o = static_cast<const VexelTriggerCell&>(rhs);
    return detid_ == o.detid_ && position_ == o.position_ && mipPt_ == o.mipPt_ &&
           uncompressedCharge_ == o.uncompressedCharge_ && compressedCharge_ == o.compressedCharge_;
  }

}  // namespace l1t
