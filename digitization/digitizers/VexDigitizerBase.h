#ifndef DIGITIZATION_DIGITIZERS_VEXDIGITIZERBASE_H
#define DIGITIZATION_DIGITIZERS_VEXDIGITIZERBASE_H

// Base of the section digitizers: turns the per-cell charge and time of 15 bunch crossings into
// zero-suppressed five-sample digis. It adds electronic noise (drawn per cell, or rows of a
// pre-generated Gaussian table), applies the charge-collection efficiency, chooses gain and
// threshold (fixed per thickness, or from the silicon noise maps with dose scaling), shapes each
// cell with the front-end model and keeps the frames whose in-time sample passed the threshold.
//
// Configuration: "bxTime", "NoiseGeneration_Method" and "digiCfg" ("doTimeSamples",
// "thresholdFollowsMIP", "keV2fC", "chargeCollectionEfficiencies", "noise_fC", "ileakParam",
// "cceParams", "feCfg"). The noise list and a given CCE list must have an entry for each of the
// three thicknesses ("BadConfiguration" otherwise).

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "digitization/fe/VexFEElectronics.h"
#include "digitization/noisemaps/VexelSiNoiseMap.h"
#include "platform/dataformats/DetId.h"
#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/dataformats/VexSample.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/digitizer/VexDigitizerTypes.h"
#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}
class CaloSubdetectorGeometry;
class VexelBlueprintConstants;

class VexDigitizerBase {
public:
  using DigiFrame = VexDataFrame<DetId, VexSample>;
  using FEModel = VexFEElectronics<DigiFrame>;
  static constexpr int kNoiseRows = 200000;
  using NoiseRow = std::array<double, vex_digi::nSamples>;
  using NoiseTable = std::vector<NoiseRow>;

  explicit VexDigitizerBase(const edm::ParameterSet& ps);
  VexDigitizerBase(const VexDigitizerBase&) = delete;
  VexDigitizerBase& operator=(const VexDigitizerBase&) = delete;
  virtual void runDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                            const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                            CLHEP::HepRandomEngine* engine) = 0;
  virtual ~VexDigitizerBase();

  // Once per event: digitization type 0 runs the default digitization, any other the section's own.
  void run(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
           const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds, uint32_t digitizationType,
           CLHEP::HepRandomEngine* engine);
  void runSimple(std::unique_ptr<VexFrameCollection>& coll, VexCellInfoMap& simData,
                 const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                 CLHEP::HepRandomEngine* engine);
  // Zero suppression: keeps samples 7-11 of a frame of 12 or more samples whose sample 9 passed.
  void updateOutput(std::unique_ptr<VexFrameCollection>& coll, const DigiFrame& rawDataFrame);
  // Fills the noise table: 200000 rows of 15 values mean + sigma x Gaussian, in row order.
  void GenerateGaussianNoise(CLHEP::HepRandomEngine* engine, double NoiseMean, double NoiseStd);
  // Shares a table made elsewhere (read only) and marks it made.
  void setNoiseTable(std::shared_ptr<const NoiseTable> table);
  const std::shared_ptr<const NoiseTable>& noiseTable() const { return noiseTable_; }
  bool noiseTableMade() const { return tableMade_; }

  float keV2fC() const { return keV2fC_; }
  double bxTime() const { return bxTime_; }
  bool toaModeByEnergy() const { return myFEelectronics_->toaMode() == 0; }
  bool doTimeSamples() const { return doTimeSamples_; }
  bool noiseGenerationMethod() const { return NoiseGeneration_Method_; }
  int det() const { return myDet_; }
  int subdet() const { return mySubDet_; }
  const std::vector<float>& noiseValues() const { return noise_fC_; }
  const std::vector<double>& cceValues() const { return cce_; }
  FEModel& frontEnd() { return *myFEelectronics_; }

protected:
  // Section geometry's constants (null for a geometry that is not a Vexel section).
  static const VexelBlueprintConstants* constantsOf(const CaloSubdetectorGeometry* geom);
  // Cell size and thickness of the record from the section constants.
  static void fillCellSize(const VexelBlueprintConstants& constants, const DetId& id, vex_digi::VexCellInfo& cell);

  edm::ParameterSet myCfg_;
  float keV2fC_ = 1.f;
  std::vector<float> noise_fC_;
  std::vector<double> cce_;
  bool scaleByDose_ = false;
  double scaleByDoseFactor_ = 1.;
  std::string doseMapFile_;
  VexelSiNoiseMap<VexSiliconDetId> scal_;
  VexelSiNoiseMap<ProwDetId> scalProw_;
  std::unique_ptr<FEModel> myFEelectronics_;
  double bxTime_;
  bool doTimeSamples_;
  bool thresholdFollowsMIP_;
  int myDet_ = 6;
  int mySubDet_ = 0;

private:
  struct OperatingPoint {
    uint32_t thrADC, gain;
    float noiseWidth, cce, lsb, maxADC, tdcOnset;
  };
  void readNoise(const edm::ParameterSet& cfg);
  void checkThicknessLists() const;
  OperatingPoint operatingPoint(const DetId& id, int thickness, double size, FEModel::Pulse& pulse);
  const NoiseRow& noiseRow(uint32_t rawId, CLHEP::HepRandomEngine* engine);

  const double NoiseMean_ = 0.0, NoiseStd_ = 1.0;
  std::shared_ptr<const NoiseTable> noiseTable_;
  bool tableMade_ = false;
  bool NoiseGeneration_Method_;
  NoiseRow zeroRow_{};
};

#endif
