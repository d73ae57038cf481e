// The classic chain per event (local-maximum seeds, topological clusters, Gaussian-mixture
// sharing with log-weighted positions) on events of 10^3, 10^4 and 10^5 hits: showers of
// 5 GeV photons on a barrel lattice of cells, hits linked to their 4- and 8-neighbours.
// Reports hits per second (items per second) on one core.

#include <benchmark/benchmark.h>

#include <CLHEP/Random/JamesRandom.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "platform/particleflow/PFCluster.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/SeedFinderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  constexpr int kRings = 170;
  constexpr double kR = 129., kDEta = 0.0174;

  // An event of n hits: showers (5 GeV over a 5 x 5 patch) at random cells until n cells are hit.
  // The lattice grows with n (about 12 cells per hit), so that the occupancy, and with it the
  // size of the topological clusters, is the same at every n.
  reco::PFRecHitCollection makeEvent(std::size_t n, unsigned seed) {
    const int kSectors = std::max(360, int(12 * n / kRings));
    const double kDPhi = 2 * std::numbers::pi / kSectors;
    CLHEP::HepJamesRandom engine{long(seed)};
    std::vector<float> energy(kRings * kSectors, 0.f);
    std::size_t hit = 0;
    while (hit < n) {
      const int ci = 2 + int(engine.flat() * (kRings - 4)), cj = int(engine.flat() * kSectors);
      for (int di = -2; di <= 2 && hit < n; ++di)
        for (int dj = -2; dj <= 2 && hit < n; ++dj) {
          const int cell = (ci + di) * kSectors + (cj + dj + kSectors) % kSectors;
          if (energy[cell] == 0.f)
            ++hit;
          energy[cell] += 5.f * float(std::exp(-0.5 * (di * di + dj * dj) / 0.6));
        }
    }
    reco::PFRecHitCollection hits;
    std::vector<int> index(energy.size(), -1);
    for (int c = 0; c < int(energy.size()); ++c)
      if (energy[c] > 0.f) {
        const double eta = (c / kSectors - kRings / 2 + 0.5) * kDEta,
                     phi = -std::numbers::pi + (c % kSectors + 0.5) * kDPhi;
        index[c] = int(hits.size());
        hits.emplace_back(uint32_t(c + 1), PFLayer::ECAL_BARREL, energy[c],
                          CaloCellGeometry(GlobalPoint(float(kR * std::cos(phi)), float(kR * std::sin(phi)),
                                                       float(kR * std::sinh(eta)))),
                          1);
      }
    static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (auto& h : hits) {
      const int c = int(h.detId()) - 1, i = c / kSectors, j = c % kSectors;
      unsigned list[8], k = 0, n4 = 0;
      for (int s = 0; s < 8; ++s) {
        const int ii = i + kSteps[s][0];
        if (ii >= 0 && ii < kRings) {
          const int other = index[ii * kSectors + (j + kSteps[s][1] + kSectors) % kSectors];
          if (other >= 0)
            list[k++] = unsigned(other);
        }
        if (s == 3)
          n4 = k;
      }
      h.setNeighbours(std::span<const unsigned>(list, k), n4, k);
    }
    return hits;
  }

  edm::ParameterSet ecalBlock() {
    return edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                       "/reconstruction/particleflow/producers/data/PFClusterProducerECAL.json");
  }

  void BM_ClassicChain(benchmark::State& state) {
    const auto hits = makeEvent(std::size_t(state.range(0)), 11);
    const edm::Handle<reco::PFRecHitCollection> handle(&hits, edm::ProductID(1));
    const auto conf = ecalBlock();
    edm::ConsumesCollector& cc = pftest::collector();
    const auto sf = conf.getParameter<edm::ParameterSet>("seedFinder");
    const auto ic = conf.getParameter<edm::ParameterSet>("initialClusteringStep");
    const auto bc = conf.getParameter<edm::ParameterSet>("pfClusterBuilder");
    auto seeds = SeedFinderFactory::get()->create(sf.getParameter<std::string>("algoName"), sf);
    auto topo = InitialClusteringStepFactory::get()->create(ic.getParameter<std::string>("algoName"), ic, cc);
    auto builder = PFClusterBuilderFactory::get()->create(bc.getParameter<std::string>("algoName"), bc, cc);
    std::size_t clusters = 0;
    for (auto _ : state) {
      std::vector<bool> mask(hits.size(), true), seedable(hits.size(), false);
      seeds->findSeeds(handle, mask, seedable);
      std::vector<reco::PFCluster> initial, final;
      topo->buildClusters(handle, mask, seedable, initial);
      builder->buildClusters(initial, seedable, final);
      clusters = final.size();
      benchmark::DoNotOptimize(final.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(hits.size()));
    state.counters["clusters"] = double(clusters);
  }
}  // namespace

BENCHMARK(BM_ClassicChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
