#ifndef PLATFORM_DIGITIZER_VEXDIGITIZER_H
#define PLATFORM_DIGITIZER_VEXDIGITIZER_H

// The digitization driver of one Vexel section. It accumulates the section's simulated hits per
// cell and bunch crossing (charge and charge-weighted time), creates its section digitizer by
// name from "VexDigitizerPluginFactory" and runs it at the end of the event over the section's
// valid cells, and puts the digis sorted by detector id (or, in pre-mixing stage 1, the
// accumulated charges as a PVexSimAccumulator) under its product label.
//
// Parameters (the digi producer's whole set, which the section digitizer reads too):
//   "digitizer"         name of the section digitizer ("VexEEDigitizer", ...)
//   "hitCollection"     input tag of the std::vector<PCaloHit> of the section
//   "digiCollection"    product instance label
//   "geometry"          section label of the VexelGeometry in IdealGeometryRecord
//   "digitizationType"  0: the digitizer base's default digitization, other: the section's own
//   "bxTime"            bunch spacing (ns); "tofDelay" (ns, default 5) is added to the arrival
//                       time after the flight time to the cell is taken off
//   "premixStage1", "premixStage1MinCharge", "premixStage1MaxCharge" (fC; default 0 and 1e6)
//   "noiseTableSeed"    seed of the Gaussian noise table (default 20261226)
//
// Charge of a hit: energy (keV) x the digitizer's keV2fC. Its crossing: floor(t / bxTime) + 9 with
// t = hit time + crossing x bxTime - |cell position| / c + tofDelay; hits outside crossings 0-14
// are dropped, and so are hits of cells the section does not have.
//
// Shared between streams, read only: the valid-id set of each section geometry and the noise
// table of each seed. The noise table is drawn once per process from its own engine seeded by
// "noiseTableSeed", so the digis of an event do not depend on which stream runs it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PVexSimAccumulator.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/digitizer/VexDigitizerTypes.h"
#include "platform/framework/EDGetToken.h"
#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/mixing/PileUpEventPrincipal.h"

namespace CLHEP {
  class HepRandomEngine;
}
class VexDigitizerBase;
class VexelGeometry;

class VexDigitizer {
public:
  VexDigitizer(const edm::ParameterSet& ps, edm::ConsumesCollector& iC);
  VexDigitizer(VexDigitizer&&) noexcept;
  ~VexDigitizer();

  void initializeEvent(const edm::Event& e, const edm::EventSetup& es);
  void accumulate(const edm::Event& e, const edm::EventSetup& es, CLHEP::HepRandomEngine* engine);
  void accumulate(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es, CLHEP::HepRandomEngine* engine);
  void accumulate_forPreMix(const edm::Event& e, const edm::EventSetup& es, CLHEP::HepRandomEngine* engine);
  void accumulate_forPreMix(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es,
                            CLHEP::HepRandomEngine* engine);
  // A stored accumulation: of the signal (pileup false) or of a pile-up event (true).
  void accumulate_forPreMix(const PVexSimAccumulator& simAccumulator, bool pileup);
  void finalizeEvent(edm::Event& e, const edm::EventSetup& es, CLHEP::HepRandomEngine* engine);

  const std::string& digiCollection() const { return digiCollection_; }
  bool premixStage1() const { return premixStage1_; }
  const VexDigitizerBase& digitizer() const { return *digitizer_; }
  // The accumulated cells of the current event.
  const VexCellInfoMap& cells() const { return *simHitAccumulator_; }

private:
  void accumulateHits(const std::vector<PCaloHit>& hits, int bunchCrossing);
  std::unique_ptr<PVexSimAccumulator> stage1Product() const;

  std::string digiCollection_;
  edm::InputTag hitTag_;
  edm::EDGetTokenT<std::vector<PCaloHit>> hitToken_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> geometryToken_;
  std::unique_ptr<VexDigitizerBase> digitizer_;
  uint32_t digitizationType_;
  bool premixStage1_;
  double premixMinCharge_, premixMaxCharge_;
  double bxTime_, tofDelay_;
  float keV2fC_;
  // Per event.
  std::unique_ptr<VexCellInfoMap> simHitAccumulator_;
  const VexelGeometry* geometry_ = nullptr;
  std::shared_ptr<const std::unordered_set<DetId>> validIds_;
};

#endif
