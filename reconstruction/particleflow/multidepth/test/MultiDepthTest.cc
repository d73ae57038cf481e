// Multi-depth cluster builder and producer: links by shower widths and depth gaps, the pruning
// to one link per deeper cluster, the merge of a connected group, empty clusters, and the
// refused configurations.

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/multidepth/PFMultiDepthClusterizer.h"

namespace {
  // A fragment without outer braces, because builder and the job tests splice it into a larger
  // object. With −1 for posCalcNCrystals every hit enters the position, and the listed depths 1 to
  // 4 cover all hit depths in the hand-made cases; a hit at an unlisted depth would get no weight.
  const std::string kAllCells = R"("allCellsPositionCalc": {
      "algoName": "Basic2DGenericPFlowPositionCalc", "minFractionInCalc": 1e-9, "posCalcNCrystals": -1,
      "minAllowedNormalization": 1e-9,
      "logWeightDenominatorByDetector": [ { "detector": "HCAL_BARREL1", "depths": [1, 2, 3, 4],
                                            "logWeightDenominator": [0.8, 0.8, 0.8, 0.8] } ] })";

  // An empty extra leaves out the comma as well, so the text stays valid and only the calculator's
  // set is missing. Both sigma settings of 2.0 are squared to a limit of 4 inside the builder.
  std::unique_ptr<PFClusterBuilderBase> builder(const std::string& extra = kAllCells) {
    return PFClusterBuilderFactory::get()->create(
        "PFMultiDepthClusterizer",
        pftest::pset(R"({"algoName": "PFMultiDepthClusterizer", "minFractionToKeep": 1e-7, "nSigmaEta": 2.0,
                         "nSigmaPhi": 2.0)" +
                     (extra.empty() ? "" : ", " + extra) + "}"),
        pftest::collector());
  }

  // One cluster per (η, φ, depth, energy): a single hadronic hit at that place, seeding it.
  struct Spot {
    // The depth is a float, so that cluster depths can differ by a fraction of a layer.
    double eta, phi;
    float depth, energy;
  };

  // The clusters refer to hits through the address of this object's own hits member. The object
  // therefore has to outlive any output built from it, and a copy would still refer to the hits of
  // the original.
  struct Clusters {
    explicit Clusters(const std::vector<Spot>& spots) {
      // Ids start at 1, which leaves 0 to mean no seed. The hit depth is truncated, so a spot at
      // 1.1 has a hit at depth 1, while the cluster below keeps 1.1, the value that link compares.
      for (const auto& s : spots)
        hits.emplace_back(uint32_t(hits.size() + 1), PFLayer::HCAL_BARREL1, s.energy,
                          pftest::cellAt(s.eta, s.phi, 183.), int(s.depth));
      for (std::size_t i = 0; i < spots.size(); ++i) {
        reco::PFCluster c;
        // A spot without energy still becomes a cluster, but with neither hits nor seed. Its zero
        // energy is what turns the shower widths into 0/0.
        if (spots[i].energy > 0) {
          c.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(&hits, unsigned(i), edm::ProductID(1)), 1.0));
          c.setSeed(hits[i].detId());
        }
        c.setEnergy(spots[i].energy);
        const auto& p = hits[i].position();
        c.setPosition(math::XYZPoint(p.x(), p.y(), p.z()));
        // Must follow setPosition, since link reads η and φ from this representation and not from
        // the Cartesian position.
        c.calculatePositionREP();
        c.setDepth(spots[i].depth);
        clusters.push_back(c);
      }
    }
    reco::PFRecHitCollection hits;
    std::vector<reco::PFCluster> clusters;
  };

  std::vector<reco::PFCluster> build(const Clusters& in) {
    std::vector<reco::PFCluster> out;
    // A new builder for every call, so no working data carries over from one case to the next.
    builder()->buildClusters(in.clusters, {}, out);
    return out;
  }

  // The seed ids of the output clusters' hits, cluster by cluster.
  std::vector<std::vector<uint32_t>> hitIds(const std::vector<reco::PFCluster>& out) {
    std::vector<std::vector<uint32_t>> ids;
    for (const auto& c : out) {
      ids.emplace_back();
      for (const auto& f : c.recHitFractions())
        ids.back().push_back(f.recHitRef()->detId());
    }
    return ids;
  }
  using Ids = std::vector<std::vector<uint32_t>>;
}  // namespace

// Hits are listed in the order they were absorbed, not sorted. In the chain case the links are 1–3
// and 3–2 by hit id, so the walk from the first cluster yields 1, 3, 2, and hit 3 with energy 4
// becomes the seed over 3 and 2.
struct LinkCase {
  const char* name;
  std::vector<Spot> spots;
  Ids hits;        // hit ids per output cluster
  uint32_t seed0;  // seed of the first output cluster
};

class MultiDepthLinks : public ::testing::TestWithParam<LinkCase> {};

// The near misses sit close to the limit of 4 with floored widths. Across π, 3.1 and −2.9 differ
// by 0.283, giving 0.0802 / 0.02 = 4.01, just too far. With two shallow candidates at η distances
// 0.10 and 0.02 the terms are 0.5 and 0.02; both pass the limit, so pruning has to choose the
// second.
TEST_P(MultiDepthLinks, Merge) {
  const auto& k = GetParam();
  const Clusters in(k.spots);
  const auto out = build(in);
  EXPECT_EQ(hitIds(out), k.hits);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].seed().rawId(), k.seed0);
}

// Widths are floored at 0.1, so two single-hit clusters link within 2 · √0.02 = 0.28 in η and φ.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiDepthLinks,
    ::testing::Values(
        LinkCase{"Aligned", {{0.5, 1.0, 1, 3.f}, {0.55, 1.05, 2, 5.f}}, {{1, 2}}, 2},
        LinkCase{"DeepFirstInList", {{0.5, 1.0, 2, 5.f}, {0.55, 1.05, 1, 3.f}}, {{1, 2}}, 1},
        LinkCase{"GapBelowPointTwo", {{0.5, 1.0, 1.0f, 3.f}, {0.5, 1.0, 1.1f, 5.f}}, {{1}, {2}}, 1},
        LinkCase{"SameDepth", {{0.5, 1.0, 1, 3.f}, {0.5, 1.0, 1, 5.f}}, {{1}, {2}}, 1},
        LinkCase{"TooFarInEta", {{0.5, 1.0, 1, 3.f}, {0.8, 1.0, 2, 5.f}}, {{1}, {2}}, 1},
        LinkCase{"TooFarInPhiAcrossPi", {{0.5, 3.1, 1, 3.f}, {0.5, -2.9, 2, 5.f}}, {{1}, {2}}, 1},
        LinkCase{"CloseAcrossPi", {{0.5, 3.1, 1, 3.f}, {0.5, -3.1, 2, 5.f}}, {{1, 2}}, 2},
        // depth 3 keeps its link to depth 2 (smaller gap), which links to depth 1: one cluster
        LinkCase{"Chain", {{0.5, 1.0, 1, 3.f}, {0.5, 1.0, 3, 2.f}, {0.5, 1.0, 2, 4.f}}, {{1, 3, 2}}, 3},
        // two shallow clusters at the same gap: the closer one takes the deep cluster
        LinkCase{"CloserShallowWins", {{0.60, 1.0, 1, 3.f}, {0.52, 1.0, 1, 3.f}, {0.5, 1.0, 2, 5.f}}, {{1}, {2, 3}}, 1},
        // an empty cluster has widths 0/0 and is never linked
        LinkCase{"EmptyNeverLinked", {{0.5, 1.0, 1, 0.f}, {0.5, 1.0, 2, 5.f}}, {{}, {2}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PFMultiDepthClusterizer, MergedPositionRecomputedUnlinkedUntouched) {
  // The first two link, with terms of 0.125 each in η and φ; the third is far from both in η and
  // φ.
  Clusters in({{0.5, 1.0, 1, 3.f}, {0.55, 1.05, 2, 5.f}, {-0.5, -1.0, 1, 4.f}});
  in.clusters[2].setPosition(math::XYZPoint(1, 2, 3));  // passes through as it is
  const auto out = build(in);
  ASSERT_EQ(out.size(), 2u);
  // Merging leaves the first cluster's energy at 3, so 8 appears only if the calculator has summed
  // 3 and 5 again.
  EXPECT_NEAR(out[0].energy(), 8.0, 1e-6);  // recomputed by the all-cells calculator
  EXPECT_EQ(out[1].position().x(), 1.);
  EXPECT_TRUE(build(Clusters({})).empty());
}

// The first link loses on its gap of 2.0, the second on its distance of 0.9, and the third ties
// with the fourth on both and loses on energy, 4 against 6. The last link has another deep cluster
// and no rival.
TEST(PFMultiDepthClusterizer, PruneOrder) {
  using L = PFMultiDepthClusterizer::ClusterLink;
  // deep cluster 3 reached from 0, 1 and 2: smaller gap, then smaller distance, then larger energy
  std::vector<L> links{
      {0, 3, 0.5, 2.0, 5.}, {1, 3, 0.9, 1.0, 5.}, {2, 3, 0.5, 1.0, 4.}, {4, 3, 0.5, 1.0, 6.}, {5, 6, 0.1, 1.0, 1.}};
  std::vector<bool> linked(7, false);
  const auto good = PFMultiDepthClusterizer::prune(links, linked);
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good[0].shallowIndex, 4u);
  EXPECT_EQ(good[1].shallowIndex, 5u);
  // Clusters 0, 1 and 2 stay unflagged because all their links were dropped; buildClusters would
  // pass them through unmerged.
  EXPECT_EQ(linked, (std::vector<bool>{false, false, false, true, true, true, true}));
}

TEST(PFMultiDepthClusterizer, NeedsAllCellsCalculator) {
  // The error comes from the builder's constructor, so no clusters are needed.
  EXPECT_THROW_CATEGORY(builder(""), "BadConfiguration", "allCellsPositionCalc");
}

namespace {
  // Builds a whole job around the given builder settings: one simulated pion per event, hits,
  // per-depth clusters, then the producer under test. The empty energyCorrector keeps the energies
  // as the builder leaves them, which the energy comparison below depends on.
  std::string job(const std::string& builderConf) {
    const std::string dir = VEXEL_SOURCE_DIR;
    return R"({ "process": "TEST", "maxEvents": 3,
      "services": { "RandomNumberGeneratorService": { "seed": 7 } },
      "eventSetup": { "pfGrid": { "@type": "PFGridCalorimeterESProducer" } },
      "modules": {
        "showers": { "@type": "PFGridShowerProducer",
                     "guns": [ { "pdgId": 211, "energy": 30, "etaMin": 0.2, "etaMax": 1.0, "phiMin": -3, "phiMax": 3,
                                 "count": 1 } ] },
        "pfRecHitsHCAL": { "@include": ")" +
           dir + R"(/reconstruction/particleflow/producers/data/PFRecHitProducerGrid.json",
          "producers": [ { "name": "PFGridRecHitCreator", "src": "showers", "detectors": ["HCAL_BARREL1"] } ] },
        "pfClustersHCAL": { "@include": ")" +
           dir + R"(/reconstruction/particleflow/producers/data/PFClusterProducerHCAL.json",
                            "recHitsSource": "pfRecHitsHCAL" },
        "multiDepth": { "@type": "PFMultiDepthClusterProducer", "clustersSource": "pfClustersHCAL",
                        "energyCorrector": {}, "pfClusterBuilder": )" +
           builderConf + R"( } },
      "path": [ "showers", "pfRecHitsHCAL", "pfClustersHCAL", "multiDepth" ] })";
  }
}  // namespace

TEST(PFMultiDepthClusterProducer, MergesTheDepthsOfAPion) {
  auto h = edm::test::JobHarness(job(R"({"algoName": "PFMultiDepthClusterizer", "minFractionToKeep": 1e-7,
                                         "nSigmaEta": 2.0, "nSigmaPhi": 2.0, )" +
                                     kAllCells + "}"));
  h.record<std::vector<reco::PFCluster>>("pfClustersHCAL").record<std::vector<reco::PFCluster>>("multiDepth");
  const auto r = h.run();
  ASSERT_EQ(r.products.size(), 3u);
  for (auto e : r.products.events()) {
    const auto& perDepth = r.products.get<std::vector<reco::PFCluster>>(e, "pfClustersHCAL");
    const auto& merged = r.products.get<std::vector<reco::PFCluster>>(e, "multiDepth");
    // Strictly fewer clusters means that at least one link was made in each event.
    EXPECT_LT(merged.size(), perDepth.size());
    double eIn = 0, eOut = 0;
    for (const auto& c : perDepth)
      eIn += c.energy();
    for (const auto& c : merged)
      eOut += c.energy();
    // Merging only regroups hit fractions and the calculator sums them again, so the total must
    // hold; the relative tolerance of 0.001 allows for small differences in how the input energies
    // were summed.
    EXPECT_NEAR(eOut, eIn, 1e-3 * eIn);
  }
}

TEST(PFMultiDepthClusterProducer, RefusedBuilders) {
  // The empty set is refused in the producer's constructor, so building the job is enough. The
  // second case below has a valid set and fails only once events are run.
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(job("{}")).build(), "BadConfiguration", "pfClusterBuilder");
  // a Gaussian-mixture builder reads the seedable mask, which this producer leaves empty
  const std::string text = job(R"({"algoName": "Basic2DGenericPFlowClusterizer", "minFractionToKeep": 1e-7,
      "positionCalc": {"algoName": "Basic2DGenericPFlowPositionCalc", "minFractionInCalc": 1e-9,
        "posCalcNCrystals": 5, "minAllowedNormalization": 1e-9,
        "logWeightDenominatorByDetector": [ { "detector": "HCAL_BARREL1", "depths": [1, 2],
                                              "logWeightDenominator": [0.8, 0.8] } ] },
      "maxIterations": 5, "stoppingTolerance": 1e-8, "showerSigma": 10.0, "excludeOtherSeeds": true,
      "minFracTot": 1e-20,
      "recHitEnergyNorms": [ { "detector": "HCAL_BARREL1", "depths": [1, 2], "recHitEnergyNorm": [0.8, 0.8] } ] })");
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(text).run(), "LogicError", "seedable mask");
}
