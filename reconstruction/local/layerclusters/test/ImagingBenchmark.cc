// Imaging layer clustering at 10^4, 10^5 and 10^6 hits per event (uniform noise plus showers over
// the 2 x 50 layers of both endcaps), on one thread and on eight; items per second are hits.
// The density step is also timed through the k-d tree and through a tile grid on one layer.

#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/layerclustering/VexelLayerTiles.h"
#include "reconstruction/local/layerclusters/VexelImagingAlgo.h"

namespace {

  using Node = VexelImagingAlgo::Node;
  using HitList = VexelImagingAlgo::HitList;
  // Each side takes kMaxLayer + 1 slots, because layer numbers start at 1 and slot 0 of a side
  // stays empty.
  constexpr unsigned kMaxLayer = 50;

  struct HostModule : edm::ModuleBase {};

  // Opening up points_ lets the benchmark place hits directly in their slots, so hit intake is not
  // part of the measured work.
  class BenchAlgo : public VexelImagingAlgo {
  public:
    using VexelImagingAlgo::points_;
    using VexelImagingAlgo::VexelImagingAlgo;
  };

  // 70% of the hits uniform noise on the layer's disc, 30% in showers of 1.5 cm width.
  HitList layerHits(std::mt19937& rng, int n, int layer) {
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, 1.5);
    // The arguments are rates, so the means are their inverses: about 0.033 for noise and 0.5 for
    // shower hits, before the small offsets added below.
    std::exponential_distribution<double> noise(30.), shower(2.);
    HitList out;
    out.reserve(n);
    // One shower per 200 hits, 50 for 10000. The minimum of one keeps the modulo below valid for
    // short layers, such as the 100 hits per slot of the smallest event.
    const int showers = std::max(1, n / 200);
    std::vector<std::pair<double, double>> centres;
    for (int s = 0; s < showers; ++s) {
      const double r = 40 + 110 * u(rng), phi = 6.283185307 * u(rng);
      centres.emplace_back(r * std::cos(phi), r * std::sin(phi));
    }
    for (int i = 0; i < n; ++i) {
      double x, y, e;
      if (i % 10 < 7) {
        // Drawing the squared radius uniformly spreads hits evenly over the area between radii 30
        // and 160. A draw of 0.5 gives sqrt(900 + 12350), about 115, rather than the mid-radius
        // 95.
        const double r = std::sqrt(30. * 30. + (160. * 160. - 30. * 30.) * u(rng)), phi = 6.283185307 * u(rng);
        x = r * std::cos(phi);
        y = r * std::sin(phi);
        e = 0.005 + noise(rng);
      } else {
        const auto& c = centres[i % showers];
        x = c.first + g(rng);
        y = c.second + g(rng);
        e = 0.05 + shower(rng);
      }
      // The low 16 bits of i are split into four fields of 4 bits, so ids within a slot stay
      // distinct up to 65536 hits; the largest slot here has 10000. The layer is folded into 1 to
      // 28, so it can differ from the slot number passed in.
      const DetId id = VexSiliconDetId(DetId::VexelEE, 1, i % 3, layer % 28 + 1, (i >> 8) & 15, (i >> 12) & 15, i & 15,
                                       (i >> 4) & 15);
      out.emplace_back(VexelImagingAlgo::Hexel(x, y, 320. + layer, e, id, 1.f), float(x), float(y));
    }
    return out;
  }

  std::vector<HitList> eventHits(long total) {
    // The fixed seed gives the same event for the same total, so the runs on one and eight threads
    // cluster identical hits.
    std::mt19937 rng(2026);
    std::vector<HitList> slots(2 * (kMaxLayer + 1));
    // The total is shared among the 100 slots in use: 1000000 hits give 10000 per slot.
    const int perSlot = int(total / (2 * kMaxLayer));
    for (unsigned s = 0; s < slots.size(); ++s)
      if (s != 0 && s != kMaxLayer + 1)
        slots[s] = layerHits(rng, perSlot, int(s));
    return slots;
  }

  edm::ParameterSet config() {
    edm::ParameterSetDescription d;
    VexelImagingAlgo::fillPSetDescription(d);
    edm::ParameterSet ps = d.defaults();
    ps.addParameter<bool>("dependSensor", false);
    ps.addParameter<double>("ecut", 0.);
    return ps;
  }

  void BM_ImagingEvent(benchmark::State& state) {
    const long total = state.range(0);
    const int threads = int(state.range(1));
    const auto input = eventHits(total);
    HostModule module;
    BenchAlgo algo(config(), module.consumesCollector());
    algo.setLayers(kMaxLayer, 26, 40);
    tbb::task_arena arena(threads);
    std::size_t clusters = 0;
    for (auto _ : state) {
      // Setup and the copy of the input are kept out of the timing. The copy is needed in each
      // iteration because clustering reorders and modifies the hits.
      state.PauseTiming();
      algo.getEventSetupPerAlgorithm(edm::EventSetup(nullptr));
      algo.points_ = input;
      state.ResumeTiming();
      arena.execute([&] {
        algo.makeClusters();
        clusters = algo.getClusters(false).size();
      });
      // Reset comes before the next pause, so its cost is counted. It has to run each time, or
      // getClusters would add to the records of the previous iteration.
      algo.reset();
    }
    std::size_t hits = 0;
    for (const auto& s : input)
      hits += s.size();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(hits));
    state.counters["clusters"] = double(clusters);
    state.counters["threads"] = threads;
  }
  // Gives six cases, each size on one and on eight threads. Wall time is used because the work is
  // spread over several threads, which the main thread's CPU time would not reflect.
  BENCHMARK(BM_ImagingEvent)
      ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  // Density of one layer of 10^4 hits: k-d tree box queries against tile-grid queries.
  void BM_DensityKDTree(benchmark::State& state) {
    // The tile benchmark uses the same seed and layer, so both time the same hits.
    std::mt19937 rng(7);
    HitList nd = layerHits(rng, int(state.range(0)), 1);
    HostModule module;
    BenchAlgo algo(config(), module.consumesCollector());
    algo.setLayers(kMaxLayer, 26, 40);
    VexelImagingAlgo::KDTree lp;
    for (auto _ : state) {
      // Clears the densities of the previous iteration. The tree is rebuilt inside the timed loop,
      // just as the tile grid is refilled; from the second iteration on, the build starts from the
      // order the previous one left.
      for (auto& n : nd)
        n.data.rho = 0;
      lp.build(nd);
      benchmark::DoNotOptimize(algo.calculateLocalDensity(nd, lp, 1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  }
  BENCHMARK(BM_DensityKDTree)->Arg(10000)->Unit(benchmark::kMicrosecond);

  // The grid has 320 / 2 = 160 tiles per axis. A tile is as wide as the critical distance, so a
  // query box of width 4 touches few tiles.
  struct GridConstants {
    static constexpr float tileSize = 2.f;
    static constexpr float minX = -160.f, maxX = 160.f, minY = -160.f, maxY = 160.f;
  };

  void BM_DensityTiles(benchmark::State& state) {
    std::mt19937 rng(7);
    HitList nd = layerHits(rng, int(state.range(0)), 1);
    // Coordinates are copied once, outside the timing. nd is not reordered here, so index j from
    // the grid still refers to nd[j].
    std::vector<float> x, y;
    for (const auto& n : nd) {
      x.push_back(n.dims[0]);
      y.push_back(n.dims[1]);
    }
    VexelLayerTilesT<GridConstants> tiles;
    const float dc = 2.f;
    for (auto _ : state) {
      tiles.fill(x, y);
      double maxdensity = 0;
      for (std::size_t i = 0; i < nd.size(); ++i) {
        double rho = 0;
        const auto& hi = nd[i].data;
        // The box yields candidates from a square; the strict distance test cuts them to the
        // circle. The hit itself is at distance 0 and is counted, so the density is at least its
        // own weight.
        tiles.forEachInBox(x[i] - dc, x[i] + dc, y[i] - dc, y[i] + dc, [&](int j) {
          const auto& hj = nd[j].data;
          if (double(dc) > std::sqrt((hi.x - hj.x) * (hi.x - hj.x) + (hi.y - hj.y) * (hi.y - hj.y)))
            rho += hj.weight;
        });
        nd[i].data.rho = rho;
        maxdensity = std::max(maxdensity, rho);
      }
      benchmark::DoNotOptimize(maxdensity);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  }
  BENCHMARK(BM_DensityTiles)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
