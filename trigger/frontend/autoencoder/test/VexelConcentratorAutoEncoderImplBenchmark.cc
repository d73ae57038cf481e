// Encoding and decoding of one full module (48 trigger cells): with the exact graph pair
// (16 inputs, dense layers) and with the convolutional pair (48 inputs).

#include <benchmark/benchmark.h>

#include <vector>

#include "trigger/frontend/autoencoder/VexelConcentratorAutoEncoderImpl.h"
#include "trigger/frontend/autoencoder/test/AutoEncoderTestSetup.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  std::vector<l1t::VexelTriggerCell> fullModule() {
    std::vector<l1t::VexelTriggerCell> cells;
    for (int k = 0; k < 48; ++k) {
      const uint32_t id = conctest::eeTC(VexelConcentratorAutoEncoderImpl::ae_outputCellU_[k],
                                         VexelConcentratorAutoEncoderImpl::ae_outputCellV_[k]);
      // The factor 7 shares no divisor with 11, so eleven neighbouring indices get eleven
      // different values from 0.5 to 10.5, for example 7.5 for k = 1 and 3.5 for k = 2. All are
      // positive, so the module sum is too.
      cells.push_back(conctest::cell(id, 0.5 + (k * 7 % 11), 20 + k, 1. + 0.1 * k));
    }
    return cells;
  }

  void run(benchmark::State& state, aetest::Config config) {
    config.nBitsPerInput = 8;
    config.maxBitsPerOutput = 9;
    // The same 6 bits for all link counts, so the 2 links passed below still mean quantised
    // values.
    config.bitsPerLink = std::vector<int>(14, 6);
    config.preserveModuleSum = true;
    config.bitShiftNormalization = true;
    config.zeroSuppresionThreshold = 0.1;
    conctest::GeometrySetup setup;
    VexelConcentratorAutoEncoderImpl ae(config.pset());
    // Has to come before select(), which works with the geometry set here. Loading the graphs and
    // this setup stay outside the timed loop.
    ae.eventSetup(setup.eventSetup());
    const auto cells = fullModule();
    std::vector<l1t::VexelTriggerCell> out;
    std::vector<l1t::VexelConcentratorData> words;
    for (auto _ : state) {
      // select() appends, so without clearing the vectors would grow with each iteration; clear()
      // keeps their capacity.
      out.clear();
      words.clear();
      ae.select(2, cells, out, words);
      benchmark::DoNotOptimize(out.data());
      benchmark::DoNotOptimize(words.data());
    }
    // One item is one module.
    state.SetItemsProcessed(state.iterations());
    state.counters["cellsOut"] = static_cast<double>(out.size());
  }

  void BM_AutoEncoderExactPairModule(benchmark::State& state) { run(state, aetest::Config()); }
  void BM_AutoEncoderConvPairModule(benchmark::State& state) { run(state, aetest::Config::conv()); }

}  // namespace

BENCHMARK(BM_AutoEncoderExactPairModule);
BENCHMARK(BM_AutoEncoderConvPairModule);
