// Depth-corrected electromagnetic positions on a small hand-made crystal geometry: the
// preshower window and sides, the shower-maximum depth of a one-hit cluster, the fallback to
// linear weights, the normalisation check, and the refused hits and clusters.

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>

#include "platform/dataformats/EBDetId.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/TruncatedPyramid.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // In-memory section keyed by raw id. An id that was not added yields a default-constructed cell,
  // which the calculator must see as invalid; the tests of left-out hits depend on this.
  class Section : public CaloSubdetectorGeometry {
  public:
    // A repeated id keeps its first cell, as emplace does not overwrite, but is listed twice in
    // ids_. The tests use distinct ids.
    void add(uint32_t id, const CaloCellGeometry& cell) {
      cells_.emplace(id, cell);
      ids_.emplace_back(id);
    }
    // Ignores both arguments, since a Section holds one subdetector only.
    const std::vector<DetId>& getValidDetIds(DetId::Detector, int) const override { return ids_; }
    GlobalPoint getPosition(const DetId& id) const override { return getGeometry(id).getPosition(); }
    bool present(const DetId& id) const override { return cells_.count(id.rawId()) > 0; }
    CaloCellGeometry getGeometry(const DetId& id) const override {
      const auto it = cells_.find(id.rawId());
      return it == cells_.end() ? CaloCellGeometry() : it->second;
    }

  private:
    std::unordered_map<uint32_t, CaloCellGeometry> cells_;
    std::vector<DetId> ids_;
  };

  // A crystal whose front face is at η on a plane |z| = 317 (endcap) or a cylinder ρ = 129
  // (barrel), 22 cm long, its axis tilted away from the origin's line so that the depth is
  // taken along the crystal and not along the line of sight.
  TruncatedPyramid crystal(double eta, double phi, bool endcap) {
    // Uses sinh η = z / ρ. At η = 2 the endcap face lies at ρ = 317 / 3.63 ≈ 87.4; at η = 0.4 the
    // barrel face lies at z = 129 · 0.411 ≈ 53.
    const double rho = endcap ? 317. / std::sinh(std::fabs(eta)) : 129.;
    const double z = endcap ? std::copysign(317., eta) : 129. * std::sinh(eta);
    GlobalPoint front(float(rho * std::cos(phi)), float(rho * std::sin(phi)), float(z));
    // nudge z until the single-precision η is the wanted one (bound cases)
    for (int i = 0; i < 1000 && front.eta() != float(eta); ++i) {
      // |η| grows with |z| at fixed ρ. The step therefore goes up when a positive z must grow or a
      // negative z must shrink, and down otherwise, one representable float at a time.
      const bool grow = std::fabs(front.eta()) < std::fabs(float(eta));
      front = GlobalPoint(front.x(), front.y(), std::nextafter(front.z(), (grow == (z > 0)) ? 1e9f : -1e9f));
    }
    const GlobalVector axis = (front - GlobalPoint(0.f, 0.f, 0.f)) * (22.f / front.mag());
    return TruncatedPyramid(front, front + axis + GlobalVector(0.f, 0.5f, 0.f));
  }

  // Geometry, hits and event setup of one test. Add hits and preshower sides first, then call
  // finish, then hand the setup to update. The geometry points at the member sections and clusters
  // refer to the member hits, so the object must stay in place and outlive both.
  struct Crystals {
    Section eb, ee, es;
    reco::PFRecHitCollection hits;
    edm::EventSetupImpl impl;

    // Returns the index that cluster() expects. Any layer but ECAL_BARREL goes into the endcap
    // section, hadronic hits included. With inGeometry false the hit exists but its section does
    // not know the id.
    unsigned hit(uint32_t id, PFLayer::Layer layer, float e, const CaloCellGeometry& cell, bool inGeometry = true) {
      if (inGeometry)
        (layer == PFLayer::ECAL_BARREL ? eb : ee).add(id, cell);
      hits.emplace_back(id, layer, e, cell, 1, 0.f);
      return unsigned(hits.size() - 1);
    }
    // Side +1 or −1 gives id 1003 or 1001 and a cell at η = ±2. Only the sign of its z matters to
    // the calculator.
    void preshower(int side) { es.add(1000u + side + 2, pftest::cellAt(side * 2.0, 0.0, 303.)); }
    // The preshower section is registered even when empty, so a test without preshower exercises
    // the scan that finds no side, not the null-section return.
    void finish() {
      auto g = std::make_shared<CaloGeometry>();
      g->setSubdetGeometry(DetId::Ecal, EcalBarrel, &eb);
      g->setSubdetGeometry(DetId::Ecal, EcalEndcap, &ee);
      g->setSubdetGeometry(DetId::Ecal, EcalPreshower, &es);
      impl.put<CaloGeometryRecord>(std::shared_ptr<const CaloGeometry>(g));
    }
    // Pairs are hit index and fraction. The first pair supplies the seed, so an empty list throws
    // in at().
    reco::PFCluster cluster(const std::vector<std::pair<unsigned, double>>& fractions) const {
      reco::PFCluster c;
      for (const auto& [i, f] : fractions)
        c.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(&hits, i, edm::ProductID(1)), f));
      c.setSeed(hits[fractions.at(0).first].detId());
      return c;
    }
  };

  // T0 differs for each section and the preshower, so a wrong choice shifts the expected depth. No
  // timeResolutionCalc is given, which selects the E²-weighted time.
  std::unique_ptr<PFCPositionCalculatorBase> calculator(double w0 = 4.2, double minNorm = 0.0) {
    return PFCPositionCalculatorFactory::get()->create(
        "ECAL2DPositionCalcWithDepthCorr",
        pftest::pset(R"({"algoName": "ECAL2DPositionCalcWithDepthCorr", "minFractionInCalc": 0.0,
                         "T0_EB": 7.4, "T0_EE": 3.1, "T0_ES": 1.2, "X0": 0.89, "W0": )" +
                     std::to_string(w0) + R"(, "minAllowedNormalization": )" + std::to_string(minNorm) + "}"),
        pftest::collector());
  }

  void expectAt(const reco::PFCluster& c, const GlobalPoint& p) {
    EXPECT_NEAR(c.position().x(), p.x(), 1e-3);
    EXPECT_NEAR(c.position().y(), p.y(), 1e-3);
    EXPECT_NEAR(c.position().z(), p.z(), 1e-3);
  }
}  // namespace

// One endcap crystal at eta, preshower cells on at most one side, and the T0 the calculator should
// choose.
struct WindowCase {
  const char* name;
  double eta;
  int preshowerSide;  // 0: none
  double t0;
};

class PreshowerWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PreshowerWindow, OneHitClusterAtShowerMaximum) {
  const auto& k = GetParam();
  Crystals s;
  const auto cell = crystal(k.eta, 0.3, true);
  // Confirms that the nudging in crystal() reached the wanted η exactly; otherwise the bound cases
  // would test a value beside the bound.
  ASSERT_EQ(cell.etaPos(), float(k.eta));
  s.hit(EEDetId(10, 10, k.eta > 0 ? 1 : -1).rawId(), PFLayer::ECAL_ENDCAP, 20.f, cell);
  if (k.preshowerSide)
    s.preshower(k.preshowerSide);
  s.finish();
  auto calc = calculator();
  calc->update(s.impl.eventSetup());
  auto c = s.cluster({{0, 0.5}});
  calc->calculateAndSetPosition(c);
  EXPECT_NEAR(c.energy(), 10., 1e-9);
  EXPECT_EQ(c.layer(), PFLayer::ECAL_ENDCAP);
  // E = 20 · 0.5 = 10, so the depth is 0.89 · (1.2 + 2.30) ≈ 3.12 with the preshower T0 and ≈ 4.81
  // with the endcap one, far more apart than the 1e-3 tolerance.
  expectAt(c, cell.getPosition(float(0.89 * (k.t0 + std::log(10.)))));
}

// The two bound cases expect the endcap T0 because the window excludes its ends. OtherSideOnly
// puts the preshower at positive z and the crystal at negative η, so the sides must not be mixed
// up.
INSTANTIATE_TEST_SUITE_P(Cases, PreshowerWindow,
                         ::testing::Values(WindowCase{"InWindow", 2.0, 1, 1.2}, WindowCase{"LowBound", 1.653, 1, 3.1},
                                           WindowCase{"HighBound", 2.6, 1, 3.1}, WindowCase{"NoPreshower", 2.0, 0, 3.1},
                                           WindowCase{"OtherSideOnly", -2.0, 1, 3.1},
                                           WindowCase{"NegativeSide", -2.0, -1, 1.2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The weight of a single hit divides out: it is 4.2 for W0 = 4.2 and, after the fallback, 8 / 8 =
// 1 for W0 = −3, yet both must give the same point.
TEST(ECAL2DPositionCalcWithDepthCorr, OneHitWhateverW0AndLinearFallback) {
  for (double w0 : {4.2, -3.0}) {  // with W0 = −3 every logarithmic weight is 0
    Crystals s;
    const auto cell = crystal(0.4, 1.0, false);
    s.hit(EBDetId(30, 50).rawId(), PFLayer::ECAL_BARREL, 8.f, cell);
    s.finish();
    auto calc = calculator(w0);
    calc->update(s.impl.eventSetup());
    auto c = s.cluster({{0, 1.0}});
    calc->calculateAndSetPosition(c);
    expectAt(c, cell.getPosition(float(0.89 * (7.4 + std::log(8.)))));
  }
  // two hits, logarithmic weights all 0: linear weights p / E on the crystals' depth points
  Crystals s;
  const auto a = crystal(0.4, 1.0, false), b = crystal(0.4174, 1.0, false);
  s.hit(EBDetId(30, 50).rawId(), PFLayer::ECAL_BARREL, 6.f, a);
  s.hit(EBDetId(31, 50).rawId(), PFLayer::ECAL_BARREL, 2.f, b);
  s.finish();
  auto calc = calculator(-3.0);
  calc->update(s.impl.eventSetup());
  auto c = s.cluster({{0, 1.0}, {1, 1.0}});
  calc->calculateAndSetPosition(c);
  const float depth = float(0.89 * (7.4 + std::log(8.)));
  // Crystal a holds the larger energy and sets the reference distance, so b's depth is corrected
  // by the difference of the two front distances, as in weightedPositions.
  const GlobalPoint qa = a.getPosition(depth),
                    qb = b.getPosition(depth + a.getPosition().mag() - b.getPosition().mag());
  // Linear weights 6 / 8 and 2 / 8.
  expectAt(c, GlobalPoint(0.75f * qa.x() + 0.25f * qb.x(), 0.75f * qa.y() + 0.25f * qb.y(),
                          0.75f * qa.z() + 0.25f * qb.z()));
}

TEST(ECAL2DPositionCalcWithDepthCorr, NormalisationAndRefusals) {
  Crystals s;
  // Hit indices used below: 0 is a normal crystal, 1 and 2 are unknown to the section, 3 is
  // hadronic and 4 has infinite energy.
  s.hit(EBDetId(30, 50).rawId(), PFLayer::ECAL_BARREL, 8.f, crystal(0.4, 1.0, false));
  s.hit(EBDetId(31, 50).rawId(), PFLayer::ECAL_BARREL, 1.f, crystal(0.42, 1.0, false), false);
  s.hit(EBDetId(32, 50).rawId(), PFLayer::ECAL_BARREL, 1.f, crystal(0.44, 1.0, false), false);
  s.hit(1, PFLayer::HCAL_BARREL1, 8.f, pftest::cellAt(0.4, 1.0));
  s.hit(EBDetId(33, 50).rawId(), PFLayer::ECAL_BARREL, INFINITY, crystal(0.46, 1.0, false));
  s.finish();
  {
    // the two hits missing from the section are left out, with one warning
    auto calc = calculator();
    calc->update(s.impl.eventSetup());
    auto c = s.cluster({{0, 1.0}, {1, 1.0}, {2, 1.0}});
    edm::test::LogCapture log(edm::Severity::Warning);
    calc->calculateAndSetPosition(c);
    EXPECT_EQ(log.count(edm::Severity::Warning, "ECAL2DPositionCalcWithDepthCorr"), 1u);
    // Left-out hits still count in the energy under the logarithm: 8 + 1 + 1 = 10 gives a depth of
    // about 8.64, where 8 alone would give 8.44.
    expectAt(c, s.hits[0].caloCell().getPosition(float(0.89 * (7.4 + std::log(10.)))));
  }
  {
    // The single hit has a norm of W0 = 4.2, far below this minimum, so the position is refused.
    auto calc = calculator(4.2, 1e9);
    calc->update(s.impl.eventSetup());
    auto c = s.cluster({{0, 1.0}});
    // A recognisable value: the refusal returns before calculatePositionREP, so η must still be 2
    // afterwards.
    c.setPositionREP(reco::PFCluster::REPPoint(1, 2, 3));
    edm::test::LogCapture log(edm::Severity::Error);
    calc->calculateAndSetPosition(c);
    EXPECT_EQ(log.count(edm::Severity::Error, "WeirdClusterNormalization"), 1u);
    EXPECT_EQ(c.position(), math::XYZPoint(0, 0, 0));
    EXPECT_EQ(c.positionREP().eta(), 2.);
  }
  auto calc = calculator();
  calc->update(s.impl.eventSetup());
  auto infinite = s.cluster({{0, 1.0}, {4, 0.5}});
  EXPECT_THROW_CATEGORY(calc->calculateAndSetPosition(infinite), "PFClusterAlgo", "has non-finite energy...",
                        "The input of the particle flow clustering seems to be corrupted.");
  EXPECT_EQ(infinite.energy(), 0.);  // nothing changed
  // The layer is checked before any cell lookup, so it does not matter that id 1 was put into the
  // endcap section.
  auto hadronic = s.cluster({{3, 1.0}});
  EXPECT_THROW_CATEGORY(calc->calculateAndSetPosition(hadronic), "InvalidLayer",
                        "ECAL Position Calc only accepts ECAL_BARREL or ECAL_ENDCAP");
  // A default cluster has seed id 0, which is checked before the hits are read.
  reco::PFCluster seedless;
  EXPECT_THROW_CATEGORY(calc->calculateAndSetPosition(seedless), "ClusterWithNoSeed");
}
