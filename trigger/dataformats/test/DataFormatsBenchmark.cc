// Hot operations of the trigger data formats: appending trigger cells at crossing 0, adding
// energy to a tower by id, summing tower maps, refreshing a candidate's four-momentum.

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/dataformats/VexelTriggerCell.h"

namespace {

  // The default tower grid size: 2 sides x 18 eta bins x 72 phi bins.
  std::vector<l1t::VexelTowerCoord> towerGrid() {
    // This makes 2 x 18 x 72 = 2592 towers. The side gives eta its sign, with magnitudes from 1.5
    // to 2.86, and phi runs from -3.1 to about 3.08.
    std::vector<l1t::VexelTowerCoord> coords;
    for (int side : {-1, 1})
      for (unsigned iEta = 0; iEta < 18; ++iEta)
        for (unsigned iPhi = 0; iPhi < 72; ++iPhi)
          coords.emplace_back(l1t::VexelTowerID(side, iEta, iPhi).rawId(), side * (1.5f + 0.08f * iEta),
                              -3.1f + 0.087f * iPhi);
    return coords;
  }

  void BM_BXVectorPushBackCrossing0(benchmark::State& state) {
    const l1t::VexelTriggerCell cell(reco::Candidate::LorentzVector(1, 2, 3, 4), 5, 0, 0, 0, 42);
    const auto n = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
      BXVector<l1t::VexelTriggerCell> cells;
      // Reserving first keeps regrowth out of the appends, but constructing, reserving and
      // destroying the container are still timed in each iteration.
      cells.reserve(n);
      for (unsigned i = 0; i < n; ++i)
        cells.push_back(0, cell);
      benchmark::DoNotOptimize(cells.size(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
  }
  BENCHMARK(BM_BXVectorPushBackCrossing0)->Arg(10000);

  void BM_TowerMapAddEt(benchmark::State& state) {
    const auto coords = towerGrid();
    l1t::VexelTowerMap map(coords, 1);
    // The fixed seed repeats the same tower sequence in each run, and drawing the ids before the
    // loop keeps the generator out of the timing.
    std::mt19937 rng(12345);
    std::vector<std::uint16_t> ids(4096);
    for (auto& id : ids)
      id = static_cast<std::uint16_t>(coords[rng() % coords.size()].rawId);
    std::size_t i = 0;
    for (auto _ : state) {
      // The mask wraps the index because 4096 is a power of two: 4096 & 4095 is 0. Changing the
      // number of ids means changing the mask too.
      benchmark::DoNotOptimize(map.addEt(ids[i++ & 4095], 0.5f, 0.25f));
    }
    state.SetItemsProcessed(state.iterations());
  }
  BENCHMARK(BM_TowerMapAddEt);

  void BM_TowerMapBuild(benchmark::State& state) {
    const auto coords = towerGrid();
    for (auto _ : state) {
      // Construction and destruction of the map are both inside the timed loop.
      l1t::VexelTowerMap map(coords, 1);
      benchmark::DoNotOptimize(map.towers().data());
    }
    state.SetItemsProcessed(state.iterations() * coords.size());
  }
  BENCHMARK(BM_TowerMapBuild);

  // Adding a layer's map with energy in one tower out of range(0).
  void BM_TowerMapSum(benchmark::State& state) {
    const auto coords = towerGrid();
    l1t::VexelTowerMap a(coords, 1), b(coords, 2);
    const auto every = static_cast<std::size_t>(state.range(0));
    // A step of 1 fills all 2592 towers and a step of 20 fills 130. The step must not be 0, or
    // this loop would never end.
    for (std::size_t i = 0; i < coords.size(); i += every)
      b.addEt(static_cast<std::uint16_t>(coords[i].rawId), 0.1f, 0.2f);
    for (auto _ : state) {
      a += b;
      benchmark::DoNotOptimize(a.towers().data());
    }
    state.SetItemsProcessed(state.iterations() * coords.size());
  }
  BENCHMARK(BM_TowerMapSum)->Arg(1)->Arg(20);

  void BM_CandidatePolarSetP4(benchmark::State& state) {
    l1t::VexelTriggerCell cell;
    double pt = 1.0;
    for (auto _ : state) {
      cell.setP4(reco::Candidate::PolarLorentzVector(pt, 2.1, 0.4, 0.));
      // A slightly different pt each time keeps the compiler from computing the result once and
      // reusing it.
      pt += 1e-6;
      benchmark::DoNotOptimize(cell.energy());
    }
    state.SetItemsProcessed(state.iterations());
  }
  BENCHMARK(BM_CandidatePolarSetP4);

}  // namespace
