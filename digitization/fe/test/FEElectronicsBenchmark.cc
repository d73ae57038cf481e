// One cell's frame through each shaping mode of the front-end model (time per cell).
//
//   BM_TrivialShaper   each crossing digitized alone
//   BM_SimpleShaper    six-tap pulse, then the ADC
//   BM_ShaperWithToT   time over threshold, without (arg 0) and with (arg 1) a jittered time of arrival
// The charges are a typical shower cell: a few fC around the in-time crossing, and for the
// time-over-threshold mode one crossing above the 60 fC onset.

#include <benchmark/benchmark.h>

#include <string>

#include "CLHEP/Random/JamesRandom.h"
#include "digitization/fe/VexFEElectronics.h"
#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexSample.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ParameterSet.h"

namespace {
  using Frame = VexDataFrame<DetId, VexSample>;
  using FE = VexFEElectronics<Frame>;

  FE model(unsigned fwVersion) {
    auto ps = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                          "/digitization/fe/data/VexSilicon_feCfg.json");
    ps.addParameter<unsigned>("fwVersion", fwVersion);
    edm::messagelogger::setCategoryThreshold("VexFE", edm::Severity::Warning);
    FE fe(ps);
    fe.SetNoiseValues({0.32f, 0.39f, 0.44f});
    return fe;
  }

  FE::Charges charges(bool aboveOnset) {
    FE::Charges q{};
    const float values[15] = {0, 0, 0, 0, 0, 0, 0.4f, 1.2f, 6.5f, 42.f, 9.f, 2.5f, 0.8f, 0.3f, 0};
    for (int i = 0; i < 15; ++i)
      q[i] = values[i];
    if (aboveOnset)
      q[9] = 320.f;
    return q;
  }

  template <class Run>
  void loop(benchmark::State& state, Run run) {
    Frame frame(DetId(0x20000000u), 15);
    for (auto _ : state) {
      run(frame);
      benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
  }

  void BM_TrivialShaper(benchmark::State& state) {
    FE fe = model(0);
    auto q = charges(false);
    loop(state, [&](Frame& f) { fe.runTrivialShaper(f, q, 5, -1, 0, -1); });
  }

  void BM_SimpleShaper(benchmark::State& state) {
    FE fe = model(1);
    auto q = charges(false);
    loop(state, [&](Frame& f) { fe.runSimpleShaper(f, q, 5, -1, 0, -1); });
  }

  void BM_ShaperWithToT(benchmark::State& state) {
    FE fe = model(2);
    auto q = charges(true);
    FE::Charges t{};
    t[9] = state.range(0) ? 3.2f : 0.f;
    CLHEP::HepJamesRandom engine(12345);
    loop(state, [&](Frame& f) { fe.runShaperWithToT(f, q, t, &engine, 5, -1, 0, -1, 2, -1.f); });
  }
}  // namespace

BENCHMARK(BM_TrivialShaper);
BENCHMARK(BM_SimpleShaper);
BENCHMARK(BM_ShaperWithToT)->Arg(0)->Arg(1);
