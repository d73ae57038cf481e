// Building the default detector, and per-id lookups on it.
//
//   BM_BuildDefaultGeometry   read the description, build constants, topologies, geometries
//   BM_BuildValidIdLists      the lists of every valid id of the four sections (first request)
//   BM_GetPosition / BM_Valid per-id lookups over a shuffled sample of valid ids
//   BM_GetClosestCell         the cell holding a point (here: each sampled cell's centre)
// Counters: cells of the detector, peak resident memory of the process (MB) after the step.

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/geometry/RecHitTools.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  const std::string kDefault = std::string(VEXEL_SOURCE_DIR) + "/" + VexelDetectorGeometry::kDefaultDescription;
  const std::vector<std::string> kLabels = {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                            VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel};

  double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
  }

  const VexelDetectorGeometry& defaultDetector() {
    static auto d = VexelDetectorGeometry::fromFile(kDefault);
    return *d;
  }

  // A shuffled sample of valid ids of all sections, plus as many ids that are not valid.
  const std::vector<DetId>& sample() {
    static const std::vector<DetId> ids = [] {
      std::vector<DetId> out;
      std::mt19937 rng(12345);
      for (const auto& label : kLabels) {
        const auto& all = defaultDetector().geometry(label)->getValidDetIds();
        std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
        for (int i = 0; i < 250000; ++i)
          out.push_back(all[pick(rng)]);
      }
      std::shuffle(out.begin(), out.end(), rng);
      return out;
    }();
    return ids;
  }
}  // namespace

static void BM_BuildDefaultGeometry(benchmark::State& state) {
  state.counters["peakRSSBefore_MB"] = peakRssMB();
  uint64_t cells = 0;
  for (auto _ : state) {
    auto description = std::make_shared<const VexelGeometryDescription>(VexelGeometryDescription::read(kDefault));
    VexelDetectorGeometry d(description);
    cells = 0;
    for (const auto& label : kLabels)
      cells += d.geometry(label)->numberOfCells();
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells"] = double(cells);
  state.counters["peakRSS_MB"] = peakRssMB();
}
BENCHMARK(BM_BuildDefaultGeometry)->Unit(benchmark::kMillisecond);

static void BM_BuildValidIdLists(benchmark::State& state) {
  uint64_t ids = 0;
  for (auto _ : state) {
    VexelDetectorGeometry d(VexelGeometryDescription::cached(kDefault));
    ids = 0;
    for (const auto& label : kLabels)
      ids += d.geometry(label)->getValidDetIds().size();
    benchmark::DoNotOptimize(ids);
  }
  state.counters["ids"] = double(ids);
  state.counters["peakRSS_MB"] = peakRssMB();
}
BENCHMARK(BM_BuildValidIdLists)->Unit(benchmark::kMillisecond);

static void BM_GetPosition(benchmark::State& state) {
  const auto& ids = sample();
  vexel::RecHitTools tools;
  tools.setGeometry(defaultDetector().caloGeometry());
  float sum = 0;
  for (auto _ : state) {
    for (const DetId& id : ids)
      sum += tools.getPosition(id).x();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}
BENCHMARK(BM_GetPosition)->Unit(benchmark::kMillisecond);

static void BM_Valid(benchmark::State& state) {
  const auto& ids = sample();
  const CaloGeometry& calo = defaultDetector().caloGeometry();
  size_t valid = 0;
  for (auto _ : state) {
    valid = 0;
    for (const DetId& id : ids) {
      // Alternate valid ids and ids turned invalid by flipping the thickness-type bits.
      valid += calo.present(id);
      valid += calo.present(DetId(id.rawId() ^ (3u << 26)));
    }
    benchmark::DoNotOptimize(valid);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * ids.size()));
  state.counters["validFraction"] = double(valid) / double(2 * ids.size());
}
BENCHMARK(BM_Valid)->Unit(benchmark::kMillisecond);

static void BM_GetClosestCell(benchmark::State& state) {
  const auto& d = defaultDetector();
  std::vector<std::pair<const VexelGeometry*, GlobalPoint>> points;
  for (const DetId& id : sample()) {
    const auto* g = static_cast<const VexelGeometry*>(d.caloGeometry().getSubdetectorGeometry(id));
    points.emplace_back(g, g->getPosition(id));
  }
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [g, p] : points)
      found += !g->getClosestCell(p).null();
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
  state.counters["foundFraction"] = double(found) / double(points.size());
}
BENCHMARK(BM_GetClosestCell)->Unit(benchmark::kMillisecond);
