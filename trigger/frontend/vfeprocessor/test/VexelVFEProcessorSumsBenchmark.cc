// The front-end processor on synthetic events of the default detector: a few showers plus noise
// at a given occupancy (per mille of the cells of each section; the benchmark argument). One
// iteration runs the processor on the EE, front hadronic and back hadronic collections of one
// event, as the producer does.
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
#include "trigger/frontend/vfe/test/SimpleTriggerGeometry.h"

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
    maker.setGeometry({d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                       d.geometry(VexelDetectorGeometry::kHScLabel).get(),
                       d.geometry(VexelDetectorGeometry::kProwLabel).get()});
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

  void BM_VFEProcessorSums(benchmark::State& state) {
    const double occupancy = state.range(0) / 1000.;
    const auto events = makeEvents(occupancy, 4);
    auto geometry = std::make_shared<vfetest::SimpleTriggerGeometry>(defaultDetector());
    edm::EventSetupImpl impl;
    impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    const edm::EventSetup es = impl.eventSetup();
    auto processor = VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", processorConfig());
    processor->setTriggerGeometry(geometry.get());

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
    state.counters["time_per_digi"] = benchmark::Counter(digis, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

}  // namespace

BENCHMARK(BM_VFEProcessorSums)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
