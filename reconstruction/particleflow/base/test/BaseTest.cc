// The plug-in bases: gathering-threshold table, layer keys, builder summary, the hit
// time-resolution model and the fast exponential.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "reconstruction/particleflow/base/FastExp.h"
#include "reconstruction/particleflow/base/HitTimeResolutionModel.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // Makes the abstract step constructible; the empty buildClusters leaves the counters at 0, which
  // the summary test relies on.
  class StepStub : public InitialClusteringStepBase {
  public:
    using InitialClusteringStepBase::InitialClusteringStepBase;
    void buildClusters(const edm::Handle<reco::PFRecHitCollection>&, const std::vector<bool>&, const std::vector<bool>&,
                       std::vector<reco::PFCluster>&) override {}
  };
  class BuilderStub : public PFClusterBuilderBase {
  public:
    using PFClusterBuilderBase::PFClusterBuilderBase;
    void buildClusters(const std::vector<reco::PFCluster>&, const std::vector<bool>&,
                       std::vector<reco::PFCluster>&) override {}
  };

  // Constructs a step from the JSON and returns "category: message" of the exception it throws, or
  // an empty string when construction succeeds. Exceptions of other types pass through and fail
  // the test.
  std::string categoryOf(const std::string& json) {
    edm::ConsumesCollector& cc = pftest::collector();
    try {
      StepStub s(pftest::pset(json), cc);
    } catch (const vyr::Exception& e) {
      return e.category() + ": " + e.message();
    }
    return "";
  }
}  // namespace

TEST(InitialClusteringStepBase, ThresholdTable) {
  edm::ConsumesCollector& cc = pftest::collector();
  // The second ECAL_BARREL row must be ignored, and HCAL_BARREL2_RING0 is left out on purpose so
  // that the two rings can be told apart.
  StepStub s(pftest::pset(R"({"algoName": "X", "thresholdsByDetector": [
      {"detector": "ECAL_BARREL", "gatheringThreshold": 0.08, "gatheringThresholdPt": 0.5},
      {"detector": "ECAL_BARREL", "gatheringThreshold": 9.0, "gatheringThresholdPt": 9.0},
      {"detector": "HCAL_BARREL1", "depths": [1, 2], "gatheringThreshold": [0.8, 0.9], "gatheringThresholdPt": [0, 0]},
      {"detector": "HCAL_BARREL2_RING1", "gatheringThreshold": 2.0, "gatheringThresholdPt": 0}]})"),
             cc);
  struct Case {
    PFLayer::Layer layer;
    int depth;
    double eta, e, pt2;
  };
  // At η 0.2 the second barrel layer has key 2, whose slot 17 is empty, giving (0, 0); at η 0.3401
  // the key is 200, whose slot 35 holds the 2.0 GeV entry. HF_EM has a valid key but no entry, so
  // it also gives (0, 0).
  const Case cases[] = {
      {PFLayer::ECAL_BARREL, 1, 0.1, 0.08, 0.25},  // first entry kept, pt squared
      {PFLayer::HCAL_BARREL1, 2, 0.1, 0.9, 0},    {PFLayer::HCAL_BARREL1, 3, 0.1, 0, 0},  // unlisted depth
      {PFLayer::HCAL_BARREL2, 4, 0.2, 0, 0},                                              // ring 0 has no entry
      {PFLayer::HCAL_BARREL2, 4, 0.3401, 2.0, 0}, {PFLayer::HF_EM, 1, 3.5, 0, 0}};
  for (const auto& k : cases) {
    const reco::PFRecHit hit(1, k.layer, 1.f, pftest::cellAt(k.eta, 0.), k.depth);
    const auto [e, pt2] = s.gatheringThresholds(hit);
    EXPECT_DOUBLE_EQ(e, k.e) << PFLayer::name(k.layer) << " depth " << k.depth << " eta " << k.eta;
    EXPECT_DOUBLE_EQ(pt2, k.pt2);
  }
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(), "InitialClusteringStep with algo \"X\" located 0 seeds and built 0 clusters from those seeds. ");
}

// The first case has two depths but one energy threshold. In the second, the thresholds read
// correctly but the name table knows this layer only by its two ring names. An empty list is valid
// and leaves every hit with thresholds of 0.
TEST(InitialClusteringStepBase, ConfigurationErrors) {
  EXPECT_EQ(categoryOf(R"({"algoName": "X", "thresholdsByDetector": [{"detector": "HCAL_BARREL1", "depths": [1, 2],
                           "gatheringThreshold": [0.8], "gatheringThresholdPt": [0, 0]}]})"),
            "InvalidGatheringThreshold: gatheringThresholds mismatch with the numbers of depths");
  EXPECT_EQ(categoryOf(R"({"algoName": "X", "thresholdsByDetector": [{"detector": "HCAL_BARREL2",
                           "gatheringThreshold": 1, "gatheringThresholdPt": 0}]})"),
            "InvalidDetectorLayer: Detector layer : HCAL_BARREL2 is not in the list of recognized detector layers!");
  EXPECT_EQ(categoryOf(R"({"algoName": "X", "thresholdsByDetector": []})"), "");
}

TEST(LayerKey, OuterRingAtTheFloatEdge) {
  // 0.34f is 0.3400000035762787 (beyond 0.34); the float just below is 0.3399999737739563.
  const float below = std::nextafter(0.34f, 0.f);
  EXPECT_EQ(double(below), 0.3399999737739563);
  struct Case {
    float absEta;
    int key;
  };
  // The two floats on either side of 0.34 must get different keys, and −0.5 shows that the sign of
  // η does not matter.
  for (const auto& k : {Case{below, 2}, Case{0.34f, 200}, Case{-0.5f, 200}, Case{0.2f, 2}}) {
    reco::PFRecHit hit(1, PFLayer::HCAL_BARREL2, 1.f, pftest::cellAt(k.absEta, 0.3, 400.), 4);
    // The cell's η is its own float, set from the position; re-place it to the exact value.
    const double r = 400.;
    hit = reco::PFRecHit(1, PFLayer::HCAL_BARREL2, 1.f,
                         CaloCellGeometry(GlobalPoint(float(r), 0.f, float(r * std::sinh(double(k.absEta))))), 4);
    // The key depends on the cell's own float η, and a shift to the neighbouring float could move
    // the hit across 0.34, so the expected key would mean nothing. GTEST_SKIP leaves the whole
    // test, including the remaining cases.
    if (hit.caloCell().etaPos() != k.absEta)
      GTEST_SKIP() << "the position does not give the exact float eta";
    EXPECT_EQ(pfclustering::layerKey(hit), k.key) << k.absEta;
    // A different ring key replaces only the outer-ring result; the inner hit keeps its layer code
    // 2.
    EXPECT_EQ(pfclustering::layerKey(hit, 19), k.key == 200 ? 19 : 2);
  }
}

TEST(PFClusterBuilderBase, SummaryPrintsNoneWithoutPositionCalculator) {
  edm::ConsumesCollector& cc = pftest::collector();
  // There is no "positionCalc" here, so the builder holds a null calculator and the stream
  // operator must not dereference it.
  BuilderStub b(pftest::pset(R"({"algoName": "B", "minFractionToKeep": 1e-7})"), cc);
  std::ostringstream os;
  os << b;
  EXPECT_EQ(os.str(),
            "PFClusterBuilder with algo \"B\" located 0 seeds and built 0 PFClusters from those seeds using position "
            "calculation: none.\n");
}

TEST(HitTimeResolutionModel, Bands) {
  // The two models differ only in corrTermLowE, which selects between the two low-energy formulas.
  const HitTimeResolutionModel m(pftest::pset(R"({"noiseTerm": 2.0, "constantTerm": 0.5, "noiseTermLowE": 3.0,
      "corrTermLowE": 0.2, "constantTermLowE": 0.4, "threshLowE": 1.0, "threshHighE": 10.0})"));
  const HitTimeResolutionModel noCorr(pftest::pset(R"({"noiseTerm": 2.0, "constantTerm": 0.5, "noiseTermLowE": 3.0,
      "corrTermLowE": 0.0, "constantTermLowE": 0.4, "threshLowE": 1.0, "threshHighE": 10.0})"));
  struct Case {
    const HitTimeResolutionModel* model;
    double e, expected;
  };
  // The largest double below threshLowE still belongs to the low band, while 1.0 itself belongs to
  // the middle one. The result drops from about 10.24 (3.2 squared), or 9.16 without the
  // correlation term, to 4.25.
  const double lowE = std::nextafter(1.0, 0.);
  // The energy 10.0 already takes the precomputed value, so 100.0 gives the same 0.29. At 1e-4 the
  // correlation term alone is 2e7, and its square is cut to 10000.
  const Case cases[] = {{&m, 0., 10000.},
                        {&m, -1., 10000.},
                        {&m, lowE, std::pow(3.0 / lowE + 0.2 / (lowE * lowE), 2)},
                        {&noCorr, lowE, std::pow(3.0 / lowE, 2) + 0.16},
                        {&m, 1.0, 4.0 + 0.25},
                        {&m, 10.0, 0.04 + 0.25},
                        {&m, 100.0, 0.04 + 0.25},
                        {&m, 1e-4, 10000.}};
  for (const auto& k : cases)
    EXPECT_DOUBLE_EQ(k.model->squaredResolution(k.e), k.expected) << k.e;
}

TEST(FastExp, BitForBit) {
  // Reference bit patterns from an emulation of the single-precision steps in double precision
  // (each product and sum rounded to single precision), and the edges.
  struct Case {
    float x;
    uint32_t bits;
  };
  // For x = 1 the reduction gives n = 1 and r ≈ 0.30685, and 2 · exp(r) is e. For x = −1, t ≈
  // −0.94 truncates to 0 and the sign step makes n = −1. For x = −87.5, n = −126 gives the
  // smallest normal scale, and the product, about 0.849 of it, is subnormal.
  const Case cases[] = {{0.f, 0x3f800000u},    {1.f, 0x402df854u},   {-1.f, 0x3ebc5ab2u},
                        {-0.5f, 0x3f1b4598u},  {10.f, 0x46ac14eeu},  {-50.f, 0x1b692bebu},
                        {-87.5f, 0x006cb2bcu}, {-3.3f, 0x3d1712ceu}, {42.25f, 0x5df7f171u}};
  for (const auto& k : cases)
    EXPECT_EQ(std::bit_cast<uint32_t>(pfclustering::fastExpf(k.x)), k.bits) << k.x;
  // These inputs lie around the two cut-offs. At 88 the exponent n is 127, the largest a finite
  // float can have, so the result is still finite.
  EXPECT_TRUE(std::isinf(pfclustering::fastExpf(88.7229f)));
  EXPECT_TRUE(std::isfinite(pfclustering::fastExpf(88.f)));
  EXPECT_EQ(pfclustering::fastExpf(-88.0001f), 0.f);
  // Within two units in the last place of the correctly rounded value over a sweep.
  for (float x = -80.f; x < 80.f; x += 0.37f) {
    // Evaluated in double precision and rounded to float once at the end. The sweep stays within
    // ±80, where the results are normal floats, far from overflow and underflow.
    const float ref = float(std::exp(double(x)));
    const float got = pfclustering::fastExpf(x);
    // Neighbouring positive floats have consecutive bit patterns, so the difference of the
    // patterns counts units in the last place.
    EXPECT_LE(std::abs(int64_t(std::bit_cast<int32_t>(got)) - std::bit_cast<int32_t>(ref)), 2) << x;
  }
}
