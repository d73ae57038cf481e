// Fast simulation speed: events of 20 photons and 20 charged pions of 10-200 GeV over both
// endcaps. Counters: deposits (PCaloHits made) per second and particles per second.

#include <benchmark/benchmark.h>

#include <CLHEP/Random/JamesRandom.h>

#include "platform/fastsim/FastShowerSimulator.h"
#include "platform/generator/ParticleGun.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {

  void BM_FastSimulation(benchmark::State& state) {
    // Google Benchmark may call this function several times while it settles the iteration count;
    // the static keeps the description from being loaded on each call.
    static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                          VexelDetectorGeometry::kDefaultDescription);
    vexfastsim::FastShowerSimulator sim{edm::ParameterSet()};
    sim.setGeometry(
        {d->geometry(VexelDetectorGeometry::kEELabel).get(), d->geometry(VexelDetectorGeometry::kHSiLabel).get(),
         d->geometry(VexelDetectorGeometry::kHScLabel).get(), d->geometry(VexelDetectorGeometry::kProwLabel).get()});
    const vexgen::ParticleGun gun(edm::ParameterSet::fromJsonText(
        R"({ "particles": [ { "pdgId": 22, "multiplicity": 20 }, { "pdgId": 211, "multiplicity": 10 },
                            { "pdgId": -211, "multiplicity": 10 } ],
             "energyRange": [10, 200], "etaRange": [1.6, 2.9] })"));
    CLHEP::HepJamesRandom engine(42);
    std::vector<std::unique_ptr<HepMC::GenEvent>> events;
    // Events are generated before the timed loop so that the gun's cost stays out of the
    // measurement. The fixed seed makes them the same in each run.
    for (int i = 0; i < 16; ++i)
      events.push_back(gun.shoot(engine, i));
    vexfastsim::FastShowerSimulator::Output out;
    std::size_t hits = 0, particles = 0, i = 0;
    for (auto _ : state) {
      // The 16 events are used in turn, so iteration 17 takes event 0 again, but the engine has
      // moved on and its random numbers differ. The output object is reused between iterations.
      sim.simulate(*events[i++ % events.size()], engine, out);
      for (const auto& h : out.hits)
        hits += h.size();
      particles += out.tracks.size();
    }
    // kIsRate makes the library divide the total by the elapsed time, so the sums over all
    // iterations are passed undivided.
    state.counters["deposits/s"] = benchmark::Counter(double(hits), benchmark::Counter::kIsRate);
    state.counters["particles/s"] = benchmark::Counter(double(particles), benchmark::Counter::kIsRate);
  }
  BENCHMARK(BM_FastSimulation)->Unit(benchmark::kMillisecond);

}  // namespace
