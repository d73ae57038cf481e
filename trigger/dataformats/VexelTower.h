#ifndef TRIGGER_DATAFORMATS_VEXELTOWER_H
#define TRIGGER_DATAFORMATS_VEXELTOWER_H

// A trigger tower: electromagnetic and hadronic transverse energy of one (eta, phi) tower,
// as a trigger candidate at the tower's direction with pt = etEm + etHad and mass 0. A tower
// without energy has pt 0 and keeps its direction.

#include <cstdint>

#include "trigger/dataformats/L1Candidate.h"
#include "trigger/dataformats/MasslessDirection.h"

namespace l1t {

  class VexelTower : public L1Candidate {
  public:
    VexelTower() = default;
    VexelTower(double etEm, double etHad, double eta, double phi, std::uint32_t id, int hwpt = 0, int hweta = 0,
               int hwphi = 0, int qual = 0, int iso = 0);
    // The same tower with its four-momentum set from a direction whose terms were computed once.
    VexelTower(double etEm, double etHad, const MasslessDirection& direction, std::uint32_t id)
        : etEm_(etEm), etHad_(etHad), id_(static_cast<std::uint16_t>(id)) {
      setP4(direction.polar(etEm + etHad), direction.cartesian(etEm + etHad));
    }
    ~VexelTower() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelTower(const VexelTower&) = default;
    VexelTower(VexelTower&&) noexcept = default;
    VexelTower& operator=(const VexelTower&) = default;
    VexelTower& operator=(VexelTower&&) noexcept = default;

    double etEm() const { return etEm_; }
    double etHad() const { return etHad_; }
    std::uint16_t id() const { return id_; }

    void addEtEm(double et);
    void addEtHad(double et);
    void addEt(double etEm, double etHad);
    // Replaces both energies (the four-momentum follows).
    void setEt(double etEm, double etHad) {
      etEm_ = etEm;
      etHad_ = etHad;
      refreshP4();
    }
    // The same, the four-momentum from the terms of the tower's own direction (its eta and phi)
    // computed once: no trigonometry.
    void setEt(double etEm, double etHad, const MasslessDirection& direction) {
      etEm_ = etEm;
      etHad_ = etHad;
      setP4(direction.polar(etEm + etHad), direction.cartesian(etEm + etHad));
    }

    // Adds the energies of another tower of the same id; a tower of another id throws
    // vyr::Exception "VexelTowerMismatch".
    VexelTower& operator+=(const VexelTower& other);

    bool operator==(const L1Candidate& rhs) const override;

  private:
    void refreshP4();

    double etEm_ = 0;
    double etHad_ = 0;
    std::uint16_t id_ = 0;
  };

}  // namespace l1t

#endif
