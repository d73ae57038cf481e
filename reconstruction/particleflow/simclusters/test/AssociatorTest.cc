// The realistic sharing of hits among simulated clusters: split by the most energetic hits on the
// layer at equal distance, tiny shares dropped, decay length by section, invisible clusters
// handing their hits to their neighbours, centres of gravity and the distance filter.

#include <gtest/gtest.h>

#include <cmath>

#include "reconstruction/particleflow/simclusters/RealisticHitToClusterAssociator.h"

namespace {
  constexpr unsigned kB1 = 5, kB2 = 10, kLayers = 20;

  // Hits 0 and 1 are the most energetic of clusters A (0) and B (1) on `layer`; hit 2, shared
  // half and half, lies at distances dA and dB from them.
  RealisticHitToClusterAssociator twoClusters(float eA, float eB, float dA, float dB, unsigned layer = 1,
                                              float eShared = 1.f) {
    RealisticHitToClusterAssociator a;
    a.init(3, 2, kLayers);
    a.setHit(0, -dA, 0.f, 320.f, eA, layer);
    a.setHit(1, dB, 0.f, 320.f, eB, layer);
    a.setHit(2, 0.f, 0.f, 320.f, eShared, layer);
    a.insertSimClusterIdAndFraction(0, 1.f, 0);
    a.insertSimClusterIdAndFraction(1, 1.f, 1);
    a.insertSimClusterIdAndFraction(0, 0.5f, 2);
    a.insertSimClusterIdAndFraction(1, 0.5f, 2);
    return a;
  }

  float fractionOf(const RealisticCluster& c, unsigned hit) {
    for (const auto& [h, f] : c.hitIdsAndFractions())
      if (h == hit)
        return f;
    return -1.f;
  }
}  // namespace

TEST(RealisticHitToClusterAssociator, SharedHitAtEqualDistanceSplitsByMaxHitEnergies) {
  auto a = twoClusters(4.f, 2.f, 1.f, 1.f);
  a.computeAssociation(0.7f, false, kB1, kB2);
  const auto& c = a.realisticClusters();
  EXPECT_NEAR(fractionOf(c[0], 2), 2.f / 3.f, 1e-6);
  EXPECT_NEAR(fractionOf(c[1], 2), 1.f / 3.f, 1e-6);
  EXPECT_NEAR(c[0].totalEnergy(), 4.f + 2.f / 3.f, 1e-5);
  // Own hits count fully as exclusive; shares below "exclusiveFraction" do not.
  EXPECT_FLOAT_EQ(c[0].exclusiveEnergy(), 4.f);
  EXPECT_FLOAT_EQ(c[1].exclusiveEnergy(), 2.f);
  // With the simulated fractions (0.5) in the exclusive test and a threshold below them, both count.
  auto b = twoClusters(4.f, 2.f, 1.f, 1.f);
  b.computeAssociation(0.4f, true, kB1, kB2);
  EXPECT_NEAR(b.realisticClusters()[0].exclusiveEnergy(), 4.f + 2.f / 3.f, 1e-5);
}

TEST(RealisticHitToClusterAssociator, ShareOfAThousandthOrLessIsDropped) {
  // The shared hit is faint too, so that B's most energetic hit stays its own.
  auto a = twoClusters(4.f, 0.003f, 1.f, 1.f, 1, 0.004f);
  a.computeAssociation(0.7f, false, kB1, kB2);
  const auto& c = a.realisticClusters();
  EXPECT_EQ(fractionOf(c[1], 2), -1.f);  // B lost the hit
  EXPECT_NEAR(fractionOf(c[0], 2), 4.f / 4.003f, 1e-6);
  ASSERT_EQ(a.realisticHits()[2].hitToCluster.size(), 1u);
  EXPECT_EQ(a.realisticHits()[2].hitToCluster[0].clusterIndex, 0u);
}

TEST(RealisticHitToClusterAssociator, DecayLengthBySection) {
  struct Case {
    unsigned layer;
    float lambda;
  };
  // Distances 1 and 3 from two equal maxima: A's share is 1 / (1 + exp(-2 / lambda)).
  for (const Case& k : {Case{1, 2.0f}, Case{kB1, 2.0f}, Case{kB1 + 1, 1.5f}, Case{kB2, 1.5f}, Case{kB2 + 1, 1.0f}}) {
    auto a = twoClusters(3.f, 3.f, 1.f, 3.f, k.layer);
    a.computeAssociation(0.7f, false, kB1, kB2);
    EXPECT_NEAR(fractionOf(a.realisticClusters()[0], 2), 1.f / (1.f + std::exp(-2.f / k.lambda)), 1e-5)
        << "layer " << k.layer;
  }
}

TEST(RealisticHitToClusterAssociator, InvisibleClusterHandsItsHitsToItsNeighbours) {
  // B owns a faint hit and a small share (1 / 41) of a faint shared one: 97.6% exclusive, below 0.99.
  auto a = twoClusters(4.f, 0.1f, 1.f, 1.f, 1, 0.1f);
  a.computeAssociation(0.7f, false, kB1, kB2);
  a.findAndMergeInvisibleClusters(0.99f, 0.7f);
  const auto& c = a.realisticClusters();
  EXPECT_TRUE(c[0].isVisible());
  EXPECT_FALSE(c[1].isVisible());
  EXPECT_NEAR(fractionOf(c[0], 2), 1.f, 1e-6);  // the shared hit, scaled up to fill B's share
  EXPECT_NEAR(fractionOf(c[0], 1), 1.f, 1e-6);  // B's own hit, handed over whole
  EXPECT_EQ(fractionOf(c[1], 2), 0.f);
  EXPECT_NEAR(c[0].totalEnergy(), 4.2f, 1e-5);
  EXPECT_NEAR(c[0].exclusiveEnergy(), 4.2f, 1e-5);
  ASSERT_EQ(a.realisticHits()[2].hitToCluster.size(), 1u);
  EXPECT_EQ(a.realisticHits()[1].hitToCluster.size(), 2u);  // B's own entry stays, A's is added
}

TEST(RealisticHitToClusterAssociator, CentreOfGravityAndDistanceFilter) {
  RealisticHitToClusterAssociator a;
  a.init(3, 1, kLayers);
  a.setHit(0, 0.f, 0.f, 320.f, 3.f, 2);
  a.setHit(1, 4.f, 0.f, 320.f, 1.f, 2);
  a.setHit(2, 30.f, 0.f, 321.f, 1.f, 3);
  for (unsigned h = 0; h < 3; ++h)
    a.insertSimClusterIdAndFraction(0, 1.f, h);
  a.computeAssociation(0.7f, false, kB1, kB2);
  a.findCentersOfGravity();
  const auto& c = a.realisticClusters()[0];
  EXPECT_FLOAT_EQ(c.layer(2).centerOfGravityX, 1.f);
  EXPECT_FLOAT_EQ(c.layer(3).centerOfGravityX, 30.f);
  a.filterHitsByDistance(2.5f);  // hit 1 lies 3 cm from its layer's centre
  EXPECT_EQ(fractionOf(a.realisticClusters()[0], 1), 0.f);
  EXPECT_FLOAT_EQ(a.realisticClusters()[0].totalEnergy(), 4.f);
}
