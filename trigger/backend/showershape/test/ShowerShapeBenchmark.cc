// Time of fillShapes on a typical electromagnetic 3D cluster: 16 2D clusters over the layers of
// the test detector, 12 trigger cells each.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "trigger/backend/showershape/VexelShowerShape.h"
#include "trigger/testing/ShapeTestGeometry.h"

namespace {

  // The Ptrs in the clusters and in c3d refer to the two vectors of this very object, so a Shower
  // has to stay alive and in place while c3d is used; the c3d of a copy would still refer to the
  // original's vectors.
  struct Shower {
    std::vector<l1t::VexelTriggerCell> cells;
    std::vector<l1t::VexelCluster> clusters;
    l1t::VexelMulticluster c3d;

    Shower(int nClusters, int nCells) {
      // A fixed seed gives the same shower at every construction of one size, so timings can be
      // compared between runs.
      std::mt19937 rng(42);
      std::normal_distribution<float> spread(0.f, 1.5f);
      std::exponential_distribution<double> energy(0.5);
      cells.reserve(nClusters * nCells);
      clusters.reserve(nClusters);
      for (int k = 0; k < nClusters; ++k) {
        const int subdet = k < 8 ? 1 : 2;
        // Consecutive pairs of clusters share a layer: k = 4 and 5 both go to layer 3 of
        // subdetector 1, k = 10 and 11 to layer 2 of subdetector 2.
        const int layer = k % 8 / 2 + 1;
        const float z = subdet == 1 ? 320.f + 1.5f * (layer - 1) : 360.f + 5.f * (layer - 1);
        const std::size_t first = cells.size();
        for (int i = 0; i < nCells; ++i) {
          // The two clusters of a pair take alternate blocks of 16 cell numbers, 0-15 and 32-47
          // against 16-31 and 48-63, so their ids do not collide.
          const unsigned id = shapetest::triggerCellId(subdet, layer, (k % 2) * 16 + i % 16 + 32 * (i / 16));
          const float x = 60.f + spread(rng), y = 6.f + spread(rng);
          const GlobalPoint p(x, y, z);
          // With at least 0.2 of pt the MIP pt is 5 x 0.2 = 1 or more, so the threshold of 1
          // hardly removes a cell.
          const double pt = 0.2 + energy(rng);
          l1t::VexelTriggerCell tc(l1t::VexelTriggerCell::PolarLorentzVector(pt, p.eta(), p.phi(), 0.), 0, 0, 0, 0, id);
          tc.setPosition(p);
          tc.setMipPt(5. * pt);
          cells.push_back(tc);
        }
        l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(&cells, first));
        for (int i = 1; i < nCells; ++i)
          c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(&cells, first + i));
        clusters.push_back(c);
      }
      c3d = l1t::VexelMulticluster(edm::Ptr<l1t::VexelCluster>(&clusters, 0));
      for (int k = 1; k < nClusters; ++k)
        c3d.addConstituent(edm::Ptr<l1t::VexelCluster>(&clusters, k));
    }
  };

  void BM_FillShapes(benchmark::State& state) {
    shapetest::ShapeTestGeometry geometry;
    auto setup = shapetest::eventSetupWith(geometry);
    edm::ParameterSet conf;
    conf.addParameter<double>("shape_threshold", 1.);
    conf.addParameter<double>("shape_distance", 0.015);
    VexelShowerShape shape(conf);
    shape.eventSetup(setup->eventSetup());
    Shower shower(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
      shape.fillShapes(shower.c3d, geometry);
      benchmark::DoNotOptimize(shower.c3d.sigmaRRMean());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cells"] = static_cast<double>(state.range(0) * state.range(1));
  }
  BENCHMARK(BM_FillShapes)->Args({16, 12})->Args({4, 4})->Args({28, 30});

}  // namespace
