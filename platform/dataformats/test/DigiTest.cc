/*
 * Tests the packed sample word, the bounded data frame that holds samples, and the collection that
 * keeps frames ordered by id. The sample tests compare getters with raw bits, so the stored format
 * is pinned as well as the interface. The collection tests cover lookup before and after sorting,
 * and the order of items with equal ids.
 */
#include <gtest/gtest.h>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/Exception.h"

struct SampleCase {
  bool thr, mode, toaFired;
  uint16_t gain, toa, data;
};
class VexSampleFields : public ::testing::TestWithParam<SampleCase> {};

TEST_P(VexSampleFields, RoundTripAndBits) {
  const auto& c = GetParam();
  VexSample s;
  s.set(c.thr, c.mode, c.toa, c.data, c.toaFired);
  // The gain is set after the other fields, so the checks below also show that setGain() leaves
  // them intact.
  s.setGain(c.gain);
  EXPECT_EQ(s.threshold(), c.thr);
  EXPECT_EQ(s.mode(), c.mode);
  EXPECT_EQ(s.getToAValid(), c.toaFired);
  EXPECT_EQ(s.gain(), c.gain);
  EXPECT_EQ(s.toa(), c.toa);
  EXPECT_EQ(s.data(), c.data);
  const uint32_t raw = s.raw();
  EXPECT_EQ(raw >> 31, uint32_t(c.thr));
  EXPECT_EQ((raw >> 30) & 1, uint32_t(c.mode));
  EXPECT_EQ((raw >> 29) & 1, uint32_t(c.toaFired));
  EXPECT_EQ((raw >> 22) & 0xF, uint32_t(c.gain));
  EXPECT_EQ((raw >> 12) & 0x3FF, uint32_t(c.toa));
  EXPECT_EQ(raw & 0xFFF, uint32_t(c.data));
  EXPECT_EQ((raw >> 26) & 0x7, 0u);  // unused bits stay clear
}

INSTANTIATE_TEST_SUITE_P(Table, VexSampleFields,
                         ::testing::Values(SampleCase{false, false, false, 0, 0, 0},
                                           SampleCase{true, true, true, 15, 1023, 4095},
                                           SampleCase{true, false, true, 3, 512, 17},
                                           SampleCase{false, true, false, 8, 1, 2048}));

TEST(VexSample, SettersOverwriteOnlyTheirField) {
  // Starting from all ones makes any bit cleared outside the target field visible; the clears
  // accumulate from here on.
  VexSample s(0xFFFFFFFFu);
  s.setData(0);
  EXPECT_EQ(s.raw(), 0xFFFFF000u);
  s.setToA(0);
  // The ten bits 12-21 go to zero, while the gain and flag bits above them stay set.
  EXPECT_EQ(s.raw(), 0xFFC00000u);
  s.setThreshold(false);
  EXPECT_EQ(s.raw(), 0x7FC00000u);
}

TEST(VexDataFrame, SizeLimitAndAccess) {
  VexDataFrame<DetId, VexSample> frame(DetId(0x80000001u), 15);
  EXPECT_EQ(frame.size(), 15);
  // Samples that were never written read as zero.
  EXPECT_EQ(frame[9].raw(), 0u);
  frame.setSample(9, VexSample(0x80000123u));
  EXPECT_EQ(frame.sample(9).data(), 0x123u);
  // Index 15 is one past the end of a 15-sample frame.
  EXPECT_THROW(frame.setSample(15, VexSample()), vyr::Exception);
  EXPECT_THROW(frame.sample(15), vyr::Exception);
  // Fifteen samples is the maximum. The extra parentheses keep the template's comma from splitting
  // the macro arguments.
  EXPECT_THROW((VexDataFrame<DetId, VexSample>(DetId(1u), 16)), vyr::Exception);
  frame.resize(5);
  EXPECT_EQ(frame.size(), 5);
  // Sample 9 was written earlier but lies beyond the new size, so access must fail.
  EXPECT_THROW(frame.sample(9), vyr::Exception);
}

TEST(SortedCollection, SortFindAndIterate) {
  VexFrameCollection digis;
  for (uint32_t raw : {50u, 10u, 40u, 20u, 30u})
    digis.push_back(VexDataFrame<DetId, VexSample>(DetId(raw), 5));
  EXPECT_FALSE(digis.isSorted());
  // Finding works before sorting too.
  ASSERT_NE(digis.find(DetId(40u)), digis.end());
  EXPECT_EQ(digis.find(DetId(40u))->id(), DetId(40u));
  digis.sort();
  EXPECT_TRUE(digis.isSorted());
  uint32_t last = 0;
  for (const auto& f : digis) {
    // Strictly increasing order; starting from 0 works because every id used is above 0.
    EXPECT_GT(f.id().rawId(), last);
    last = f.id().rawId();
  }
  EXPECT_EQ(digis.find(DetId(30u)) - digis.begin(), 2);
  // Three kinds of miss: between two ids, above the last and below the first. Each must give
  // end(), not a neighbour.
  EXPECT_EQ(digis.find(DetId(35u)), digis.end());
  EXPECT_EQ(digis.find(DetId(60u)), digis.end());
  EXPECT_EQ(digis.find(DetId(5u)), digis.end());
  // Appending in order keeps it sorted.
  digis.push_back(VexDataFrame<DetId, VexSample>(DetId(70u), 5));
  EXPECT_TRUE(digis.isSorted());
  EXPECT_EQ(digis.size(), 6u);
}

TEST(SortedCollection, StableForEqualIds) {
  // A minimal element type with id(); the tag records insertion order.
  struct Item {
    DetId id_;
    int tag;
    DetId id() const { return id_; }
  };
  edm::SortedCollection<Item> c;
  c.push_back({DetId(2u), 0});
  c.push_back({DetId(1u), 1});
  c.push_back({DetId(2u), 2});
  c.sort();
  // The two items with id 2 must keep their insertion order, tag 0 before tag 2.
  EXPECT_EQ(c[0].tag, 1);
  EXPECT_EQ(c[1].tag, 0);
  EXPECT_EQ(c[2].tag, 2);
}
