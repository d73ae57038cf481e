/*
 * Checks the density estimator with a table of inputs and expected pairs, then its independence of
 * input order, the single-hit error model, the parameter defaults and the sorting helper. Table
 * results are compared within 1e-5. Several other tests compare floats exactly, which works
 * because the expected value goes through the same rounding steps as the code under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reconstruction/local/clustertime/ComputeClusterTime.h"

using vexelsimclustertime::ComputeClusterTime;

namespace {

  // One row of the table. An empty weights list makes the estimator weigh every time 1.
  struct DensityCase {
    const char* name;
    std::vector<float> times;
    std::vector<float> weights;
    unsigned minHits;
    float deltaT, widthBy;
    float time, error;  // expected; -99 / -1 for no estimate
  };

  class HighestDensity : public ::testing::TestWithParam<DensityCase> {};

  TEST_P(HighestDensity, Table) {
    const auto& c = GetParam();
    const ComputeClusterTime estimator;
    // The estimator takes the times by non-const reference, so it gets a copy of the const row,
    // which is compared with the row afterwards.
    std::vector<float> times = c.times;
    const std::vector<float> weights = c.weights;
    const auto [t, e] = estimator.fixSizeHighestDensity(times, weights, c.minHits, c.deltaT, c.widthBy);
    EXPECT_NEAR(t, c.time, 1e-5) << c.name;
    EXPECT_NEAR(e, c.error, 1e-5) << c.name;
    EXPECT_EQ(times, c.times) << "times must stay as they were";
    EXPECT_EQ(weights, c.weights);
  }

  // Sorted, these are 0, 0.1, 0.15, 1.0 and 1.05. The window from 0 holds three hits, with mean
  // 0.25 / 3 = 0.083333 and error 1 / sqrt(3) = 0.57735.
  const std::vector<float> kFive = {1.05f, 0.1f, 1.0f, 0.0f, 0.15f};

  // The rows without an estimate end at different points. Too few or no times stop at the size
  // check; a single hit, equal times and a width factor of 0 or below leave no hit above the
  // exclusive lower edge; weights 1, -2 and 1 reach the final sum, which is 0. In the tie row both
  // windows count three hits, and only a larger count would replace the first.
  INSTANTIATE_TEST_SUITE_P(
      Cases, HighestDensity,
      ::testing::Values(
          DensityCase{"worked example", kFive, {}, 3, 0.21f, 0.5f, 0.083333f, 0.57735f},
          DensityCase{"same times reversed", {0.15f, 0.0f, 1.0f, 0.1f, 1.05f}, {}, 3, 0.21f, 0.5f, 0.083333f, 0.57735f},
          DensityCase{"fewer than the minimum", {0.1f, 0.2f}, {}, 3, 0.21f, 0.5f, -99.f, -1.f},
          DensityCase{"exactly the minimum", {0.0f, 0.1f, 0.15f}, {}, 3, 0.21f, 0.5f, 0.083333f, 0.57735f},
          DensityCase{"empty, minimum 0", {}, {}, 0, 0.21f, 0.5f, -99.f, -1.f},
          DensityCase{"single hit", {2.0f}, {}, 1, 0.21f, 0.5f, -99.f, -1.f},
          DensityCase{"zero span", {1.0f, 1.0f, 1.0f, 5.0f}, {}, 3, 0.21f, 0.5f, -99.f, -1.f},
          DensityCase{"width factor 0", kFive, {}, 3, 0.21f, 0.f, -99.f, -1.f},
          DensityCase{"negative width factor", kFive, {}, 3, 0.21f, -0.5f, -99.f, -1.f},
          DensityCase{"weights summing to 0", {0.0f, 0.1f, 0.15f}, {1.f, -2.f, 1.f}, 3, 0.21f, 0.5f, -99.f, -1.f},
          // Weights follow their times through the ordering: (0*1 + 0.1*2 + 0.15*1) / 4.
          DensityCase{
              "weights follow their times", {0.15f, 0.0f, 0.1f}, {1.f, 1.f, 2.f}, 3, 0.21f, 0.5f, 0.0875f, 0.5f},
          // Two windows of three hits: the earlier one (smaller times) stays the best.
          DensityCase{"tie keeps the earlier window",
                      {0.0f, 0.1f, 0.2f, 5.0f, 5.1f, 5.2f},
                      {},
                      3,
                      0.21f,
                      0.5f,
                      0.1f,
                      0.57735f}));

  TEST(ComputeClusterTime, OrderOfInputDoesNotMatter) {
    std::vector<float> times = kFive;
    // next_permutation runs through all orderings only from the sorted one. The five values
    // differ, so the loop makes 5! = 120 passes, the sorted order included.
    std::sort(times.begin(), times.end());
    const ComputeClusterTime estimator;
    const auto reference = estimator.fixSizeHighestDensity(times, {}, 3, 0.21f, 0.5f);
    do {
      // A fresh copy keeps the permutation sequence independent of what the estimator does with
      // its argument.
      std::vector<float> copy = times;
      // Exact equality is possible because the sums run over the sorted times, so rounding is the
      // same for each input order.
      EXPECT_EQ(estimator.fixSizeHighestDensity(copy, {}, 3, 0.21f, 0.5f), reference);
    } while (std::next_permutation(times.begin(), times.end()));
  }

  TEST(ComputeClusterTime, TimeErrorModel) {
    const ComputeClusterTime model(1.f, 5.f, 0.02f, 0.5f);
    // Follows the model's own steps, squares summed in double and the root taken in float, so that
    // EXPECT_EQ can hold. It is the value at x = 1, where q = 0.5 / 1.
    const float atMin = std::sqrt(float(0.5 * 0.5 + double(0.02f) * double(0.02f)));
    struct Case {
      std::string type;
      float x, expected;
    };
    // The signals lie below, at and between the limits and just past the upper one, since both
    // limits themselves belong to the model. The last two rows show that the type must match
    // exactly, including case.
    for (const Case& c : std::vector<Case>{{"recHit", 0.5f, atMin},
                                           {"recHit", 1.f, atMin},
                                           {"recHit", 2.f, model.timeResolution(2.f)},
                                           {"recHit", 5.f, model.timeResolution(5.f)},
                                           {"recHit", 5.0001f, 0.02f},  // the jump to the constant term
                                           {"recHit", 1000.f, 0.02f},
                                           {"RecHit", 2.f, -1.f},
                                           {"", 2.f, -1.f}})
      EXPECT_EQ(model.getTimeError(c.type, c.x), c.expected) << c.type << " " << c.x;
    // q = 0.25 in float, s = 0.0625 + 0.02^2 in double, square root in float.
    EXPECT_EQ(model.timeResolution(2.f), std::sqrt(float(0.0625 + double(0.02f) * double(0.02f))));
  }

  TEST(ComputeClusterTime, DefaultsAndMinimumReplacement) {
    // Both terms are 0 by default, so the error is 0 below, inside and above the range.
    const ComputeClusterTime byDefault;
    for (float x : {0.01f, 1.f, 3.f, 100.f})
      EXPECT_EQ(byDefault.getTimeError("recHit", x), 0.f);
    // A minimum of 0 or below becomes 0.1: below it the value at 0.1 is returned.
    ComputeClusterTime zeroMin(0.f, 5.f, 0.f, 1.f);
    // 0.01 lies below the replaced minimum, so both sides are evaluated at 0.1, giving 1 / 0.1,
    // about 10.
    EXPECT_EQ(zeroMin.getTimeError("recHit", 0.01f), zeroMin.timeResolution(0.1f));
    // The setter has to replace the minimum just as the constructor does, here for a negative
    // value.
    zeroMin.setParameters(-3.f, 5.f, 0.f, 2.f);
    EXPECT_EQ(zeroMin.getTimeError("recHit", 0.05f), zeroMin.timeResolution(0.1f));
    // With no constant term the error is the noise over the minimum: 2 / 0.1 = 20.
    EXPECT_FLOAT_EQ(zeroMin.getTimeError("recHit", 0.05f), 20.f);
  }

  TEST(ComputeClusterTime, SortedIndicesIncrease) {
    // The smallest value, -1, is at position 1, followed by 0 at 3, 2 at 2 and 3 at 0.
    const std::vector<std::size_t> idx = decrease_sorted_indices({3.f, -1.f, 2.f, 0.f});
    EXPECT_EQ(idx, (std::vector<std::size_t>{1, 3, 2, 0}));
    EXPECT_TRUE(decrease_sorted_indices({}).empty());
  }

}  // namespace
