// The front-end processor on synthetic events of the default detector: the four default showers
// plus noise at a given occupancy (per mille of the cells of each section; the benchmark
// argument). One iteration runs the processor on the EE, front hadronic and back hadronic
// collections of one event, as the producer does, with the built-in trigger geometry or with the
// small arithmetic geometry of the tests.
//
// Counters: digis per event, trigger cells per event, time per digi (shown in seconds, "n" =
// ns) and digis per second (items_per_second), on one core.

#include <CLHEP/Random/JamesRandom.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/digisource/SyntheticDigiMaker.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/SimpleTriggerGeometry.h"

namespace {

  std::shared_ptr<const VexelDetectorGeometry> defaultDetector() {
    static auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                    VexelDetectorGeometry::kDefaultDescription);
    return d;
  }

  using Event = std::array<VexFrameCollection, vexel::SyntheticDigiMaker::kNSections>;

  std::vector<Event> makeEvents(double occupancy, int n) {
    const std::string o = std::to_string(occupancy);
    vexel::SyntheticDigiMaker maker(edm::ParameterSet::fromJsonText(
        R"({"EE": {"noiseOccupancy": )" + o + R"(}, "HEfront": {"noiseOccupancy": )" + o +
        R"(}, "HEback": {"noiseOccupancy": )" + o + R"(}, "Prow": {"noiseOccupancy": )" + o + "}}"));
    const auto& d = *defaultDetector();
    maker.setGeometry(
        {d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
         d.geometry(VexelDetectorGeometry::kHScLabel).get(), d.geometry(VexelDetectorGeometry::kProwLabel).get()});
    CLHEP::HepJamesRandom engine(2026);
    std::vector<Event> events(n);
    for (auto& e : events)
      maker.make(engine, e);
    return events;
  }

  edm::ParameterSet processorConfig() {
    return edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                       "/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json");
  }

  // The trigger geometry of the built-in detector, as the demo job configures it.
  std::shared_ptr<const VexelTriggerGeometryBase> builtInTriggerGeometry() {
    auto conf = edm::ParameterSet::fromJsonText(R"({
        "TriggerGeometryName": "VexelTriggerGeometryV9Imp2", "ScintillatorTriggerCellSize": 2,
        "ScintillatorModuleSize": 6, "ScintillatorLinksPerModule": 2,
        "L1TModulesMapping": "trigger/frontend/geometry/data/L1TModulesMapping.txt",
        "L1TLinksMapping": "trigger/frontend/geometry/data/L1TLinksMapping.txt",
        "DisconnectedModules": [0], "DisconnectedLayers": [] })");
    std::shared_ptr<VexelTriggerGeometryBase> g = VexelTriggerGeometryFactory::get()->create(
        "VexelTriggerGeometryV9Imp2", conf);
    const auto& d = *defaultDetector();
    g->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                  d.geometry(VexelDetectorGeometry::kHScLabel).get(),
                  d.geometry(VexelDetectorGeometry::kProwLabel).get());
    return g;
  }

  void runProcessor(benchmark::State& state, std::shared_ptr<const VexelTriggerGeometryBase> geometry) {
    const double occupancy = state.range(0) / 1000.;
    const auto events = makeEvents(occupancy, 4);
    edm::EventSetupImpl impl;
    impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(geometry);
    const edm::EventSetup es = impl.eventSetup();
    auto processor = VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", processorConfig());
    processor->setTriggerGeometry(geometry.get());

    // The events once before the clock starts: what the processor derives from the geometry once
    // per job (tables, the entries of the trigger cells met) is made there, and the reused buffers
    // reach their size.
    for (const Event& e : events) {
      BXVector<l1t::VexelTriggerCell> out(0, 0, 0);
      for (int s : {vexel::SyntheticDigiMaker::kEE, vexel::SyntheticDigiMaker::kHSi, vexel::SyntheticDigiMaker::kHSc})
        processor->run(e[s], out, es);
    }
    double digis = 0, cells = 0;
    std::size_t k = 0;
    for (auto _ : state) {
      const Event& e = events[k++ % events.size()];
      BXVector<l1t::VexelTriggerCell> out(0, 0, 0);
      for (int s : {vexel::SyntheticDigiMaker::kEE, vexel::SyntheticDigiMaker::kHSi, vexel::SyntheticDigiMaker::kHSc}) {
        processor->run(e[s], out, es);
        digis += e[s].size();
      }
      cells += out.size();
      benchmark::DoNotOptimize(out);
    }
    const double iterations = double(state.iterations());
    state.SetItemsProcessed(int64_t(digis));
    state.counters["digis_per_event"] = digis / iterations;
    state.counters["trigger_cells_per_event"] = cells / iterations;
    state.counters["time_per_digi"] = benchmark::Counter(digis,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

  // With the built-in trigger geometry (the demo job's).
  void BM_VFEProcessorSums(benchmark::State& state) { runProcessor(state, builtInTriggerGeometry()); }
  // With the small arithmetic trigger geometry of the tests: the processor's own cost.
  void BM_VFEProcessorSumsSimpleGeometry(benchmark::State& state) {
    runProcessor(state, std::make_shared<vfetest::SimpleTriggerGeometry>(defaultDetector()));
  }

}  // namespace

BENCHMARK(BM_VFEProcessorSums)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VFEProcessorSumsSimpleGeometry)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
