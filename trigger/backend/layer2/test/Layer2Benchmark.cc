// Layer 2 per event at a realistic occupancy, for each 3D clustering method: 4 electromagnetic
// showers (through the layer-1 distance clustering) plus 1500 pile-up-like 2D clusters per
// endcap spread over r/z 0.1-0.5 and all phi, with the electron/photon BDT and the EM
// interpretation.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/Layer2ChainParameters.h"
#include "trigger/testing/Layer2TestSetup.h"
#include "trigger/testing/SyntheticShowers.h"

using namespace l2test;

namespace {

  // Holds the geometry, the event setup and one event, all built once so that the three methods
  // are timed on identical input.
  struct Fixture {
    Fixture() : geometry(std::make_shared<LayeredGridGeometry>()) {
      const auto& d = cluster_test::testDetector();
      geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                           d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                           d.geometry(VexelDetectorGeometry::kHScLabel).get());
      // The event setup shares ownership of the geometry and sees it as const, so initialize() has
      // to be called before this point.
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));

      // A fixed seed makes the event repeatable from run to run.
      std::mt19937_64 rng(7);
      std::uniform_real_distribution<double> flat(0., 1.);
      // The rate of 1/5 gives a mean of 5; with the 1 added below, each cluster gets at least 1
      // and 6 on average.
      std::exponential_distribution<double> mip(1. / 5.);
      for (int side : {-1, 1})
        for (int k = 0; k < 1500; ++k) {
          // Flat in r rather than in area, so the clusters are densest near the inner edge.
          const double r = 0.1 + 0.4 * flat(rng), phi = 2 * M_PI * flat(rng);
          // The flag alternates with k while the layer changes every second k: k = 0, 1 give layer
          // 1, k = 6, 7 give layer 4 and k = 8 starts again at 1. Each layer thus gets both flag
          // values in nearly equal shares.
          event.add(r * std::cos(phi), r * std::sin(phi), side, 1. + mip(rng), k % 2 == 0, 1 + (k / 2) % 4);
        }
      // The showers' 2D clusters join the same collection: one per layer at the shower axis.
      for (const Shower& s : {Shower{30., 2.0, 0.5, 1}, Shower{60., 2.4, -2.0, 1}, Shower{20., 1.8, 2.5, -1},
                              Shower{45., 2.6, -0.7, -1}}) {
        const double z = layerZPosition(1);
        // r/z follows from the pseudorapidity: 2.0 gives 1 / 3.63 = 0.28, inside the pile-up's
        // range of 0.1 to 0.5, as are the other three showers.
        const double r = 1. / std::sinh(s.eta);
        // The value falls with the layer: a shower of 30 gives 1200 in layer 1 and 300 in layer 4.
        // Four showers add 16 clusters to the 3000 of pile-up.
        for (int l = 1; l <= 4; ++l)
          event.add(r * std::cos(s.phi), r * std::sin(s.phi), s.side, s.energy * 40. / l, true, l);
        (void)z;
      }
      // Called once everything is added and before layer2() asks for the handle.
      event.build();
    }
    std::shared_ptr<LayeredGridGeometry> geometry;
    edm::EventSetupImpl impl;
    ClusterEvent event;
  };

  // Built at the first call, which layer2() makes before its timed loop, and then shared by all
  // benchmarks.
  Fixture& fixture() {
    static Fixture f;
    return f;
  }

  edm::ParameterSet conf(const std::string& type) {
    edm::ParameterSet c3d = multiclusteringParameters(type, 0.01, 0.5, 0.005, 3);
    c3d.addParameter<edm::ParameterSet>("EGIdentification", bdtIdentification());
    return chainLayer2Parameters(c3d, "NearestNeighbour");
  }

  void layer2(benchmark::State& state, const std::string& type) {
    Fixture& f = fixture();
    // Processor, handle and event setup are created outside the loop, so configuration costs are
    // not timed.
    auto processor = VexelBackendLayer2Factory::get()->create("VexelBackendLayer2Processor3DClustering", conf(type));
    const auto handle = f.event.handle();
    const edm::EventSetup es = f.impl.eventSetup();
    std::size_t clusters3D = 0;
    for (auto _ : state) {
      // A fresh pair for each iteration, so that clusters do not pile up from one run to the next;
      // its construction and destruction are part of the measured time.
      std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>> out;
      processor->run(handle, out, es);
      clusters3D = out.first.size();
      // Keeps the compiler from discarding the work whose result is otherwise barely used.
      benchmark::DoNotOptimize(out);
    }
    // Reported beside the time so that a change in speed can be told from a change in the number
    // of clusters; the 3D count is that of the last iteration.
    state.counters["clusters2D"] = static_cast<double>(f.event.clusters().size());
    state.counters["clusters3D"] = static_cast<double>(clusters3D);
  }

}  // namespace

BENCHMARK_CAPTURE(layer2, Histo, std::string("Histo"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(layer2, dRC3d, std::string("dRC3d"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(layer2, DBSCANC3d, std::string("DBSCANC3d"))->Unit(benchmark::kMicrosecond);
