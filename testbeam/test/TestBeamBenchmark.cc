// Time per simulated event of the test-beam set-ups: the stepping engine with the silicon or tile
// sensitive detector attached, one beam particle per event, hits handed over as PCaloHits.

#include <benchmark/benchmark.h>

#include "platform/framework/ModuleBase.h"
#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/SteppingEngine.h"

namespace {
  // One configuration serves both set-ups: the silicon settings are under VexelTestBeamSD, the
  // tile settings under AHCalSD.
  edm::ParameterSet detectorConfig() {
    return edm::ParameterSet::fromJsonText(R"({
      "VexelTestBeamSD": { "Material": "Silicon", "UseBirkLaw": true, "BirkC1": 0.013, "BirkC2": 9.6e-6,
                           "BirkC3": 1.0 },
      "AHCalSD": { "IgnoreTrackID": false, "TimeSliceUnit": 1.0, "UseBirkLaw": true, "BirkC1": 0.013,
                   "BirkC2": 9.6e-6, "BirkC3": 1.0, "EminHit": 0.0 } })");
  }

  // Geometry, engine and detectors are built once before the timing loop, so the measured time
  // covers only the simulation of an event and the hand-over of its hits.
  void simulate(benchmark::State& state, const char* geometry, int pdg, double gev) {
    auto g = BoxGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/testbeam/data/" + geometry);
    SteppingEngine engine(g);
    edm::ModuleBase module;
    // Declared after the engine and before the detectors, so destruction runs detectors first,
    // then makers, then the engine whose registry they were given.
    std::vector<std::unique_ptr<SensitiveDetectorMakerBase>> makers;
    std::vector<std::unique_ptr<SensitiveCaloDetector>> detectors;
    const auto p = detectorConfig();
    // The geometry's catalog decides which detector classes and readouts are made, so a new
    // geometry file needs no change here as long as its classes have settings in detectorConfig().
    for (const auto& cls : g->catalog().classNames()) {
      makers.push_back(SensitiveDetectorPluginFactory::get()->create(cls, p, edm::ConsumesCollector(&module)));
      for (const auto& readout : g->catalog().readoutNames(cls)) {
        detectors.push_back(makers.back()->make(readout, g->catalog(), p, &engine.trackManager(), engine.registry()));
        engine.attachSensitiveDetector(readout, detectors.back().get());
      }
    }
    // One particle, started 500 mm before z = 0 and flying along +z, with x and y moved off the
    // axis.
    const std::vector<SteppingEngine::Primary> beam{
        {pdg, gev * CLHEP::GeV, G4ThreeVector(12.3, -4.5, -500), G4ThreeVector(0, 0, 1)}};
    PCaloHitContainer hits;
    int event = 0;
    for (auto _ : state) {
      engine.simulateEvent(++event, beam);
      // Cleared once per event and not per detector, as the detectors fill the same container in
      // turn; its memory is reused between events.
      hits.clear();
      for (auto& d : detectors)
        d->fillHits(hits, d->GetName());
      benchmark::DoNotOptimize(hits.data());
    }
    // Read after the loop, so this is the hit count of the last event and not an average.
    state.counters["hits"] = double(hits.size());
  }
}  // namespace

static void BM_SiliconStackMuon150(benchmark::State& s) { simulate(s, "VexelTBSiliconStack.json", 13, 150); }
static void BM_SiliconStackElectron100(benchmark::State& s) { simulate(s, "VexelTBSiliconStack.json", 11, 100); }
static void BM_TileCalorimeterPion50(benchmark::State& s) { simulate(s, "AHCalTileCalorimeter.json", 211, 50); }
BENCHMARK(BM_SiliconStackMuon150);
BENCHMARK(BM_SiliconStackElectron100);
BENCHMARK(BM_TileCalorimeterPion50);
