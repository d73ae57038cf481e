// The principal-component calculator's position: the count-weighted mean of the hit positions,
// equal to the mean of the one-row-per-10-MeV sample it stands for; energy, layer and time.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/testing/LogCapture.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/positions/WeightedMean.h"

namespace {
  // Builds the calculator through the plugin factory; timing sets "updateTiming".
  std::unique_ptr<PFCPositionCalculatorBase> calculator(bool timing) {
    return PFCPositionCalculatorFactory::get()->create(
        "Cluster3DPCACalculator",
        pftest::pset(std::string(R"({"algoName": "Cluster3DPCACalculator", "minFractionInCalc": 0.0,
                                     "updateTiming": )") +
                     (timing ? "true" : "false") + "}"),
        pftest::collector());
  }

  // Input for one hit: raw energy, the fraction the cluster takes of it, time, layer and
  // direction.
  struct Hit {
    float energy;
    double fraction;
    float time;
    PFLayer::Layer layer;
    double eta, phi;
  };

  // Fills hits and runs a new calculator on a cluster made of all of them. The caller owns hits,
  // because the returned cluster refers to them and the tests read their positions. It must be
  // empty on entry: references use the index in the input list.
  reco::PFCluster run(const std::vector<Hit>& in, reco::PFRecHitCollection& hits, bool timing = true) {
    // Ids start at 1, since the calculator treats a seed id of 0 as no seed.
    for (const auto& h : in)
      hits.emplace_back(uint32_t(hits.size() + 1), h.layer, h.energy, pftest::cellAt(h.eta, h.phi), 1, h.time);
    reco::PFCluster c;
    for (std::size_t i = 0; i < in.size(); ++i)
      c.addRecHitFraction(
          reco::PFRecHitFraction(reco::PFRecHitRef(&hits, unsigned(i), edm::ProductID(1)), in[i].fraction));
    c.setSeed(1);
    // Values that the calculator would not produce here, so a time left untouched can be told from
    // one that was set.
    c.setTime(-5.f, 3.f);
    calculator(timing)->calculateAndSetPosition(c);
    return c;
  }

  // The mean of the sample that holds each position int(100 · E·f) times.
  std::array<double, 3> rowMean(const std::vector<Hit>& in, const reco::PFRecHitCollection& hits) {
    std::array<double, 3> sum{};
    long rows = 0;
    // Same double product and truncation as countsOf, but one addition per row. At least one row
    // is needed, as the division by rows has no guard.
    for (std::size_t i = 0; i < in.size(); ++i)
      for (int r = 0; r < int(100 * (double(in[i].energy) * in[i].fraction)); ++r, ++rows) {
        sum[0] += hits[i].position().x();
        sum[1] += hits[i].position().y();
        sum[2] += hits[i].position().z();
      }
    return {sum[0] / rows, sum[1] / rows, sum[2] / rows};
  }
}  // namespace

TEST(WeightedMean, Counts) {
  // 100 · 0.0199 = 1.99 is cut to 1 and 0.99 to 0: counts are truncated, not rounded. Negative
  // energies count 0.
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(0.0199), 1);
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(0.0099), 0);
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(0.5), 50);
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(-3.), 0);
  // far beyond a 32-bit count, and saturating rather than overflowing
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(1e8), int64_t(10000000000));
  // Above 2⁶² the count is clamped before the conversion to an integer, which would otherwise be
  // undefined for such a value.
  EXPECT_EQ(pfclustering::WeightedMean::countsOf(1e300), int64_t(1) << 62);
}

struct MeanCase {
  const char* name;
  std::vector<Hit> hits;
};

class SampleMean : public ::testing::TestWithParam<MeanCase> {};

// Both means use the same counts, one by multiplying and one by repeated adding, so they may
// differ by rounding only. The tolerance is relative for large coordinates and absolute near 0.
TEST_P(SampleMean, EqualsTheRowMean) {
  reco::PFRecHitCollection hits;
  const auto c = run(GetParam().hits, hits);
  const auto m = rowMean(GetParam().hits, hits);
  EXPECT_NEAR(c.position().x(), m[0], 1e-9 * (1 + std::fabs(m[0])));
  EXPECT_NEAR(c.position().y(), m[1], 1e-9 * (1 + std::fabs(m[1])));
  EXPECT_NEAR(c.position().z(), m[2], 1e-9 * (1 + std::fabs(m[2])));
}

// In "Fractions" the hits count 50, 1, 0 and 219 times, 270 rows in all: it covers a shared hit, a
// hit just under two counts and one that drops out.
INSTANTIATE_TEST_SUITE_P(Cases, SampleMean,
                         ::testing::Values(MeanCase{"TwoHits",
                                                    {{1.f, 1.0, 0, PFLayer::VEXEL, 1.8, 0.2},
                                                     {3.f, 1.0, 0, PFLayer::VEXEL, 2.0, 0.3}}},
                                           MeanCase{"Fractions",
                                                    {{1.f, 0.5, 0, PFLayer::VEXEL, 1.8, 0.2},
                                                     {0.0199f, 1.0, 0, PFLayer::VEXEL, 2.1, -0.4},
                                                     {0.0099f, 1.0, 0, PFLayer::VEXEL, 2.5, 3.0},
                                                     {7.3f, 0.3, 0, PFLayer::VEXEL, 1.9, 0.1}}},
                                           MeanCase{"ManyHits",
                                                    {{0.37f, 1.0, 0, PFLayer::VEXEL, 1.7, 0.0},
                                                     {2.11f, 0.9, 0, PFLayer::VEXEL, 1.71, 0.01},
                                                     {0.93f, 0.4, 0, PFLayer::VEXEL, 1.72, 0.02},
                                                     {5.5f, 1.0, 0, PFLayer::VEXEL, 1.73, 0.03},
                                                     {0.06f, 1.0, 0, PFLayer::VEXEL, 1.74, 0.04}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cluster3DPCACalculator, EnergyLayerTime) {
  reco::PFRecHitCollection hits;
  // the layer follows the largest raw energy (10 GeV at fraction 0.1), not the largest E·f
  const auto c = run({{10.f, 0.1, 5.f, PFLayer::VEXEL, 1.8, 0.2}, {5.f, 1.0, 7.f, PFLayer::HCAL_ENDCAP, 2.0, 0.3}},
                     hits);
  // 10 · 0.1 + 5 · 1 = 6.
  EXPECT_NEAR(c.energy(), 6.0, 1e-6);
  EXPECT_EQ(c.layer(), PFLayer::VEXEL);
  // Each hit time is lowered by 1 before averaging: 5 and 7 become 4 and 6, without weights.
  EXPECT_EQ(c.time(), 5.f);  // mean of 4 and 6
  EXPECT_EQ(c.timeError(), 0.f);
  reco::PFRecHitCollection late;
  // A time that is not above 0 is left out of the mean. With no time left, the calculator sets the
  // smallest normal double, converted to float.
  EXPECT_EQ(run({{1.f, 1.0, -1.f, PFLayer::VEXEL, 1.8, 0.2}}, late).time(), float(std::numeric_limits<double>::min()));
  reco::PFRecHitCollection untimed;
  // With timing off, the time and error set in run() must survive.
  const auto u = run({{1.f, 1.0, 9.f, PFLayer::VEXEL, 1.8, 0.2}}, untimed, false);
  EXPECT_EQ(u.time(), -5.f);
  EXPECT_EQ(u.timeError(), 3.f);
  // no counts at all: the origin
  reco::PFRecHitCollection small;
  // 100 · 0.005 is cut to 0 counts, so the only hit has no say in the position.
  EXPECT_EQ(run({{0.005f, 1.0, 0, PFLayer::VEXEL, 1.8, 0.2}}, small).position(), math::XYZPoint(0, 0, 0));
}

TEST(Cluster3DPCACalculator, InfiniteEnergyWarnsAndGivesNoRows) {
  reco::PFRecHitCollection hits;
  edm::test::LogCapture log(edm::Severity::Warning);
  // The infinite hit is added to the energy before the finiteness check skips it. The energy
  // therefore ends up infinite, while the position comes from the 200 counts of the second hit
  // alone.
  const auto c = run({{INFINITY, 1.0, 0, PFLayer::VEXEL, 1.8, 0.2}, {2.f, 1.0, 0, PFLayer::VEXEL, 2.0, 0.3}}, hits);
  EXPECT_EQ(log.count(edm::Severity::Warning, "PFClusterAlgo"), 1u);
  EXPECT_FALSE(std::isfinite(c.energy()));
  EXPECT_NEAR(c.position().z(), hits[1].position().z(), 1e-4);
}
