// The particle-flow formats: references into vectors, neighbour lists, cluster fraction lists
// and the cluster's (rho, eta, phi) form.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dataformats/EBDetId.h"
#include "platform/framework/Exception.h"
#include "platform/particleflow/PFCluster.h"

namespace {
  // Hits made here differ only in id and energy. They share one layer and one position, so a test
  // tells them apart by detId.
  reco::PFRecHit hit(uint32_t id, float e) {
    return reco::PFRecHit(id, PFLayer::ECAL_BARREL, e, CaloCellGeometry(GlobalPoint(129.f, 0.f, 10.f)), 1);
  }
}  // namespace

TEST(PFFormats, RefFollowsAndChecksItsKey) {
  reco::PFRecHitCollection hits{hit(11, 1.f), hit(12, 2.f)};
  reco::PFRecHitRef ref(&hits, 1);
  EXPECT_EQ(ref->detId(), 12u);
  EXPECT_EQ(ref.key(), 1u);
  // With two hits the valid keys are 0 and 1, so key 2 is the first one past the end. A reference
  // without a collection must fail in the same way instead of reading through null.
  EXPECT_THROW(reco::PFRecHitRef(&hits, 2).get(), edm::Exception);
  EXPECT_THROW(reco::PFRecHitRef().get(), edm::Exception);
  EXPECT_FALSE(reco::PFRecHitRef().isAvailable());
}

TEST(PFFormats, NeighbourListKeepsCountsAndRefusesOverflow) {
  reco::PFRecHit h = hit(1, 1.f);
  const std::vector<unsigned> list{5, 6, 7, 8, 9, 10};
  // The two counts are cumulative over one list: 4 of the six entries are the 4-neighbours and 6
  // are the 8-neighbours, corners included.
  h.setNeighbours(list, 4, 6);
  EXPECT_EQ(h.neighbours4().size(), 4u);
  EXPECT_EQ(h.neighbours8().size(), 6u);
  EXPECT_EQ(h.neighbours()[5], 10u);
  // The 4-neighbours are part of the 8-neighbours, so a first count of 5 above a second of 4 is a
  // contradiction even though the list is long enough for both.
  EXPECT_THROW(h.setNeighbours(list, 5, 4), vyr::Exception);
  // Both counts are 0, which leaves the length, one above the capacity, as the reason to refuse.
  const std::vector<unsigned> tooMany(reco::PFRecHit::kMaxNeighbours + 1, 3);
  EXPECT_THROW(h.setNeighbours(tooMany, 0, 0), vyr::Exception);
}

TEST(PFFormats, RemovingFractionsKeepsBothListsInStep) {
  reco::PFRecHitCollection hits{hit(1, 1.f), hit(2, 2.f), hit(3, 3.f)};
  reco::PFCluster c;
  // Ids 1, 2 and 3 get fractions 0.25, 0.5 and 0.75. These are exact in binary, so the comparison
  // with 0.5 below needs no tolerance.
  for (unsigned i = 0; i < 3; ++i)
    c.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(&hits, i), 0.25 * (i + 1)));
  c.removeRecHitFractionsIf([](const reco::PFRecHitFraction& f) { return f.fraction() == 0.5; });
  ASSERT_EQ(c.recHitFractions().size(), 2u);
  ASSERT_EQ(c.hitsAndFractions().size(), 2u);
  // The sizes alone would also match if the wrong entry had gone. Index 1 must now hold id 3 with
  // its own 0.75.
  EXPECT_EQ(c.hitsAndFractions()[1].first.rawId(), 3u);
  EXPECT_FLOAT_EQ(c.hitsAndFractions()[1].second, 0.75f);
  c.reset();
  EXPECT_TRUE(c.recHitFractions().empty());
  EXPECT_EQ(c.seed().rawId(), 0u);
}

TEST(PFFormats, PolarFormFollowsGenVectorConventions) {
  struct Case {
    double x, y, z, rho, eta, phi;
  };
  // On the z axis rho is 0 and asinh(z / rho) has no finite value, so eta is z moved by 22756 away
  // from zero: 7 gives 22763 and -2 gives -22758. The last case puts phi at +pi, not -pi, on the
  // negative x axis.
  const Case cases[] = {{3, 4, 0, 5, 0, std::atan2(4., 3.)},
                        {0, 0, 7, 0, 7 + 22756.0, 0},
                        {0, 0, -2, 0, -2 - 22756.0, 0},
                        {-1, 0, 1, 1, std::asinh(1.), M_PI}};
  for (const auto& k : cases) {
    reco::PFCluster c(PFLayer::ECAL_BARREL, 1., k.x, k.y, k.z);
    EXPECT_DOUBLE_EQ(c.positionREP().rho(), k.rho);
    EXPECT_DOUBLE_EQ(c.positionREP().eta(), k.eta);
    EXPECT_DOUBLE_EQ(c.positionREP().phi(), k.phi);
  }
}

TEST(PFFormats, CrystalIdsRoundTrip) {
  const EBDetId eb(-17, 360);
  EXPECT_EQ(eb.ieta(), -17);
  EXPECT_EQ(eb.iphi(), 360);
  EXPECT_EQ(EBDetId(eb.rawId()).ieta(), -17);
  const EEDetId ee(50, 300, 1);
  EXPECT_EQ(ee.ix(), 50);
  EXPECT_EQ(ee.iy(), 300);
  EXPECT_EQ(ee.zside(), 1);
  EXPECT_THROW(EBDetId(0, 1), vyr::Exception);
  EXPECT_THROW(EBDetId(ee.rawId()), vyr::Exception);
}
