#ifndef DIGITIZATION_DIGITIZERS_VEXHEBACKDIGITIZER_H
#define DIGITIZATION_DIGITIZERS_VEXHEBACKDIGITIZER_H

// Digitizer of the scintillator tiles of the back hadronic section: photo-electron statistics of
// a tile read out by a SiPM (Poisson photo-electrons, pixel saturation and cross-talk, optional
// pixel smearing and noise), with the tile's operating point from the scintillator noise map under
// dose scaling. "digiCfg"."algo": 0 empty, 1 CALICE-like, 2 realistic; other values digitize
// nothing. "nTotalPE" must be positive (the saturation divides by it).

#include <string>

#include "digitization/digitizers/VexDigitizerBase.h"
#include "digitization/noisemaps/VexelSciNoiseMap.h"

class VexHEbackDigitizer : public VexDigitizerBase {
public:
  explicit VexHEbackDigitizer(const edm::ParameterSet& ps);
  void runDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                    const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                    CLHEP::HepRandomEngine* engine) override;

  void runEmptyDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                         const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                         CLHEP::HepRandomEngine* engine);
  void runCaliceLikeDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                              const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                              CLHEP::HepRandomEngine* engine);
  void runRealisticDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                             const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                             CLHEP::HepRandomEngine* engine);

  const VexelSciNoiseMap& scintillatorMap() const { return scalSci_; }

private:
  struct Shaping {
    uint32_t thrADC, gain;
    float lsb, maxADC;
  };
  // Steps shared by the three algorithms: the cell record, size and thickness, then shaping and
  // zero suppression of the charges `fill` computes for each tile.
  template <typename Fill>
  void forEachTile(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                   const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                   CLHEP::HepRandomEngine* engine, Fill&& fill);

  uint32_t algo_;
  float keV2MIP_, noise_MIP_, nPEperMIP_, nTotalPE_, xTalk_, sdPixels_;
  std::string doseMapFile_, sipmMapFile_;
  bool sciScaleByDose_;
  VexelSciNoiseMap scalSci_;
};

#endif
