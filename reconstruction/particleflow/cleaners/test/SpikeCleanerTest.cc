// Spike and double-spike cleaner: isolated hits far from and near a module crack, the |η| limit,
// double spikes, the mask seen during the pass, the other fibre depth of forward hits, and the
// configuration rules.

#include <gtest/gtest.h>

#include <string>

#include "platform/dataformats/HcalDetId.h"
#include "platform/testing/ExpectThrow.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/cleaners/SpikeAndDoubleSpikeCleaner.h"

namespace {
  std::string layer(const char* det, double thresh, double a, double b, double s6s2, double eMod, double fMod,
                    double dThresh) {
    return std::string(R"({"detector": ")") + det + R"(", "singleSpikeThresh": )" + std::to_string(thresh) +
           R"(, "minS4S1_a": )" + std::to_string(a) + R"(, "minS4S1_b": )" + std::to_string(b) +
           R"(, "doubleSpikeS6S2": )" + std::to_string(s6s2) + R"(, "energyThresholdModifier": )" +
           std::to_string(eMod) + R"(, "fractionThresholdModifier": )" + std::to_string(fMod) +
           R"(, "doubleSpikeThresh": )" + std::to_string(dThresh) + "}";
  }

  std::unique_ptr<RecHitTopologicalCleanerBase> cleaner(const std::string& layers) {
    return RecHitTopologicalCleanerFactory::get()->create(
        "SpikeAndDoubleSpikeCleaner",
        pftest::pset(R"({"algoName": "SpikeAndDoubleSpikeCleaner", "cleaningByDetector": [)" + layers + "]}"),
        pftest::collector());
  }

  std::vector<bool> run(RecHitTopologicalCleanerBase& c, const reco::PFRecHitCollection& hits,
                        std::vector<bool> mask = {}) {
    if (mask.empty())
      mask.assign(hits.size(), true);
    c.clean(pftest::handle(hits), mask);
    return mask;
  }

  const std::string kDefault = layer("ECAL_BARREL", 4.0, 0.0, 0.04, 0.04, 2.0, 1.0, 8.0) + "," +
                               layer("ECAL_ENDCAP", 4.0, 0.0, 0.04, 0.04, 1.0, 1.0, 8.0) + "," +
                               layer("HF_EM", 4.0, 0.0, 0.04, 0.04, 1.0, 1.0, 8.0) + "," +
                               layer("HF_HAD", 4.0, 0.0, 0.04, 0.04, 1.0, 1.0, 8.0);
  constexpr double kFarPhi = 2.97025 - 0.17453;  // half-way between two φ cracks
}  // namespace

struct IsolatedCase {
  const char* name;
  PFLayer::Layer layer;
  float energy;
  double eta, phi;
  bool kept;
};

class SpikeIsolated : public ::testing::TestWithParam<IsolatedCase> {};

TEST_P(SpikeIsolated, LoneHit) {
  const auto& k = GetParam();
  reco::PFRecHitCollection hits{reco::PFRecHit(1, k.layer, k.energy, pftest::cellAt(k.eta, k.phi))};
  EXPECT_EQ(run(*cleaner(kDefault), hits)[0], k.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpikeIsolated,
    ::testing::Values(IsolatedCase{"FarFromCracks", PFLayer::ECAL_BARREL, 5.f, 0.2, kFarPhi, false},
                      IsolatedCase{"BelowThreshold", PFLayer::ECAL_BARREL, 3.9f, 0.2, kFarPhi, true},
                      // within one crystal width of the η crack at 0: removed only above 2 × 4 GeV
                      IsolatedCase{"NearEtaCrackLow", PFLayer::ECAL_BARREL, 5.f, 0.005, kFarPhi, true},
                      IsolatedCase{"NearEtaCrackHigh", PFLayer::ECAL_BARREL, 9.f, 0.005, kFarPhi, false},
                      // near a φ crack: only the barrel counts φ cracks
                      IsolatedCase{"NearPhiCrackBarrel", PFLayer::ECAL_BARREL, 5.f, 0.2, 2.97025, true},
                      IsolatedCase{"NearPhiCrackEndcap", PFLayer::ECAL_ENDCAP, 5.f, 2.0, 2.97025, false},
                      IsolatedCase{"EtaFiveNeverRemoved", PFLayer::ECAL_ENDCAP, 50.f, 5.0, kFarPhi, true},
                      IsolatedCase{"BeyondEta285NeedsEnergy", PFLayer::ECAL_ENDCAP, 5.f, 2.9, kFarPhi, false},
                      // no thresholds for this layer: the hit is left as it is
                      IsolatedCase{"LayerWithoutEntry", PFLayer::HCAL_ENDCAP, 50.f, 2.0, kFarPhi, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpikeAndDoubleSpikeCleaner, CrackDistances) {
  EXPECT_NEAR(dCrack(kFarPhi, 0.2).first, 0.17453 * 57.14285714285714, 1e-9);
  EXPECT_NEAR(dCrack(kFarPhi, 0.2).second, 0.2 * 57.14285714285714, 1e-9);
  EXPECT_DOUBLE_EQ(dCrack(3.5, 0.2).first, 0.);  // beyond π
  EXPECT_NEAR(dCrack(2.97025, 0.444747).second, 0., 1e-12);
  EXPECT_NEAR(dCrack(2.97025 - 0.00638, -0.3).first, 0., 1e-9);  // negative side shifted in φ
}

TEST(SpikeAndDoubleSpikeCleaner, DoubleSpikeMasksBoth) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.add(PFLayer::ECAL_BARREL, 10.f, 0.2, kFarPhi);
  g.add(PFLayer::ECAL_BARREL, 9.f, 0.2 + 0.0174, kFarPhi);
  g.link();
  // the single-spike ratio 0.9 is too large; the pair holds all the energy of its surroundings
  EXPECT_EQ(run(*cleaner(kDefault), g.hits), (std::vector<bool>{false, false}));
  // a third neighbour with the same energy as the pair's sum breaks the pattern
  g.add(PFLayer::ECAL_BARREL, 19.f, 0.2 - 0.0174, kFarPhi);
  g.link();
  EXPECT_EQ(run(*cleaner(kDefault), g.hits), (std::vector<bool>{true, true, true}));
}

TEST(SpikeAndDoubleSpikeCleaner, MaskedNeighbourNoLongerCounts) {
  // The 20 GeV spike goes first; its 0.5 GeV neighbour then has no surrounding energy left.
  const std::string low = layer("ECAL_BARREL", 0.4, 0.0, 0.04, 0.04, 2.0, 1.0, 100.0);
  pftest::HitGrid g(0.0174, 0.0174);
  g.add(PFLayer::ECAL_BARREL, 0.5f, 0.2, kFarPhi);
  g.add(PFLayer::ECAL_BARREL, 20.f, 0.2 + 0.0174, kFarPhi);
  g.link();
  EXPECT_EQ(run(*cleaner(low), g.hits), (std::vector<bool>{false, false}));
  // masked before the pass: the small hit is alone from the start and removed, the spike is
  // left as it was
  EXPECT_EQ(run(*cleaner(low), g.hits, {true, false}), (std::vector<bool>{false, false}));
}

TEST(SpikeAndDoubleSpikeCleaner, ForwardOtherDepthCountsEvenMasked) {
  const double eta = 3.5, phi = kFarPhi;
  auto hf = [&](int depth, float e) {
    return reco::PFRecHit(HcalDetId(HcalForward, 35, 3, depth).rawId(), depth == 1 ? PFLayer::HF_EM : PFLayer::HF_HAD,
                          e, pftest::cellAt(eta, phi, 1115.), depth);
  };
  const auto c = cleaner(kDefault);
  reco::PFRecHitCollection alone{hf(1, 10.f)};
  EXPECT_FALSE(run(*c, alone)[0]);
  reco::PFRecHitCollection pair{hf(1, 10.f), hf(2, 3.f)};
  // the hadronic fibre is masked by an earlier cleaner but still counts for the other depth
  EXPECT_TRUE(run(*c, pair, {true, false})[0]);
  // a cell two φ steps away counts too; three steps do not
  reco::PFRecHitCollection step2{hf(1, 10.f), reco::PFRecHit(HcalDetId(HcalForward, 35, 5, 2).rawId(), PFLayer::HF_HAD,
                                                             3.f, pftest::cellAt(eta, phi, 1115.), 2)};
  EXPECT_TRUE(run(*c, step2, {true, false})[0]);
  reco::PFRecHitCollection step3{hf(1, 10.f), reco::PFRecHit(HcalDetId(HcalForward, 35, 6, 2).rawId(), PFLayer::HF_HAD,
                                                             3.f, pftest::cellAt(eta, phi, 1115.), 2)};
  EXPECT_FALSE(run(*c, step3, {true, false})[0]);
}

TEST(SpikeAndDoubleSpikeCleaner, Configuration) {
  EXPECT_THROW_CATEGORY(cleaner(layer("VEXEL", 1, 0, 0, 0, 1, 1, 1)), "InvalidDetectorLayer",
                        "Detector layer : VEXEL is not in the list of recognized detector layers!");
  // the first set of a layer configured twice wins: here the lone hit stays below threshold
  const auto twice = cleaner(layer("ECAL_BARREL", 6.0, 0.0, 0.04, 0.04, 2.0, 1.0, 8.0) + "," + kDefault);
  reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::ECAL_BARREL, 5.f, pftest::cellAt(0.2, kFarPhi))};
  EXPECT_TRUE(run(*twice, hits)[0]);
  reco::PFRecHitCollection none;
  EXPECT_TRUE(run(*twice, none).empty());
}
