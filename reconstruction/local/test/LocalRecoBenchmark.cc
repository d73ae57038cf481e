// Uncalibrated and calibrated hits per second on one core, at an occupancy like that of an event
// with 140 pile-up collisions (EE 12 %, front hadronic 6 %, back hadronic 4 %, Prow 15 % of the
// cells of the default detector), with the default configuration blocks. Signals are drawn from
// a falling spectrum (exponential, mean 3 MIPs), so that most cells are in the ADC range, a few
// per cent in time over threshold and about a third carry a time of arrival.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "reconstruction/local/rechit/VexelRecHitWorkerSimple.h"
#include "reconstruction/local/test/TestSetup.h"
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerWeights.h"

namespace {

  // The input shared by both benchmarks: one sparse event of digis for the whole detector. The
  // index 0 to 3 means the same section in `digis`, `labels`, `occupancy` and `kCalls`, so these
  // must keep one order.
  struct Event {
    std::shared_ptr<const VexelDetectorGeometry> detector;
    std::unique_ptr<edm::EventSetupImpl> es;
    std::array<VexFrameCollection, 4> digis;  // EE, HEF, HEB, Prow
    std::size_t count = 0;

    Event() {
      detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                 VexelDetectorGeometry::kDefaultDescription);
      es = localrecotest::makeEventSetup(detector);
      const std::array<const char*, 4> labels{VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                              VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel};
      const std::array<double, 4> occupancy{0.12, 0.06, 0.04, 0.15};
      // A fixed seed gives the same digis on each run, which keeps timings comparable.
      std::mt19937_64 rng(140);
      std::uniform_real_distribution<double> flat(0., 1.);
      // The parameter is the rate, so 1/3 gives the mean of 3.
      std::exponential_distribution<double> mips(1. / 3.);
      for (int s = 0; s < 4; ++s) {
        const auto& ddd = detector->constants(labels[s]);
        for (const DetId& id : detector->geometry(labels[s])->getValidDetIds()) {
          // One draw per cell: with 0.12, about 12 of 100 EE cells go on to get a signal.
          if (flat(rng) >= occupancy[s])
            continue;
          // The scintillator has no wafer type, and a negative type is raised to 0 because the
          // value indexes the three-entry array below.
          const int type = s == 2 ? 0 : std::max(0, ddd->waferType(id, false));
          // Silicon signals become charge by thickness, while scintillator signals stay in MIPs: 3
          // MIPs on type 1 give 3 x 2.57 = 7.71.
          const double charge = mips(rng) * (s == 2 ? 1.0 : std::array<double, 3>{1.25, 2.57, 3.88}[type]);
          VexSample sample;
          // Below 60 the amplitude is rounded to the nearest count, so 7.71 / 0.09765625 = 78.95
          // becomes 79. From 60 on the mode bit is set and only the excess is coded, cut down to a
          // whole count: 100 gives 40 / 2.44140625 = 16.4, stored as 16. The upper limit keeps
          // large signals within 4095.
          if (charge < 60.)
            sample.set(true, false, 0, uint16_t(std::min(1023., std::floor(charge / 0.09765625 + 0.5))));
          else
            sample.set(true, true, 0, uint16_t(std::min(4095., (charge - 60.) / 2.44140625)));
          // Writes the sample again with its own bits and data, adding a time from 0 to 1022 and
          // its flag. Scintillator cells get none.
          if (s != 2 && charge > 12.)
            sample.set(sample.threshold(), sample.mode(), uint16_t(flat(rng) * 1023), sample.data(), true);
          // Of the five samples only the third carries the signal.
          VexDigiFrame frame{id, 5};
          frame[2] = sample;
          digis[s].push_back(frame);
        }
        count += digis[s].size();
      }
    }
  };

  const Event& event() {
    // Built on the first call and then kept. Both benchmarks call this before their timed loop, so
    // building the detector and the digis is not measured.
    static const Event e;
    return e;
  }

  edm::ParameterSet block(const char* name) {
    return edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/reconstruction/local/data/" + name);
  }

  using UncalibCall = bool (VexelUncalibRecHitWorkerWeights::*)(const VexelUncalibRecHitWorkerBaseClass::DigiIterator&,
                                                                VexUncalibratedRecHitCollection&);
  // One member function per section, called through the section index.
  constexpr std::array<UncalibCall, 4> kCalls{
      &VexelUncalibRecHitWorkerWeights::runVexEE, &VexelUncalibRecHitWorkerWeights::runVexHEsil,
      &VexelUncalibRecHitWorkerWeights::runVexHEscint, &VexelUncalibRecHitWorkerWeights::runVexProw};

  void makeUncalibrated(VexelUncalibRecHitWorkerWeights& worker, std::array<VexUncalibratedRecHitCollection, 4>& out) {
    const Event& e = event();
    for (int s = 0; s < 4; ++s) {
      // The collections are reused between iterations; without clearing, hits would pile up and
      // each pass would handle more memory than the last.
      out[s].clear();
      out[s].reserve(e.digis[s].size());
      for (auto it = e.digis[s].begin(); it != e.digis[s].end(); ++it)
        (worker.*kCalls[s])(it, out[s]);
    }
  }

  void BM_UncalibratedHits(benchmark::State& state) {
    const Event& e = event();
    localrecotest::HostModule host;
    VexelUncalibRecHitWorkerWeights worker(block("VexelUncalibRecHitProducer.json"), host.consumesCollector());
    std::array<VexUncalibratedRecHitCollection, 4> out;
    for (auto _ : state) {
      // Inside the timed loop, so the cost of the setup done once per event is part of the result.
      worker.set(e.es->eventSetup());
      makeUncalibrated(worker, out);
      // Keeps the compiler from dropping the work because its result is never read.
      benchmark::DoNotOptimize(out[0].data().data());
    }
    // Iterations times digis per event, from which the library reports items per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(e.count));
    state.counters["hits"] = double(e.count);
  }

  void BM_CalibratedHits(benchmark::State& state) {
    const Event& e = event();
    localrecotest::HostModule host;
    VexelUncalibRecHitWorkerWeights uncalib(block("VexelUncalibRecHitProducer.json"), host.consumesCollector());
    uncalib.set(e.es->eventSetup());
    std::array<VexUncalibratedRecHitCollection, 4> hits;
    // The input hits are made once, ahead of the loop, so only the calibration is timed.
    makeUncalibrated(uncalib, hits);
    VexelRecHitWorkerSimple worker(block("VexelRecHitProducer.json"), host.consumesCollector());
    localrecotest::EmptyEvent empty;
    std::array<VexRecHitCollection, 4> out;
    for (auto _ : state) {
      worker.set(e.es->eventSetup());
      for (int s = 0; s < 4; ++s) {
        out[s].clear();
        out[s].reserve(hits[s].size());
        for (const auto& h : hits[s])
          worker.run(empty.event, h, out[s]);
      }
      benchmark::DoNotOptimize(out[0].data().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(e.count));
    state.counters["hits"] = double(e.count);
  }

}  // namespace

BENCHMARK(BM_UncalibratedHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibratedHits)->Unit(benchmark::kMillisecond);
