#ifndef TESTBEAM_SD01_VEXELTB16SD01_H
#define TESTBEAM_SD01_VEXELTB16SD01_H

// Sensitive detector of the silicon test-beam set-up. The unit id of a step packs detector 1 and
// the copy number of the current volume as the layer; the energy of a step is the deposit times
// the track weight, with Birks' law applied only while the step is in the configured material.
//
// Configuration, nested set "VexelTestBeamSD" of the simulation module's parameters:
//   "Material" (string), "UseBirkLaw" (bool), "BirkC1" (g/(MeV cm2)), "BirkC2", "BirkC3" (double).

#include <cstdint>
#include <string>

#include "platform/simulation/CaloSD.h"

class G4Material;
class G4StepPoint;

class VexelTB16SD01 : public CaloSD {
public:
  VexelTB16SD01(const std::string& name, const SensitiveDetectorCatalog& clg, const edm::ParameterSet& p,
                const SimTrackManager* manager);
  ~VexelTB16SD01() override = default;

  uint32_t setDetUnitId(const G4Step* step) override;
  // Bits 0-8 |x|, 9 sign of x, 10-18 |y|, 19 sign of y, 21-27 layer, 28-31 detector.
  static uint32_t packIndex(int det, int lay, int x, int y);
  static void unpackIndex(const uint32_t& idx, int& det, int& lay, int& x, int& y);

  // The material object in which Birks' law applies, once a step has met it (else null).
  const G4Material* matchedMaterial() const { return matchedMaterial_; }

protected:
  double getEnergyDeposit(const G4Step* step) override;

private:
  void initialize(const G4StepPoint* point);

  std::string matName_;
  bool useBirk_;
  double birk1_, birk2_, birk3_;
  bool lookupPending_;
  const G4Material* matchedMaterial_;
};

#endif
