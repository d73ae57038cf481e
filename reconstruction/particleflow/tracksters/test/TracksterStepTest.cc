// "PFClusterFromVexelTrackster" inside "PFClusterProducer": one cluster per kept trackster, the
// identification filter (threshold inclusive, repeated categories), the multiplicity split, hits
// reached twice, and checked indices.

#include <gtest/gtest.h>

#include "platform/testing/ExpectThrow.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/simclusters/test/TruthFixture.h"

using truthfixture::TruthFixtureProducer;
EDM_REGISTER_MODULE(TruthFixtureProducer);

namespace {
  using truthfixture::inputs;
  using Fractions = std::vector<std::pair<unsigned, double>>;

  reco::CaloCluster layerCluster(std::vector<std::pair<std::uint32_t, float>> cells) {
    reco::CaloCluster c;
    for (const auto& [id, f] : cells)
      c.addHitAndFraction(DetId(id), f);
    return c;
  }

  sweep::Trackster trackster(std::vector<std::pair<unsigned, float>> clusters, float photon, float electron) {
    sweep::Trackster t;
    for (const auto& [i, m] : clusters)
      t.addLayerCluster(i, m);
    t.setIdProbability(sweep::Trackster::photon, photon);
    t.setIdProbability(sweep::Trackster::electron, electron);
    return t;
  }

  std::string step(bool filter, const std::string& categories = "[0, 1]", double threshold = 0.5) {
    return R"({ "algoName": "PFClusterFromVexelTrackster", "thresholdsByDetector": [],
        "filterByTracksterPID": )" +
           std::string(filter ? "true" : "false") + R"(, "pid_threshold": )" + std::to_string(threshold) +
           R"(, "filter_on_categories": )" + categories + R"(, "tracksterSrc": "fixture", "clusterSrc": "fixture" })";
  }

  void setInputs() {
    pftest::HitGrid g(0.02, 0.02);
    for (float e : {4.f, 2.f, 6.f, 1.f})
      g.addCell(PFLayer::VEXEL, e, int(g.hits.size()), 0);  // ids 1 to 4
    inputs() = {};
    inputs().hits = g.hits;
    inputs().layerClusters = {layerCluster({{1, 1.f}, {2, 1.f}}), layerCluster({{3, 1.f}}),
                              layerCluster({{2, 0.5f}, {99, 1.f}}), layerCluster({{98, 1.f}})};
    inputs().tracksters = {trackster({{0, 1.f}, {1, 2.f}}, 0.25f, 0.25f),  // sum exactly 0.5: kept
                           trackster({}, 1.f, 0.f),                        // no layer cluster: skipped
                           trackster({{1, 2.f}, {2, 1.f}}, 0.2f, 0.2f),    // removed by the filter
                           trackster({{3, 1.f}}, 1.f, 0.f),                // no hit: an empty cluster, seed 0
                           trackster({{0, 1.f}, {2, 1.f}}, 0.6f, 0.f)};    // hit 2 reached twice
  }
}  // namespace

TEST(PFClusterFromVexelTrackster, FilterAndMultiplicitySplit) {
  setInputs();
  const auto out = truthfixture::run(truthfixture::job(step(true)));
  ASSERT_EQ(out.size(), 3u);
  // Layer cluster 1 (hit 3, 6 GeV) is shared by two tracksters: half of it here.
  EXPECT_EQ(out[0].fractions, (Fractions{{0, 1.}, {1, 1.}, {2, 0.5}}));
  EXPECT_DOUBLE_EQ(out[0].energy, 9.);
  EXPECT_EQ(out[0].seed, 1u);  // 4 GeV, ahead of the 3 GeV half of hit 3
  EXPECT_EQ(out[1].seed, 0u);
  EXPECT_EQ(out[1].energy, 0.);
  EXPECT_TRUE(out[1].fractions.empty());
  EXPECT_EQ(out[2].fractions, (Fractions{{0, 1.}, {1, 1.}, {1, 0.5}}));
  EXPECT_DOUBLE_EQ(out[2].energy, 7.);
  // Without the filter the third trackster stays; a category listed twice counts twice.
  EXPECT_EQ(truthfixture::run(truthfixture::job(step(false))).size(), 4u);
  EXPECT_EQ(truthfixture::run(truthfixture::job(step(true, "[0, 0]", 0.4))).size(), 4u);
  EXPECT_EQ(truthfixture::run(truthfixture::job(step(true, "[0]", 0.4))).size(), 2u);
}

TEST(PFClusterFromVexelTrackster, IndicesOutsideTheirRangeAreErrors) {
  setInputs();
  EXPECT_THROW_CATEGORY(truthfixture::job(step(true, "[0, 8]")).build(), "BadConfiguration", "filter_on_categories",
                        "8");
  EXPECT_THROW_CATEGORY(truthfixture::job(step(true, "[-1]")).build(), "BadConfiguration", "-1");
  inputs().tracksters.push_back(trackster({{4, 1.f}}, 1.f, 0.f));
  EXPECT_THROW_CATEGORY(truthfixture::run(truthfixture::job(step(false))), "LogicError", "trackster 5",
                        "layer cluster 4");
  inputs().tracksters.back() = trackster({{0, 0.f}}, 1.f, 0.f);
  EXPECT_THROW_CATEGORY(truthfixture::run(truthfixture::job(step(false))), "LogicError", "multiplicity");
}
