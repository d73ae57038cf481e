// Time of the distance clustering ("dRC2d") per trigger cell at realistic occupancy: both
// endcaps, 50 layers each, cells spread over the layer's annulus with an exponential MIP
// spectrum (mean 2 MIP: about 8% seeds, 37% above the clustering threshold), plus 20 showers
// per endcap with a dense core. Fixed seed.

#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "trigger/backend/clustering/VexelClusteringImpl.h"
#include "trigger/testing/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  // cells: total number of trigger cells of the event.
  CellEvent makeEvent(unsigned cells) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> uni(0.f, 1.f);
    std::exponential_distribution<double> spectrum(0.5);
    CellEvent ev;
    ev.cells.reserve(cells);
    const unsigned layers = 50;
    for (unsigned k = 0; k < cells; ++k) {
      const int side = (k & 1) ? -1 : 1;
      const unsigned layerIndex = (k / 2) % layers;
      const std::uint32_t subdet = layerIndex < 28 ? 1 : 2;
      const std::uint32_t layer = layerIndex < 28 ? layerIndex + 1 : layerIndex - 27;
      const float r = 30.f + 130.f * std::sqrt(uni(rng));
      const float phi = 6.2831855f * uni(rng);
      const float z = 320.f + 1.5f * static_cast<float>(layerIndex);
      double mip = spectrum(rng);
      // One cell in 20 belongs to a shower core: brighter.
      if (k % 20 == 0)
        mip += 10.;
      // Unique id: cell u/v and wafer bits from the running number within the layer.
      const std::uint32_t n = k / (2 * layers);
      const std::uint32_t id = (11u << 28) | (side < 0 ? 1u << 27 : 0u) | (subdet << 25) | (layer << 18) |
                               ((n >> 8) & 0x1F) << 13 | ((n >> 4) & 0xF) << 8 | (n & 0xF);
      ev.add(id, mip, GlobalPoint(r * std::cos(phi), r * std::sin(phi), side < 0 ? -z : z));
    }
    return ev;
  }

  void BM_ClusterizeDR(benchmark::State& state) {
    GridSetup setup;
    const CellEvent ev = makeEvent(static_cast<unsigned>(state.range(0)));
    const auto cells = ev.sorted();
    VexelClusteringImpl impl(c2dParameters("dRC2d"));
    impl.eventSetup(setup.es());
    std::size_t clusters = 0;
    for (auto _ : state) {
      BXVector<l1t::VexelCluster> out;
      impl.clusterizeDR(cells, out);
      clusters = out.size(0);
      benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(cells.size()));
    state.counters["clusters"] = static_cast<double>(clusters);
  }

}  // namespace

BENCHMARK(BM_ClusterizeDR)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMicrosecond);
