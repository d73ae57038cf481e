// The silicon noise map's operating point per cell, computed and from the cache, and the
// scintillator map's per tile.
//
//   BM_SiOperatingPoint        getSiCellOpCharacteristicsCore over the EE cells, computed each time
//   BM_SiOperatingPointCached  the same cells from the cache (filled once, outside the timing)
// Both in the geometry's cell order (/0) and shuffled (/1); the cache of the default EE section is
// about 60 MB, so shuffled queries wait for memory.
//   BM_SciOperatingPoint       scaleByDose over the scintillator tiles
// Cells of the built-in detector, with the default noise parameters and the end-of-life dose map.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "digitization/noisemaps/VexelSciNoiseMap.h"
#include "digitization/noisemaps/VexelSiNoiseMap.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  using SiMap = VexelSiNoiseMap<VexSiliconDetId>;
  const std::string kDoseMap = "digitization/noisemaps/data/VexelDoseMap.txt";

  const VexelDetectorGeometry& detector() {
    static auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                    VexelDetectorGeometry::kDefaultDescription);
    return *d;
  }

  // The EE cells in the geometry's order (arg 0), or shuffled (arg 1) as a hash set of ids hands them out.
  const std::vector<VexSiliconDetId>& cells(bool shuffled) {
    static const std::vector<VexSiliconDetId> ordered = [] {
      const auto& all = detector().geometry(VexelDetectorGeometry::kEELabel)->getValidDetIds();
      return std::vector<VexSiliconDetId>(all.begin(), all.end());
    }();
    static const std::vector<VexSiliconDetId> mixed = [] {
      auto v = ordered;
      std::shuffle(v.begin(), v.end(), std::mt19937(7));
      return v;
    }();
    return shuffled ? mixed : ordered;
  }

  void configure(SiMap& map, unsigned bits) {
    map.setDoseMap(kDoseMap, bits);
    map.setIleakParam({0.993, -42.668});
    map.setCceParam({1.5e15, 5.862194, -0.14}, {6e14, 7.74559, -0.20}, {3e14, 8.910353, -0.24});
  }

  void runSi(benchmark::State& state, SiMap& map) {
    const auto& ids = cells(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(map.getSiCellOpCharacteristicsCore(ids[i]));
      if (++i == ids.size())
        i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cells"] = double(ids.size());
  }

  void BM_SiOperatingPoint(benchmark::State& state) {
    SiMap map;
    configure(map, 0);
    map.setGeometry(detector().geometry(VexelDetectorGeometry::kEELabel).get());
    runSi(state, map);
  }

  void BM_SiOperatingPointCached(benchmark::State& state) {
    static SiMap map = [] {
      SiMap m;
      configure(m, 1u << SiMap::kCachedOp);
      m.setGeometry(detector().geometry(VexelDetectorGeometry::kEELabel).get());
      return m;
    }();
    runSi(state, map);
  }

  void BM_SciOperatingPoint(benchmark::State& state) {
    VexelSciNoiseMap map;
    map.setDoseMap(kDoseMap, 2);
    map.setSipmMap("digitization/noisemaps/data/VexelSipmMap.txt");
    const auto* geometry = detector().geometry(VexelDetectorGeometry::kHScLabel).get();
    map.setGeometry(geometry);
    std::vector<std::pair<VexScintillatorDetId, double>> tiles;
    const auto& all = geometry->getValidDetIds();
    for (std::size_t i = 0; i < all.size(); i += 16)
      tiles.emplace_back(all[i], map.computeRadius(all[i]));
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(map.scaleByDose(tiles[i].first, tiles[i].second));
      if (++i == tiles.size())
        i = 0;
    }
    state.SetItemsProcessed(state.iterations());
  }
}  // namespace

BENCHMARK(BM_SiOperatingPoint)->Arg(0)->Arg(1);
BENCHMARK(BM_SiOperatingPointCached)->Arg(0)->Arg(1);
BENCHMARK(BM_SciOperatingPoint);
