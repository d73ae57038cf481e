/*
 * Keeps a tower's two energies and its candidate four-momentum in step: the adders change the
 * energies, then refreshP4 rebuilds a massless momentum from their sum at the current eta and phi.
 */
#include "trigger/dataformats/VexelTower.h"

#include "platform/framework/Exception.h"

namespace l1t {

  // The id is kept in 16 bits, so ids must stay below 65536 to remain distinct: 65537 would be
  // stored as 1.
  VexelTower::VexelTower(double etEm, double etHad, double eta, double phi, std::uint32_t id, int hwpt, int hweta,
                         int hwphi, int qual, int iso)
      : L1Candidate(PolarLorentzVector(etEm + etHad, eta, phi, 0.), hwpt, hweta, hwphi, qual, iso),
        etEm_(etEm),
        etHad_(etHad),
        id_(static_cast<std::uint16_t>(id)) {}

  void VexelTower::addEtEm(double et) {
    etEm_ += et;
    refreshP4();
  }

  void VexelTower::addEtHad(double et) {
    etHad_ += et;
    refreshP4();
  }

  void VexelTower::addEt(double etEm, double etHad) {
    // Most towers of a layer get nothing; adding zero changes neither sum nor four-momentum.
    if (etEm == 0 && etHad == 0)
      return;
    etEm_ += etEm;
    etHad_ += etHad;
    // One refresh after both sums; addEtEm followed by addEtHad would rebuild the momentum twice.
    refreshP4();
  }

  VexelTower& VexelTower::operator+=(const VexelTower& other) {
    // Checked before any energy is added, so a throw leaves this tower unchanged.
    if (other.id_ != id_)
      throw vyr::Exception("VexelTowerMismatch") << "adding tower " << other.id_ << " to tower " << id_;
    // The energies are passed by value, so adding a tower to itself doubles both: 2 and 3 become 4
    // and 6.
    addEt(other.etEm_, other.etHad_);
    return *this;
  }

  // The polar form keeps eta and phi also while pt is 0.
  void VexelTower::refreshP4() { setP4(PolarLorentzVector(etEm_ + etHad_, eta(), phi(), 0.)); }

  bool VexelTower::operator==(const L1Candidate& rhs) const {
    if (!L1Candidate::operator==(rhs))
      return false;
    // The cast has no run-time check, so rhs must really be a VexelTower.
    const auto& o = static_cast<const VexelTower&>(rhs);
    // Energies are compared exactly; the same deposits summed in another order can differ in the
    // last bit and compare unequal.
    return etEm_ == o.etEm_ && etHad_ == o.etHad_ && id_ == o.id_;
  }

}  // namespace l1t
