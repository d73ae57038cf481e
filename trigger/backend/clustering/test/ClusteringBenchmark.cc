// Time of the 2D clusterings per trigger cell. The distance clustering ("dRC2d"): both endcaps,
// 50 layers each, cells spread over the layer's annulus with an exponential MIP spectrum (mean 2
// MIP: about 8% seeds, 37% above the clustering threshold), one cell in 20 brighter. The
// neighbour clusterings ("NNC2d", "dRNNC2d"): the grid geometry's cells (its neighbour map), 8
// layers of both endcaps, 64 wafers of 16 x 16 cells each, occupied at random with the same
// spectrum. Fixed seeds.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include <benchmark/benchmark.h>

#include "trigger/backend/clustering/VexelClusteringImpl.h"
#include "trigger/dataformats/VexelClusterArena.h"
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
      l1t::VexelClusterArenaScope arena;  // as the layer-1 producer runs it
      BXVector<l1t::VexelCluster> out;
      impl.clusterizeDR(cells, out);
      clusters = out.size(0);
      benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(cells.size()));
    state.counters["clusters"] = static_cast<double>(clusters);
  }

  // cells: total number of trigger cells, spread evenly over the 16 (layer, side) lists.
  CellEvent makeGridEvent(unsigned cells) {
    std::mt19937 rng(54321);
    std::exponential_distribution<double> spectrum(0.5);
    constexpr unsigned lists = 16, wafers = 64, slots = wafers * 256;
    std::vector<unsigned> slot(slots);
    CellEvent ev;
    ev.cells.reserve(cells);
    for (unsigned list = 0; list < lists; ++list) {
      std::iota(slot.begin(), slot.end(), 0u);
      std::shuffle(slot.begin(), slot.end(), rng);
      const int side = (list & 1) ? -1 : 1;
      const std::uint32_t subdet = 1 + (list / 2) % 2, layer = 1 + list / 4;
      const unsigned n = std::min(slots, cells / lists);
      for (unsigned k = 0; k < n; ++k) {
        const unsigned w = slot[k] / 256, u = slot[k] % 16, v = (slot[k] / 16) % 16;
        const std::uint32_t id = gridCell(subdet, layer, side, u, v) | (w << 8);
        const float z = 300.f + 5.f * static_cast<float>(layer + 4 * (subdet - 1));
        const GlobalPoint pos(40.f * static_cast<float>(w % 8) + 2.f * static_cast<float>(u) - 160.f,
                              40.f * static_cast<float>(w / 8) + 2.f * static_cast<float>(v) - 160.f,
                              side < 0 ? -z : z);
        ev.add(id, spectrum(rng) + (k % 20 == 0 ? 10. : 0.), pos);
      }
    }
    return ev;
  }

  // type: "NNC2d" or "dRNNC2d".
  void clusterizeNeighbours(benchmark::State& state, const std::string& type) {
    GridSetup setup;
    const CellEvent ev = makeGridEvent(static_cast<unsigned>(state.range(0)));
    const auto cells = ev.sorted();
    VexelClusteringImpl impl(c2dParameters(type));
    impl.eventSetup(setup.es());
    std::size_t clusters = 0;
    for (auto _ : state) {
      BXVector<l1t::VexelCluster> out;
      if (type == "NNC2d")
        impl.clusterizeNN(cells, out, *setup.geometry);
      else
        impl.clusterizeDRNN(cells, out, *setup.geometry);
      clusters = out.size(0);
      benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(cells.size()));
    state.counters["clusters"] = static_cast<double>(clusters);
  }

  void BM_ClusterizeNN(benchmark::State& state) { clusterizeNeighbours(state, "NNC2d"); }
  void BM_ClusterizeDRNN(benchmark::State& state) { clusterizeNeighbours(state, "dRNNC2d"); }

}  // namespace

BENCHMARK(BM_ClusterizeNN)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterizeDRNN)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClusterizeDR)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMicrosecond);
