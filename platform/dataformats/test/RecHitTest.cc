#include <gtest/gtest.h>

#include <sstream>

#include "platform/dataformats/VexRecHitCollections.h"

TEST(VexUncalibratedRecHit, ConstructorAndDefaults) {
  VexUncalibratedRecHit h(DetId(0x81234567u), 2.5f, -1.f, 3.25f, -1.f, 1u, 7u);
  EXPECT_EQ(h.id().rawId(), 0x81234567u);
  EXPECT_EQ(h.amplitude(), 2.5f);
  EXPECT_EQ(h.pedestal(), -1.f);
  EXPECT_EQ(h.jitter(), 3.25f);
  EXPECT_EQ(h.chi2(), -1.f);
  EXPECT_EQ(h.flags(), 1u);
  EXPECT_EQ(h.aux(), 7u);
  EXPECT_EQ(h.outOfTimeEnergy(), 0.f);
  EXPECT_EQ(h.outOfTimeChi2(), 0.f);
}

TEST(VexRecHit, FieldsAndFlagBits) {
  VexRecHit h(DetId(0x90000001u), 1.5f, 0.25f, 0u, 0u, 12.f, 0.5f);
  EXPECT_EQ(h.detid(), h.id());
  EXPECT_EQ(h.energy(), 1.5f);
  EXPECT_EQ(h.time(), 0.25f);
  EXPECT_EQ(h.signalOverSigmaNoise(), 12.f);
  EXPECT_EQ(h.timeError(), 0.5f);
  h.setFlag(0);
  h.setFlag(31);
  h.setFlag(32);  // out of range: ignored
  EXPECT_EQ(h.flagBits(), 0x80000001u);
  EXPECT_TRUE(h.checkFlag(31));
  EXPECT_FALSE(h.checkFlag(1));
  EXPECT_FALSE(h.checkFlag(-1));
  h.clearFlag(31);
  EXPECT_EQ(h.flagBits(), 1u);
  // The signal over noise is kept in single precision, exactly as given.
  h.setSignalOverSigmaNoise(55.55555725097656f);
  EXPECT_EQ(double(h.signalOverSigmaNoise()), 55.55555725097656);
  std::ostringstream os;
  os << h;
  EXPECT_NE(os.str().find("energy 1.5"), std::string::npos);
}

TEST(VexRecHitCollection, SortsByRawIdAndFinds) {
  VexRecHitCollection hits;
  for (uint32_t raw : {0xA0000003u, 0x80000002u, 0x90000001u})
    hits.push_back(VexRecHit(DetId(raw), float(raw & 0xF), 0.f));
  EXPECT_FALSE(hits.isSorted());
  hits.sort();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].id().rawId(), 0x80000002u);
  EXPECT_EQ(hits[2].id().rawId(), 0xA0000003u);  // unsigned order: detector 10 last
  auto it = hits.find(DetId(0x90000001u));
  ASSERT_NE(it, hits.end());
  EXPECT_EQ(it->energy(), 1.f);
}
