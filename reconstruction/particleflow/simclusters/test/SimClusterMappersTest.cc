// The truth-cluster steps inside "PFClusterProducer": one cluster per simulated cluster, seeded by
// its most energetic hit; empty clusters for simulated clusters without hits; the realistic
// step's calibration bins, cluster time and its handling of hits beyond the last layer.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/testing/ExpectThrow.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/simclusters/RealisticSimClusterMapper.h"
#include "reconstruction/particleflow/simclusters/test/TruthFixture.h"

using truthfixture::TruthFixtureProducer;
EDM_REGISTER_MODULE(TruthFixtureProducer);

namespace {
  using truthfixture::inputs;
  constexpr std::uint32_t kNoSeed = 0xFFFFFFFFu;

  SimCluster sim(int pdgId, std::vector<std::pair<std::uint32_t, float>> cells, double eta = 2.0) {
    SimCluster s(pdgId, math::XYZTLorentzVectorD(10. / std::cosh(eta), 0., 10. * std::tanh(eta), 10.), 1, {});
    for (const auto& [id, f] : cells)
      s.addRecHitAndFraction(id, f);
    return s;
  }

  std::shared_ptr<const VexelDetectorGeometry> detector() {
    static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                          VexelDetectorGeometry::kTestDescription);
    return d;
  }

  const std::string kRealistic = R"({ "algoName": "RealisticSimClusterMapper", "thresholdsByDetector": [],
      "simClusterSrc": "fixture", "invisibleFraction": 0.6, "exclusiveFraction": 0.6, "maxDistanceFilter": true,
      "maxDistance": 50.0, "maxDforTimingSquared": 10000.0, "timeOffset": 0.5, "minNHitsforTiming": 3,
      "useMCFractionsForExclEnergy": false, "calibMinEta": 1.5, "calibMaxEta": 3.0,
      "hadronCalib": [2.1, 2.2], "egammaCalib": [1.1, 1.2, 1.3] })";
}  // namespace

TEST(GenericSimClusterMapper, OneClusterPerSimulatedClusterSeededByItsMostEnergeticHit) {
  pftest::HitGrid g(0.02, 0.02);
  for (float e : {1.f, 5.f, 3.f, 0.f, 2.f, 5.f})
    g.addCell(PFLayer::VEXEL, e, int(g.hits.size()), 0);  // ids 1 to 6
  inputs() = {};
  inputs().hits = g.hits;
  inputs().sims = {sim(22, {{1, 1.f}, {2, 1.f}, {3, 0.5f}, {6, 1.f}}),  // tie with id 6: id 2 stays the seed
                   sim(211, {{3, 0.5f}, {99, 1.f}}),                    // shares id 3; id 99 has no hit
                   sim(22, {{99, 1.f}}),                                // no hit at all
                   sim(22, {{4, 1.f}, {1, 0.5f}})};                     // a zero-energy first hit
  const auto out = truthfixture::run(truthfixture::job(
      R"({ "algoName": "GenericSimClusterMapper", "thresholdsByDetector": [], "simClusterSrc": "fixture" })"));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].seed, 2u);
  EXPECT_DOUBLE_EQ(out[0].energy, 12.5);
  EXPECT_DOUBLE_EQ(out[0].correctedEnergy, 12.5);
  EXPECT_EQ(out[0].fractions, (std::vector<std::pair<unsigned, double>>{{0, 1.}, {1, 1.}, {2, 0.5}, {5, 1.}}));
  EXPECT_EQ(out[1].seed, 3u);
  EXPECT_DOUBLE_EQ(out[1].energy, 1.5);
  EXPECT_EQ(out[2].seed, kNoSeed);
  EXPECT_EQ(out[2].energy, 0.);
  EXPECT_TRUE(out[2].fractions.empty());
  EXPECT_EQ(out[3].seed, 1u);  // highest was still 0 after id 4
  EXPECT_DOUBLE_EQ(out[3].energy, 0.5);
}

TEST(RealisticSimClusterMapper, CalibrationBins) {
  auto step = InitialClusteringStepFactory::get()->create("RealisticSimClusterMapper", pftest::pset(kRealistic),
                                                          pftest::collector());
  const auto& m = dynamic_cast<const RealisticSimClusterMapper&>(*step);
  struct Case {
    int pdgId;
    float absEta, factor;
  };
  const float justBelow = std::nextafter(3.0f, 0.f);
  for (const Case& k : {Case{211, 1.5f, 2.1f}, Case{-211, 2.9f, 2.2f}, Case{2212, 2.2f, 2.1f}, Case{13, 2.0f, 1.f},
                        Case{111, 2.0f, 1.2f}, Case{22, 1.5f, 1.1f}, Case{-11, 2.5f, 1.3f}, Case{22, 3.0f, 1.3f},
                        Case{22, justBelow, 1.3f}, Case{211, 3.0f, 2.2f}, Case{22, 3.01f, 1.f}, Case{211, 1.4f, 1.f},
                        Case{130, 2.0f, 2.1f}, Case{12, 2.0f, 1.f}})
    EXPECT_FLOAT_EQ(m.calibrationFactor(k.pdgId, k.absEta), k.factor) << k.pdgId << " at " << k.absEta;
  // Float rounding takes the bin index of an |eta| just below the upper edge to the table size here
  // (9 bins over 1 to 1.92): the last bin serves.
  std::string rounded = kRealistic;
  rounded.replace(rounded.find(R"("calibMinEta": 1.5, "calibMaxEta": 3.0)"), 38,
                  R"("calibMinEta": 1.0, "calibMaxEta": 1.92)");
  rounded.replace(rounded.find("[1.1, 1.2, 1.3]"), 15, "[1, 2, 3, 4, 5, 6, 7, 8, 9]");
  auto edge = InitialClusteringStepFactory::get()->create("RealisticSimClusterMapper", pftest::pset(rounded),
                                                          pftest::collector());
  const auto& e = dynamic_cast<const RealisticSimClusterMapper&>(*edge);
  EXPECT_FLOAT_EQ(e.calibrationFactor(22, std::nextafter(1.92f, 0.f)), 9.f);
  EXPECT_FLOAT_EQ(e.calibrationFactor(22, 1.92f), 9.f);
  EXPECT_FLOAT_EQ(e.calibrationFactor(22, 1.0f), 1.f);
  // An empty table gives 1 for its particles.
  std::string noEgamma = kRealistic;
  noEgamma.replace(noEgamma.find("[1.1, 1.2, 1.3]"), 15, "[]");
  auto plain = InitialClusteringStepFactory::get()->create("RealisticSimClusterMapper", pftest::pset(noEgamma),
                                                           pftest::collector());
  EXPECT_FLOAT_EQ(dynamic_cast<const RealisticSimClusterMapper&>(*plain).calibrationFactor(22, 2.0f), 1.f);
  // A range without width cannot be binned.
  std::string flat = kRealistic;
  flat.replace(flat.find("3.0"), 3, "1.5");
  EXPECT_THROW_CATEGORY(
      InitialClusteringStepFactory::get()->create("RealisticSimClusterMapper", pftest::pset(flat), pftest::collector()),
      "BadConfiguration", "calibMaxEta");
}

TEST(RealisticSimClusterMapper, ClustersTimesAndHitsBeyondTheLastLayer) {
  const auto det = detector();
  vexel::RecHitTools tools;
  tools.setGeometry(det->caloGeometry());
  // Four neighbouring cells of EE layer 1 and a cell of a hadronic layer beyond the detector.
  std::vector<DetId> ids;
  for (const DetId& id : det->caloGeometry().getValidDetIds(DetId::VexelEE, 0))
    if (VexSiliconDetId(id).layer() == 1 && VexSiliconDetId(id).zside() > 0 && ids.size() < 4)
      ids.push_back(id);
  ASSERT_EQ(ids.size(), 4u);
  const DetId beyond = VexSiliconDetId(DetId::VexelHSi, 1, 0, 31, 0, 0, 0, 0);
  ASSERT_GT(tools.getLayerWithOffset(beyond), tools.lastLayer());
  inputs() = {};
  const float energies[] = {1.f, 3.f, 2.f, 1.f, 4.f}, times[] = {1.5f, 1.55f, 1.6f, 2.f, 1.f};
  for (unsigned k = 0; k < 5; ++k) {
    const DetId id = k < 4 ? ids[k] : beyond;
    const GlobalPoint p = tools.getPosition(id);
    inputs().hits.emplace_back(id.rawId(), PFLayer::VEXEL, energies[k], CaloCellGeometry(p), 1, times[k]);
  }
  inputs().sims = {sim(22, {{ids[0].rawId(), 1.f}, {ids[1].rawId(), 1.f}, {ids[2].rawId(), 1.f}}, 2.0),
                   sim(211, {{ids[3].rawId(), 1.f}}, 2.0), sim(22, {{12345u, 1.f}}), sim(22, {{beyond.rawId(), 1.f}})};
  std::vector<edm::LogMessage> messages;
  const auto out = truthfixture::run(truthfixture::job(kRealistic).setup([&](edm::JobRunner& r) {
    r.eventSetup().put<CaloGeometryRecord, CaloGeometry>(
        std::shared_ptr<const CaloGeometry>(det, &det->caloGeometry()));
  }),
                                     &messages);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].seed, ids[1].rawId());
  EXPECT_FLOAT_EQ(float(out[0].energy), 6.f);
  EXPECT_FLOAT_EQ(float(out[0].correctedEnergy), 6.f * 1.2f);  // photon at |eta| 2: second bin
  EXPECT_NEAR(out[0].time, 1.05f, 1e-4);                       // three times less "timeOffset"
  EXPECT_EQ(out[1].seed, ids[3].rawId());
  EXPECT_EQ(out[1].time, -99.f);                         // a single time
  EXPECT_FLOAT_EQ(float(out[1].correctedEnergy), 2.1f);  // pion at |eta| 2: first bin
  for (unsigned c : {2u, 3u}) {                          // no hit, or only a hit beyond the last layer
    EXPECT_EQ(out[c].seed, kNoSeed);
    EXPECT_EQ(out[c].energy, 0.);
    EXPECT_TRUE(out[c].fractions.empty());
  }
  unsigned warnings = 0;
  for (const auto& m : messages)
    warnings += m.category == "RealisticSimClusterMapper";
  EXPECT_EQ(warnings, 1u);
}
