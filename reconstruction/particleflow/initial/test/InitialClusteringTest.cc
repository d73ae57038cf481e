// Initial clustering steps: topological growth in depth-first pre-order, the corner-cell switch,
// thresholds by depth, masks, long chains; and one single-hit cluster per seed.

#include <gtest/gtest.h>

#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // In the default thresholds the pt limits are 0, so only the energy limits can reject a hit.
  // HCAL_BARREL1 lists depths 1 and 2 only, which the depth test relies on.
  std::unique_ptr<InitialClusteringStepBase> step(const std::string& name, bool corners,
                                                  const std::string& thresholds = R"([
      {"detector": "ECAL_BARREL", "gatheringThreshold": 0.1, "gatheringThresholdPt": 0.0},
      {"detector": "HCAL_BARREL1", "depths": [1, 2], "gatheringThreshold": [0.8, 0.8],
       "gatheringThresholdPt": [0.0, 0.0]}])") {
    edm::ConsumesCollector& cc = pftest::collector();
    return InitialClusteringStepFactory::get()->create(
        name,
        pftest::pset(R"({"algoName": ")" + name + R"(", "useCornerCells": )" + (corners ? "true" : "false") +
                     R"(, "thresholdsByDetector": )" + thresholds + "}"),
        cc);
  }

  // Clusters as lists of hit indices, in fraction order.
  std::vector<std::vector<unsigned>> run(InitialClusteringStepBase& s, const reco::PFRecHitCollection& hits,
                                         const std::vector<bool>& seedable, std::vector<bool> mask = {}) {
    // As an empty mask means all hits usable, a test passes one only when it wants to hide hits.
    if (mask.empty())
      mask.assign(hits.size(), true);
    std::vector<reco::PFCluster> out;
    s.buildClusters(pftest::handle(hits), mask, seedable, out);
    std::vector<std::vector<unsigned>> r;
    for (const auto& c : out) {
      r.emplace_back();
      for (const auto& f : c.recHitFractions()) {
        // Exact comparison is right here, because the step stores the constant 1.0 and does no
        // arithmetic on it.
        EXPECT_EQ(f.fraction(), 1.0);
        r.back().push_back(f.recHitRef().key());
      }
    }
    return r;
  }
  using Lists = std::vector<std::vector<unsigned>>;
}  // namespace

TEST(Basic2DGenericTopoClusterizer, PreOrderFromTheMostEnergeticSeed) {
  // A plus shape around hit 0 with an arm: 0 (centre), 1 (η−), 2 (η+), 3 (φ−), 4 beyond 2.
  pftest::HitGrid g(0.0174, 0.0174);
  // The order of the addCell calls gives the hit indices used in the expected lists; the last two
  // numbers are the grid position in η and φ.
  g.addCell(PFLayer::ECAL_BARREL, 5.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 4, 5);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 6, 5);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 5, 4);
  g.addCell(PFLayer::ECAL_BARREL, 2.f, 7, 5);
  g.link();
  // One instance serves all three runs, so this also checks that buildClusters resets its used
  // flags and seed list. If the flags survived, the second run would find its hits already taken
  // and return too few clusters.
  auto topo = step("Basic2DGenericTopoClusterizer", false);
  // Seeds 4 and 0: 0 is more energetic, grows first and absorbs 4 (after 2, before 3).
  EXPECT_EQ(run(*topo, g.hits, {true, false, false, false, true}), (Lists{{0, 1, 2, 4, 3}}));
  // A masked hit separates: masking 2 leaves 4 its own cluster.
  EXPECT_EQ(run(*topo, g.hits, {true, false, false, false, true}, {true, true, false, true, true}),
            (Lists{{0, 1, 3}, {4}}));
  // With no seedable hit nothing starts a growth, even though all hits would pass their
  // thresholds.
  EXPECT_TRUE(run(*topo, g.hits, std::vector<bool>(5, false)).empty());
}

// The two cells touch only at a corner. With 4-neighbours they are not connected and each seed
// gives a cluster, the 5 GeV one first. With corner cells the first growth takes hit 1, whose own
// turn as a seed is then skipped.
TEST(Basic2DGenericTopoClusterizer, CornerCellSwitch) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 5.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 4.f, 6, 6);
  g.link();
  EXPECT_EQ(run(*step("Basic2DGenericTopoClusterizer", false), g.hits, {true, true}), (Lists{{0}, {1}}));
  EXPECT_EQ(run(*step("Basic2DGenericTopoClusterizer", true), g.hits, {true, true}), (Lists{{0, 1}}));
}

TEST(Basic2DGenericTopoClusterizer, ThresholdsByDepth) {
  struct Case {
    int depth;
    float e;
    bool joins;
  };
  // The 5 GeV seed always passes, so the second hit decides. At depths 1 and 2 the limit is 0.8:
  // 0.7 stays out and 0.9 joins. Depth 3 has no entry in the list and sets no limit, so even 0.01
  // joins.
  for (const auto& k : {Case{1, 0.7f, false}, Case{1, 0.9f, true}, Case{2, 0.7f, false}, Case{3, 0.01f, true}}) {
    pftest::HitGrid g(0.087, 0.087);
    g.addCell(PFLayer::HCAL_BARREL1, 5.f, 2, 2, k.depth);
    g.addCell(PFLayer::HCAL_BARREL1, k.e, 3, 2, k.depth);
    g.link();
    EXPECT_EQ(run(*step("Basic2DGenericTopoClusterizer", false), g.hits, {true, false}),
              (k.joins ? Lists{{0, 1}} : Lists{{0}}))
        << "depth " << k.depth << " E " << k.e;
  }
  // A seed below its own threshold gives no cluster.
  pftest::HitGrid g(0.087, 0.087);
  // 0.5 is below the 0.8 limit, so admit() refuses the seed itself, the growth never starts and
  // the cluster without fractions is not stored.
  g.addCell(PFLayer::HCAL_BARREL1, 0.5f, 2, 2, 1);
  g.link();
  EXPECT_TRUE(run(*step("Basic2DGenericTopoClusterizer", false), g.hits, {true}).empty());
}

TEST(Basic2DGenericTopoClusterizer, LongChainDoesNotOverflow) {
  // 100000 hits in a line, each linked to the previous and the next: one cluster, in order.
  const unsigned n = 100000;
  reco::PFRecHitCollection hits;
  hits.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    // All hits sit at the same position, since the growth follows only the neighbour links set
    // below.
    hits.emplace_back(i + 1, PFLayer::ECAL_BARREL, i == 0 ? 10.f : 1.f, pftest::cellAt(0.0, 0.0), 1);
    std::vector<unsigned> nb;
    // The ends of the line have one neighbour each. Without this guard i - 1 would wrap around to
    // a huge index for the first hit.
    if (i > 0)
      nb.push_back(i - 1);
    if (i + 1 < n)
      nb.push_back(i + 1);
    hits.back().setNeighbours(nb, unsigned(nb.size()), unsigned(nb.size()));
  }
  // With a seed only at the start, the growth must go through the whole line in one go, so its
  // stack reaches 100000 entries. The link back to the previous hit is ignored because that hit is
  // already used.
  std::vector<bool> seedable(n, false);
  seedable[0] = true;
  const auto clusters = run(*step("Basic2DGenericTopoClusterizer", false), hits, seedable);
  ASSERT_EQ(clusters.size(), 1u);
  // The size is asserted before the loop, which would otherwise index past the end of a shorter
  // cluster.
  ASSERT_EQ(clusters[0].size(), n);
  for (unsigned i = 0; i < n; ++i)
    ASSERT_EQ(clusters[0][i], i);
}

TEST(Basic2DClusterForEachSeed, OneClusterPerSeedFromTheSeedHit) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 0.01f, 5, 5, 1, 1.5f);
  g.addCell(PFLayer::ECAL_BARREL, 4.f, 5, 6, 1, 2.5f);
  g.addCell(PFLayer::ECAL_BARREL, 4.f, 5, 7);
  g.link();
  std::vector<reco::PFCluster> out;
  edm::ConsumesCollector& cc = pftest::collector();
  auto s = InitialClusteringStepFactory::get()->create(
      "Basic2DClusterForEachSeed", pftest::pset(R"({"algoName": "Basic2DClusterForEachSeed", "thresholdsByDetector": [
          {"detector": "ECAL_BARREL", "gatheringThreshold": 1.0, "gatheringThresholdPt": 0.0}]})"),
      cc);
  // The third hit is seedable but masked, so two clusters are expected. They come in hit order,
  // not by energy: the 0.01 GeV hit is first, ahead of the 4 GeV one.
  s->buildClusters(pftest::handle(g.hits), {true, true, false}, {true, true, true}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[0].energy(), 0.01f);  // below the gathering threshold: still a cluster
  EXPECT_EQ(out[0].seed().rawId(), g.hits[0].detId());
  EXPECT_FLOAT_EQ(out[1].time(), 2.5f);
  EXPECT_EQ(out[1].timeError(), 0.f);
  EXPECT_EQ(out[1].layer(), PFLayer::ECAL_BARREL);
  EXPECT_DOUBLE_EQ(out[1].depth(), 1.0);
  // The η is derived from the position copied from the seed hit, so it is compared with a small
  // tolerance for rounding.
  EXPECT_NEAR(out[1].positionREP().eta(), g.hits[1].caloCell().etaPos(), 1e-5);
  EXPECT_EQ(out[1].recHitFractions().size(), 1u);
}

TEST(Basic2DGenericTopoClusterizer, NeighbourOutsideTheCollectionIsAnError) {
  reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::ECAL_BARREL, 5.f, pftest::cellAt(0., 0.), 1)};
  // Index 7 does not exist in a collection of one hit. The seed passes its threshold, so the
  // growth reaches this link and must check it before reading the used flags or the mask at that
  // index.
  const std::vector<unsigned> bad{7};
  hits[0].setNeighbours(bad, 1, 1);
  try {
    run(*step("Basic2DGenericTopoClusterizer", false), hits, {true});
    // Reached only if the bad index goes unnoticed, so a run without an exception fails the test.
    FAIL();
  } catch (const vyr::Exception& e) {
    EXPECT_EQ(e.category(), "InvalidNeighbour");
  }
}
