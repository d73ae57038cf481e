// Time of one identification of a 3D cluster with the electron/photon weight files: the score
// (`value`, one BDT evaluation over the twelve shape inputs) and the pass/fail `decision`.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBDT.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/testing/Layer2TestSetup.h"

namespace {

  // Built and initialized on the first call, then shared by both benchmarks. Each benchmark calls
  // this before its loop, so reading the weight files stays out of the measured time.
  VexelTriggerClusterIdentificationBDT& identification() {
    static const std::unique_ptr<VexelTriggerClusterIdentificationBDT> id = [] {
      auto bdt = std::make_unique<VexelTriggerClusterIdentificationBDT>();
      bdt->initialize(l2test::bdtIdentification());
      return bdt;
    }();
    return *id;
  }

  // Everything but eta is fixed, so timings at different eta differ by the category chosen and the
  // path through its trees, not by the shape inputs.
  l1t::VexelMulticluster cluster(double eta) {
    l1t::VexelMulticluster c;
    c.setP4(l1t::VexelMulticluster::PolarLorentzVector(25., eta, 0.4, 0.));
    c.setShowerLength(22);
    c.setCoreShowerLength(11);
    c.setFirstLayer(1);
    c.setMaxLayer(7);
    c.setSigmaEtaEtaTot(0.004f);
    c.setSigmaEtaEtaMax(0.005f);
    c.setSigmaPhiPhiTot(0.006f);
    c.setSigmaPhiPhiMax(0.007f);
    c.setSigmaZZ(4.f);
    c.setSigmaRRTot(0.003f);
    c.setSigmaRRMax(0.004f);
    c.setSigmaRRMean(0.002f);
    return c;
  }

  // Benchmark arguments are integers, so eta is passed times 100: 180 gives 1.8, 240 gives 2.4 and
  // 285 gives 2.85.
  void BM_IdentificationValue(benchmark::State& state) {
    auto& id = identification();
    const auto c = cluster(state.range(0) / 100.);
    // The score is not used otherwise; DoNotOptimize keeps the compiler from removing the call
    // being timed.
    for (auto _ : state)
      benchmark::DoNotOptimize(id.value(c));
    state.SetItemsProcessed(state.iterations());
  }
  BENCHMARK(BM_IdentificationValue)->Arg(180)->Arg(240)->Arg(285);

  void BM_IdentificationDecision(benchmark::State& state) {
    auto& id = identification();
    const auto c = cluster(2.4);
    for (auto _ : state)
      benchmark::DoNotOptimize(id.decision(c));
    state.SetItemsProcessed(state.iterations());
  }
  BENCHMARK(BM_IdentificationDecision);

}  // namespace
