/*
 * Checks how BXVector lays out objects of several bunch crossings in one flat array. A table of
 * cases builds a vector, applies a list of operations and compares range, sizes, iterators and
 * keys with a hand-written layout. Separate tests cover access outside the range or beyond a
 * crossing, clearing, and element types that own memory.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/BXVector.h"

namespace {

  // One step applied to a vector of ints (default object 0).
  struct Op {
    // PushBack and Emplace ignore k, and Resize ignores value; the table fills the unused field
    // with 0.
    enum Kind { PushBack, Emplace, Set, Resize } kind;
    int bx;
    unsigned k;  // position for Set, count for Resize
    int value;
  };

  // The vector is built with n default objects in each crossing from first to last, then ops run
  // in order. The expected range is listed separately because the constructor may widen or clamp
  // the requested one.
  struct BXCase {
    std::string name;
    unsigned n;
    int first, last;
    std::vector<Op> ops;
    int expectFirst, expectLast;
    std::vector<int> expectData;        // flat, crossing after crossing
    std::vector<unsigned> expectSizes;  // per crossing from expectFirst to expectLast
  };

  class BXVectorCases : public testing::TestWithParam<BXCase> {};

  // Runs the operations, then walks the crossings with a running offset, so that each crossing is
  // checked both through its own accessors and as a slice of the flat array.
  TEST_P(BXVectorCases, ResultingLayout) {
    const auto& c = GetParam();
    BXVector<int> v(c.n, c.first, c.last);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case Op::PushBack:
          v.push_back(op.bx, op.value);
          break;
        case Op::Emplace:
          // The return value must be the object just added, also when later crossings already hold
          // objects behind it.
          EXPECT_EQ(v.emplace_back(op.bx, op.value), op.value);
          break;
        case Op::Set:
          v.set(op.bx, op.k, op.value);
          break;
        case Op::Resize:
          v.resize(op.bx, op.k);
          break;
      }
    }
    EXPECT_EQ(v.getFirstBX(), c.expectFirst);
    EXPECT_EQ(v.getLastBX(), c.expectLast);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), c.expectData);
    // Fatal on mismatch, because the loop below indexes expectSizes by crossing.
    ASSERT_EQ(c.expectSizes.size(), unsigned(c.expectLast - c.expectFirst + 1));
    unsigned flat = 0;
    for (int bx = v.getFirstBX(); bx <= v.getLastBX(); ++bx) {
      // Crossing numbers can be negative: with expectFirst -1, crossing -1 reads entry 0 and
      // crossing 1 reads entry 2.
      const unsigned expected = c.expectSizes[bx - c.expectFirst];
      EXPECT_EQ(v.size(bx), expected) << "crossing " << bx;
      EXPECT_EQ(unsigned(v.end(bx) - v.begin(bx)), expected) << "crossing " << bx;
      // Each crossing's objects follow the previous crossing's in the flat array.
      std::vector<int> crossing(v.begin(bx), v.end(bx));
      std::vector<int> expectedCrossing(c.expectData.begin() + flat, c.expectData.begin() + flat + expected);
      EXPECT_EQ(crossing, expectedCrossing) << "crossing " << bx;
      // The key of an object is its flat index. With sizes {1, 3, 1} from crossing -1, object 2 of
      // crossing 0 has key 1 + 2 = 3.
      for (unsigned k = 0; k < expected; ++k) {
        EXPECT_EQ(v.at(bx, k), c.expectData[flat + k]);
        EXPECT_EQ(v.key(bx, k), flat + k);
      }
      // Moves the offset to the first object of the next crossing; an empty crossing leaves it
      // where it is.
      flat += expected;
    }
    EXPECT_EQ(v.size(), c.expectData.size());
  }

  using K = Op::Kind;

  // The range always has to contain crossing 0: a request of 2 to -3 becomes 0 to 0, and -2 to -1
  // becomes -2 to 0. Operations on an early crossing must shift the later ones: growing the middle
  // crossing of 1 | 2 | 3 to three objects gives 1 | 2 0 0 | 3. Out-of-order insertions check that
  // layout follows crossing number and, inside a crossing, call order.
  INSTANTIATE_TEST_SUITE_P(
      Cases, BXVectorCases,
      testing::Values(
          BXCase{"EmptySingleCrossing", 0, 0, 0, {}, 0, 0, {}, {0}},
          BXCase{"ThreePushBacksKeepCallOrder",
                 0,
                 0,
                 0,
                 {{K::PushBack, 0, 0, 7}, {K::PushBack, 0, 0, 8}, {K::PushBack, 0, 0, 9}},
                 0,
                 0,
                 {7, 8, 9},
                 {3}},
          BXCase{"ThreeEmptyCrossings", 0, -1, 1, {}, -1, 1, {}, {0, 0, 0}},
          BXCase{"EmplaceIntoEachCrossingOutOfOrder",
                 0,
                 -1,
                 1,
                 {{K::Emplace, 1, 0, 3}, {K::PushBack, -1, 0, 1}, {K::Emplace, 0, 0, 2}, {K::Emplace, 1, 0, 4}},
                 -1,
                 1,
                 {1, 2, 3, 4},
                 {1, 1, 2}},
          BXCase{"PushBackIntoEachCrossingOutOfOrder",
                 0,
                 -1,
                 1,
                 {{K::PushBack, -1, 0, 1}, {K::PushBack, 1, 0, 3}, {K::PushBack, 0, 0, 2}},
                 -1,
                 1,
                 {1, 2, 3},
                 {1, 1, 1}},
          BXCase{"DefaultObjectsInEveryCrossing", 2, 0, 1, {}, 0, 1, {0, 0, 0, 0}, {2, 2}},
          BXCase{"PositiveFirstAndNegativeLastClampToZero", 1, 2, -3, {}, 0, 0, {0}, {1}},
          BXCase{"NegativeRangeExtendsToZero", 1, -2, -1, {}, -2, 0, {0, 0, 0}, {1, 1, 1}},
          BXCase{"SetAtSizeDoesNothing", 0, 0, 0, {{K::PushBack, 0, 0, 4}, {K::Set, 0, 1, 99}}, 0, 0, {4}, {1}},
          BXCase{"SetInsideReplaces",
                 0,
                 -1,
                 1,
                 {{K::PushBack, 0, 0, 4}, {K::PushBack, 0, 0, 5}, {K::PushBack, 1, 0, 6}, {K::Set, 0, 1, 99}},
                 -1,
                 1,
                 {4, 99, 6},
                 {0, 2, 1}},
          BXCase{"ResizeToZeroEmptiesCrossing",
                 0,
                 0,
                 0,
                 {{K::PushBack, 0, 0, 1},
                  {K::PushBack, 0, 0, 2},
                  {K::PushBack, 0, 0, 3},
                  {K::PushBack, 0, 0, 4},
                  {K::PushBack, 0, 0, 5},
                  {K::Resize, 0, 0, 0}},
                 0,
                 0,
                 {},
                 {0}},
          BXCase{"ResizeGrowsEmptyCrossing", 0, 0, 0, {{K::Resize, 0, 3, 0}}, 0, 0, {0, 0, 0}, {3}},
          BXCase{"ResizeToSameSizeChangesNothing",
                 0,
                 0,
                 0,
                 {{K::PushBack, 0, 0, 1}, {K::PushBack, 0, 0, 2}, {K::Resize, 0, 2, 0}},
                 0,
                 0,
                 {1, 2},
                 {2}},
          BXCase{"ResizeMiddleCrossingMovesLaterOnes",
                 0,
                 -1,
                 1,
                 {{K::PushBack, -1, 0, 1}, {K::PushBack, 0, 0, 2}, {K::PushBack, 1, 0, 3}, {K::Resize, 0, 3, 0}},
                 -1,
                 1,
                 {1, 2, 0, 0, 3},
                 {1, 3, 1}},
          BXCase{"ShrinkMiddleCrossingKeepsFirstObjects",
                 0,
                 -1,
                 1,
                 {{K::PushBack, 0, 0, 2},
                  {K::PushBack, 0, 0, 3},
                  {K::PushBack, 0, 0, 4},
                  {K::PushBack, 1, 0, 5},
                  {K::PushBack, -1, 0, 1},
                  {K::Resize, 0, 1, 0}},
                 -1,
                 1,
                 {1, 2, 5},
                 {1, 1, 1}},
          BXCase{"PushBackAfterEmptiedCrossing",
                 2,
                 -1,
                 1,
                 {{K::Resize, -1, 0, 0}, {K::PushBack, -1, 0, 8}},
                 -1,
                 1,
                 {8, 0, 0, 0, 0},
                 {1, 2, 2}}),
      [](const auto& info) { return info.param.name; });

  // Reading the size or iterators of a crossing outside the range acts as if it were empty,
  // whereas writing there, or asking for an object with at, throws.
  TEST(BXVector, CrossingOutsideRangeReadsEmptyAndRejectsWrites) {
    BXVector<int> v(0, -1, 1);
    v.push_back(0, 5);
    EXPECT_EQ(v.size(2), 0u);
    EXPECT_EQ(v.size(-2), 0u);
    EXPECT_TRUE(v.begin(2) == v.end(2));
    EXPECT_TRUE(v.isEmpty(-5));
    // These are the nearest crossings beyond either end of the range -1 to 1, so an off-by-one
    // bound would show here.
    for (int bx : {-2, 2}) {
      EXPECT_THROW(v.push_back(bx, 1), vyr::Exception);
      EXPECT_THROW(v.emplace_back(bx, 1), vyr::Exception);
      EXPECT_THROW(v.set(bx, 0, 1), vyr::Exception);
      EXPECT_THROW(v.resize(bx, 1), vyr::Exception);
      EXPECT_THROW(v.at(bx, 0), vyr::Exception);
    }
    // Also checks the exception's category and that the message names the offending crossing.
    EXPECT_THROW_CATEGORY(v.push_back(3, 1), "Out of range", "crossing 3");
    // Nothing changed.
    EXPECT_EQ(v.size(), 1u);
    // The rejected writes must leave the stored object as it was, not just the count.
    EXPECT_EQ(v.at(0, 0), 5);
  }

  // The position given to at is checked against the size of its crossing, while atFlat is checked
  // against the whole array.
  TEST(BXVector, AtBeyondCrossingThrows) {
    BXVector<int> v(0, -1, 1);
    v.push_back(0, 5);
    v.push_back(1, 6);
    EXPECT_EQ(v.at(0, 0), 5);
    // Position 1 of crossing 0 exists in the flat array (it is crossing 1's object), but not
    // in crossing 0.
    EXPECT_THROW(v.at(0, 1), vyr::Exception);
    // Crossing -1 lies inside the range but is empty, so even position 0 throws.
    EXPECT_THROW(v.at(-1, 0), vyr::Exception);
    // Two objects are stored, so flat index 2 is the first invalid one.
    EXPECT_THROW(v.atFlat(2), vyr::Exception);
    EXPECT_EQ(v.atFlat(1), 6);
    EXPECT_EQ(v[1], 6);
  }

  // Clearing drops the six default objects but not the crossings, so later insertions still work
  // at both ends of the range.
  TEST(BXVector, ClearKeepsRange) {
    BXVector<int> v(2, -1, 1);
    v.clear();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.getFirstBX(), -1);
    EXPECT_EQ(v.getLastBX(), 1);
    // Filled from the last crossing back, so the order 1, 3 below shows that the crossing offsets
    // were reset properly by clear.
    v.push_back(1, 3);
    v.push_back(-1, 1);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 3}));
    EXPECT_EQ(v.size(1), 1u);
  }

  // Changing the source string after the insertion must not reach the stored object. The
  // default-constructed vector already accepts crossing 0.
  TEST(BXVector, ObjectsWithStateAreCopiedNotShared) {
    BXVector<std::string> v;
    std::string s = "first";
    v.push_back(0, s);
    s = "changed";
    v.push_back(0, std::string("second"));
    EXPECT_EQ(v.at(0, 0), "first");
    EXPECT_EQ(v.at(0, 1), "second");
    // Growing keeps the two stored strings and appends one default-constructed string.
    v.resize(0, 3);
    EXPECT_EQ(v.at(0, 2), "");
  }

}  // namespace
