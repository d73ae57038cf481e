#ifndef TESTBEAM_AHCAL_AHCALSD_H
#define TESTBEAM_AHCAL_AHCALSD_H

// Sensitive detector of the scintillator-tile calorimeter prototype. The tile id of a step comes
// from the copy numbers of the tile (depth 0: column magnitude c % 100, row magnitude
// (c / 100) % 100, column negative when (c / 10000) % 10 is not 0, row negative when
// (c / 100000) % 10 is not 0) and of its layer (depth 1: the depth). The energy of a step is the
// deposit times the track weight, with Birks' law in every material when enabled; a hit is kept
// when its time is within the maximum hit time and its energy above "EminHit".
//
// Configuration, nested set "AHCalSD" of the simulation module's parameters: "IgnoreTrackID"
// (bool), "TimeSliceUnit" (double, ns), "UseBirkLaw" (bool), "BirkC1" (g/(MeV cm2)), "BirkC2",
// "BirkC3", "EminHit" (double, MeV).

#include <cstdint>
#include <string>

#include "platform/simulation/CaloSD.h"

class AHCalSD : public CaloSD {
public:
  AHCalSD(const std::string& name, const SensitiveDetectorCatalog& clg, const edm::ParameterSet& p,
          const SimTrackManager* manager);
  ~AHCalSD() override = default;

  uint32_t setDetUnitId(const G4Step* step) override;
  bool unpackIndex(const uint32_t& idx, int& row, int& col, int& depth);

protected:
  double getEnergyDeposit(const G4Step* step) override;
  bool filterHit(CaloG4Hit* hit, double time) override;

private:
  bool useBirk_;
  double birk1_, birk2_, birk3_;
  double eminHit_;
};

#endif
