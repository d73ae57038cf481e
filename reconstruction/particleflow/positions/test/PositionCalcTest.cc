// The log-weighted position calculator: weights, neighbour selection, time, layer, and errors.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // Seventeen significant digits let a double survive the trip through JSON text, so a limit such
  // as 0.1 is parsed back to the same value. std::to_string would keep six decimals and turn 1e-9
  // into 0.
  std::string num(double x) {
    std::ostringstream os;
    os.precision(17);
    os << x;
    return os.str();
  }

  // Serves as both the barrel and the endcap model in TimeWithBothModels. The hit of energy 5
  // there lies between threshLowE and threshHighE, and the expected variance is built from
  // noiseTerm and constantTerm: (2/5)² + 0.5² = 0.41.
  const char* kModel = R"({"noiseTerm": 2.0, "constantTerm": 0.5, "noiseTermLowE": 3.0, "corrTermLowE": 0.0,
                           "constantTermLowE": 0.4, "threshLowE": 1.0, "threshHighE": 10.0})";

  // Pass -1 to use the cluster's hits without a neighbourhood cut, or 5 or 9 to restrict them to
  // cells around the seed. A comma is written before extra, so extra must hold at least one JSON
  // member. With the default denominator of 1, a hit's weight is ln(E·f).
  std::unique_ptr<PFCPositionCalculatorBase> calc(int nCrystals,
                                                  const std::string& extra = R"("logWeightDenominator": 1.0)",
                                                  double minFraction = 1e-9, double minNorm = 1e-9) {
    edm::ConsumesCollector& cc = pftest::collector();
    return PFCPositionCalculatorFactory::get()->create(
        "Basic2DGenericPFlowPositionCalc",
        pftest::pset(R"({"algoName": "Basic2DGenericPFlowPositionCalc", "minFractionInCalc": )" + num(minFraction) +
                     R"(, "posCalcNCrystals": )" + std::to_string(nCrystals) + R"(, "minAllowedNormalization": )" +
                     num(minNorm) + ", " + extra + "}"),
        cc);
  }

  // Entry i of fractions belongs to hits[i], and a negative entry keeps that hit out of the
  // cluster. The seed is set on its own, so it can name a hit that was left out, which the
  // foreign-seed case needs. The references are built from the address of hits, so that collection
  // has to outlive the cluster.
  reco::PFCluster cluster(const reco::PFRecHitCollection& hits, std::vector<double> fractions, unsigned seed = 0) {
    reco::PFCluster c;
    for (unsigned i = 0; i < fractions.size(); ++i)
      if (fractions[i] >= 0)
        c.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(&hits, i), fractions[i]));
    c.setSeed(hits[seed].detId());
    return c;
  }
}  // namespace

TEST(Basic2DGenericPFlowPositionCalc, LogWeightedBarycentre) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5, 1, 1.f);
  g.addCell(PFLayer::ECAL_BARREL, std::exp(1.f), 6, 5, 1, 3.f);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 5, 6, 1, 5.f);  // E·f = 1: weight 0
  g.link();
  auto c = cluster(g.hits, {1., 1., 1.});
  calc(-1)->calculateAndSetPosition(c);
  // The weights are ln 10 ≈ 2.303 and ln e = 1. The third hit has ln 1 = 0 and drops out of the
  // position, but it still counts in the energy and the time below.
  const double w0 = std::log(10.f), w1 = 1.0;
  const auto& p0 = g.hits[0].position();
  const auto& p1 = g.hits[1].position();
  EXPECT_NEAR(c.x(), (w0 * p0.x() + w1 * p1.x()) / (w0 + w1), 1e-4);
  EXPECT_NEAR(c.z(), (w0 * p0.z() + w1 * p1.z()) / (w0 + w1), 1e-4);
  EXPECT_NEAR(c.energy(), 10. + std::exp(1.) + 1., 1e-5);
  EXPECT_EQ(c.layer(), PFLayer::ECAL_BARREL);
  // No time models: E²-weighted time, error 0.
  const double e1 = std::exp(1.);
  // Traced: (100 + 22.17 + 5) / (100 + 7.39 + 1) ≈ 1.173, close to the time of the strongest hit
  // because the weights grow with the square of the energy.
  EXPECT_NEAR(c.time(), (100. * 1 + e1 * e1 * 3 + 1 * 5) / (100. + e1 * e1 + 1), 1e-5);
  EXPECT_EQ(c.timeError(), 0.f);
  EXPECT_NEAR(c.positionREP().eta(), c.position().Eta(), 1e-12);
  EXPECT_DOUBLE_EQ(c.depth(), 1.0);
}

TEST(Basic2DGenericPFlowPositionCalc, WeakClusterGetsZeroPosition) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 5, 5, 1, 2.f);
  g.addCell(PFLayer::ECAL_BARREL, 0.5f, 6, 5);
  // ln 1 = 0 and ln 0.5 is negative, so no hit brings a positive weight and the sum cannot reach
  // the minimum normalization of 1e-9.
  auto c = cluster(g.hits, {1., 1.});
  // A depth set beforehand shows which fields the weak path touches: the position becomes zero and
  // the energy is still summed to 1.5, while the depth of 7 stays.
  c.setDepth(7.);
  // The capture has to exist before the calculation, because the error is logged during that call.
  edm::test::LogCapture capture;
  calc(-1)->calculateAndSetPosition(c);
  const auto messages = capture.messages();
  EXPECT_EQ(c.x(), 0.);
  EXPECT_EQ(c.positionREP().eta(), 0.);
  EXPECT_EQ(c.depth(), 7.);
  EXPECT_FLOAT_EQ(c.energy(), 1.5f);
  ASSERT_EQ(capture.count(edm::Severity::Error, "WeirdClusterNormalization"), 1u);
  EXPECT_EQ(messages.back().text, "PFCluster too far from seeding cell: set position to (0,0,0).");
}

TEST(Basic2DGenericPFlowPositionCalc, NoWeightAtAllWithZeroMinimumGivesZeroPositionNotNaN) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 5, 5);
  auto c = cluster(g.hits, {1.});
  edm::test::LogCapture capture;
  // With a minimum of 0 the weight sum, ln 1 = 0, is exactly equal to the limit. A test that
  // rejected only sums below the limit would go on to divide 0 by 0, so equality must count as too
  // weak as well.
  calc(-1, R"("logWeightDenominator": 1.0)", 0., 0.)->calculateAndSetPosition(c);
  EXPECT_EQ(c.x(), 0.);
  EXPECT_EQ(c.z(), 0.);
  EXPECT_EQ(capture.count(edm::Severity::Error, "WeirdClusterNormalization"), 1u);
}

TEST(Basic2DGenericPFlowPositionCalc, FractionAtTheMinimumIsWeighted) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 100.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 100.f, 6, 5);
  // Fractions are compared at float precision: 0.1 rounds to 0.1f and passes, while the next float
  // below it fails. When it passes, the second hit weighs ln 10 against ln 100 for the first,
  // which moves the position a third of the way towards it.
  for (double f : {0.1, double(std::nextafter(0.1f, 0.f))}) {
    auto c = cluster(g.hits, {1., f});
    calc(-1, R"("logWeightDenominator": 1.0)", 0.1)->calculateAndSetPosition(c);
    const bool weighted = float(f) >= 0.1f;
    EXPECT_EQ(std::fabs(c.z() - g.hits[0].position().z()) > 1e-3, weighted) << f;
    // The minimum fraction limits only the position weights. The energy includes the second hit on
    // both sides of the limit.
    EXPECT_NEAR(c.energy(), 100. + 100. * float(f), 1e-3);
  }
}

TEST(Basic2DGenericPFlowPositionCalc, DenominatorsByDetectorAndDepth) {
  const std::string byDetector = R"("logWeightDenominatorByDetector": [
      {"detector": "HCAL_BARREL1", "depths": [1, 2], "logWeightDenominator": [0.5, 0.5]},
      {"detector": "ECAL_BARREL"}])";
  struct Case {
    PFLayer::Layer layer;
    int depth;
    bool weighted;
  };
  // The second hit moves the position only if its layer and depth have a denominator. Depth 3 is
  // not listed, HCAL_ENDCAP has no entry, and the ECAL_BARREL entry lists no depths, so these
  // three cases leave it out.
  for (const auto& k : {Case{PFLayer::HCAL_BARREL1, 1, true}, Case{PFLayer::HCAL_BARREL1, 3, false},
                        Case{PFLayer::HCAL_ENDCAP, 1, false}, Case{PFLayer::ECAL_BARREL, 1, false}}) {
    // The first hit has a denominator in each case and weighs ln(10 / 0.5) = ln 20. The
    // normalization therefore stays positive, and an unweighted second hit leaves the position
    // exactly on the first one rather than at zero.
    reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::HCAL_BARREL1, 10.f, pftest::cellAt(0.1, 0.), 1),
                                  reco::PFRecHit(2, k.layer, 10.f, pftest::cellAt(0.3, 0.), k.depth)};
    auto c = cluster(hits, {1., 1.});
    calc(-1, byDetector)->calculateAndSetPosition(c);
    EXPECT_EQ(std::fabs(c.z() - hits[0].position().z()) > 1e-3, k.weighted) << PFLayer::name(k.layer) << k.depth;
  }
  edm::ConsumesCollector& cc = pftest::collector();
  // One entry lacks its detector, the other gives two depths but one denominator. Both must be
  // refused when the calculator is created, before it sees a cluster.
  for (const char* bad :
       {R"([{"depths": [1]}])", R"([{"detector": "HCAL_ENDCAP", "depths": [1, 2], "logWeightDenominator": [1]}])"})
    EXPECT_THROW(PFCPositionCalculatorFactory::get()->create(
                     "Basic2DGenericPFlowPositionCalc",
                     pftest::pset(std::string(R"({"algoName": "B", "minFractionInCalc": 0, "posCalcNCrystals": -1,
                         "minAllowedNormalization": 0, "logWeightDenominatorByDetector": )") +
                                  bad + "}"),
                     cc),
                 vyr::Exception);
  EXPECT_THROW(calc(7), edm::Exception);
}

TEST(Basic2DGenericPFlowPositionCalc, SeedNeighbourhoodOfFiveOrNine) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5);  // seed
  g.addCell(PFLayer::ECAL_BARREL, 5.f, 6, 6);   // corner
  g.addCell(PFLayer::ECAL_BARREL, 5.f, 5, 6);   // 4-neighbour, left out of the cluster
  g.addCell(PFLayer::ECAL_BARREL, 5.f, 9, 9);   // far, in the cluster
  // The neighbourhood selection depends on the links between cells, so they must be in place
  // before the clusters are calculated.
  g.link();
  // With five cells only the seed counts: the corner is not a 4-neighbour, the real 4-neighbour is
  // not in the cluster, and the far hit is out of reach. The result is the seed's own position.
  auto five = cluster(g.hits, {1., 1., -1., 1.});
  calc(5)->calculateAndSetPosition(five);
  EXPECT_NEAR(five.z(), g.hits[0].position().z(), 1e-4);
  EXPECT_NEAR(five.y(), g.hits[0].position().y(), 1e-4);
  auto nine = cluster(g.hits, {1., 1., -1., 1.});
  calc(9)->calculateAndSetPosition(nine);
  // With nine cells the corner joins with weight ln 5 ≈ 1.609 against ln 10 ≈ 2.303 for the seed.
  // The far hit stays out although it belongs to the cluster.
  const double w0 = std::log(10.f), w1 = std::log(5.f);
  EXPECT_NEAR(nine.z(), (w0 * g.hits[0].position().z() + w1 * g.hits[1].position().z()) / (w0 + w1), 1e-4);
}

TEST(Basic2DGenericPFlowPositionCalc, TimeWithBothModels) {
  reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::ECAL_BARREL, 5.f, pftest::cellAt(0.1, 0.), 1, 1.f),
                                reco::PFRecHit(2, PFLayer::ECAL_ENDCAP, 0.f, pftest::cellAt(0.2, 0.), 1, 9.f)};
  auto c = cluster(hits, {1., 1.});
  calc(-1, std::string(R"("logWeightDenominator": 1.0, "timeResolutionCalcBarrel": )") + kModel +
               R"(, "timeResolutionCalcEndcap": )" + kModel)
      ->calculateAndSetPosition(c);
  // w0 is about 2.439, so the time is about 1.0003 and the error about 0.640. A hit without energy
  // would otherwise put a zero in the denominator of the noise term.
  const double w0 = 1. / (0.16 + 0.25), w1 = 1e-4;  // (2/5)² + 0.5², and the cap for E = 0
  EXPECT_NEAR(c.time(), (w0 * 1. + w1 * 9.) / (w0 + w1), 1e-5);
  EXPECT_NEAR(c.timeError(), std::sqrt(1. / (w0 + w1)), 1e-6);
}

TEST(Basic2DGenericPFlowPositionCalc, LayerOfTheFirstLargestShareAndSeedErrors) {
  reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::HCAL_BARREL1, 2.f, pftest::cellAt(0.1, 0.), 1),
                                reco::PFRecHit(2, PFLayer::HCAL_BARREL1, 4.f, pftest::cellAt(0.2, 0.), 2),
                                reco::PFRecHit(3, PFLayer::HCAL_ENDCAP, 4.f, pftest::cellAt(0.3, 0.), 1)};
  auto c = cluster(hits, {1., 1., 1.});
  calc(-1)->calculateAndSetPosition(c);
  // Hits 1 and 2 tie at energy 4. The endcap hit comes later in the list and must not take the
  // layer from the barrel.
  EXPECT_EQ(c.layer(), PFLayer::HCAL_BARREL1);
  // As ln 4 = 2 ln 2, the expected depth reduces to (1 + 4 + 2) / (1 + 4) = 1.4.
  EXPECT_NEAR(c.depth(),
              (std::log(2.f) * 1 + std::log(4.f) * 2 + std::log(4.f) * 1) / (std::log(2.f) + 2 * std::log(4.f)), 1e-5);

  auto noSeed = cluster(hits, {1., 1.});
  noSeed.setSeed(DetId());
  EXPECT_THROW(calc(-1)->calculateAndSetPosition(noSeed), vyr::Exception);
  auto foreign = cluster(hits, {-1., 1., 1.}, 0);  // seed hit 0 is not in the cluster
  // A try block is used instead of EXPECT_THROW because the category is checked too. FAIL covers
  // the case where nothing is thrown.
  try {
    calc(-1)->calculateAndSetPosition(foreign);
    FAIL();
  } catch (const vyr::Exception& e) {
    EXPECT_EQ(e.category(), "Basic2DGenerticPFlowPositionCalc");
  }
  EXPECT_FLOAT_EQ(foreign.energy(), 8.f);  // written before the error
}
