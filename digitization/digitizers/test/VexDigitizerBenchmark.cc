// Digitization speed: the EE digitizer (default block: noise table, time-over-threshold front end)
// over every cell of the default detector's EE section, with charge in 10% of the cells (a
// 140-pile-up-like occupancy: exponential in-time charges of mean 3 fC and out-of-time ones).
// Counter: cells digitized per second (one core).

#include <benchmark/benchmark.h>

#include <CLHEP/Random/JamesRandom.h>
#include <CLHEP/Random/RandExponential.h>

#include "digitization/digitizers/VexDigitizerPluginFactory.h"
#include "platform/framework/ParameterSet.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {

  void BM_DigitizeEE(benchmark::State& state) {
    static const auto detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                                 VexelDetectorGeometry::kDefaultDescription);
    const auto& geometry = *detector->geometry(VexelDetectorGeometry::kEELabel);
    const auto& list = geometry.getValidDetIds();
    static const std::unordered_set<DetId> ids(list.begin(), list.end());
    const auto ps = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                                "/digitization/digiproducer/data/VexEE_digitizer.json");
    auto digitizer = VexDigitizerPluginFactory::get()->create("VexEEDigitizer", ps);
    CLHEP::HepJamesRandom engine(140);
    digitizer->GenerateGaussianNoise(&engine, 0., 1.);
    VexCellInfoMap cells;
    for (std::size_t i = 0; i < list.size(); i += 10) {
      auto& c = cells[list[i].rawId()];
      c.charge[9] = float(CLHEP::RandExponential::shoot(&engine, 3.));
      c.time[9] = c.charge[9] * 5.f;
      c.charge[8] = float(CLHEP::RandExponential::shoot(&engine, 1.));
    }
    std::size_t digis = 0;
    for (auto _ : state) {
      auto out = std::make_unique<VexFrameCollection>();
      digitizer->run(out, cells, &geometry, ids, 0, &engine);
      digis += out->size();
    }
    state.counters["cells/s"] = benchmark::Counter(double(ids.size()) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["digis/event"] = double(digis) / double(state.iterations());
  }
  BENCHMARK(BM_DigitizeEE)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
