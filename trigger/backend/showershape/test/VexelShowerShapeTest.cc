/*
 * Checks the shower shapes against values worked out by hand or recomputed in double precision
 * from the same cells. Tests describe trigger cells as plain specs, a builder turns them into
 * cells, 2D clusters and a 3D cluster that refer into its own storage, and the calculator then
 * runs on the result, normally after an event setup has given it the layer counts. The builder
 * therefore has to outlive the 3D cluster it returned. Beyond the plain values, the tests cover
 * strict cuts, phi wrapping, ties, trigger layers out of range, empty selections and concurrent
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "trigger/backend/showershape/VexelShowerShape.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/testing/ShapeTestGeometry.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {

  using shapetest::prowTriggerCellId;
  using shapetest::triggerCellId;
  using Polar = l1t::VexelTriggerCell::PolarLorentzVector;

  // Subdetector numbers for triggerCellId. Behind the fixture's four EE layers, HSi layer 1 is
  // layer 5 with offset.
  constexpr int kEE = 1, kHSi = 2;

  // Direction and position are set independently and need not agree: cell a has eta 2.0 while its
  // position points to about 2.4. The eta and phi shapes follow the former, the z and r/|z| shapes
  // the latter.
  struct CellSpec {
    unsigned id;
    double pt, eta, phi, mip;
    float x, y, z;
  };

  // Trigger cells, 2D clusters over them and one 3D cluster over those, with references into
  // the builder's own storage.
  class Builder {
  public:
    // Adds a 2D cluster of the given cells; returns its index.
    std::size_t cluster(const std::vector<CellSpec>& cells) {
      // The specs are merely stored here; cells and clusters come into being in build, so all
      // clusters have to be added before it.
      groups_.push_back(cells);
      return groups_.size() - 1;
    }

    // Needs at least one group and no empty group, since the first cell of each group is taken
    // unconditionally. A second call clears the storage that an earlier result refers to.
    l1t::VexelMulticluster build() {
      cells_.clear();
      clusters_.clear();
      std::size_t n = 0;
      for (const auto& g : groups_)
        n += g.size();
      // Room for all cells at once, so that the vector does not reallocate while it is filled.
      cells_.reserve(n);
      for (const auto& g : groups_)
        for (const auto& s : g) {
          l1t::VexelTriggerCell tc(Polar(s.pt, s.eta, s.phi, 0.), 0, 0, 0, 0, s.id);
          tc.setPosition(GlobalPoint(s.x, s.y, s.z));
          tc.setMipPt(s.mip);
          cells_.push_back(tc);
        }
      clusters_.reserve(groups_.size());
      // Runs on across the groups, in the order the cells were stored: groups of 3 and 2 cells
      // take cells 0-2 and 3-4.
      std::size_t k = 0;
      for (const auto& g : groups_) {
        l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(&cells_, k++));
        for (std::size_t i = 1; i < g.size(); ++i)
          c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(&cells_, k++));
        clusters_.push_back(c);
      }
      l1t::VexelMulticluster c3d(edm::Ptr<l1t::VexelCluster>(&clusters_, 0));
      for (std::size_t i = 1; i < clusters_.size(); ++i)
        c3d.addConstituent(edm::Ptr<l1t::VexelCluster>(&clusters_, i));
      return c3d;
    }

    // Both lists are filled by build and keep the order in which the specs were added, so index 0
    // is the first cluster added.
    const std::vector<l1t::VexelCluster>& clusters() const { return clusters_; }
    const std::vector<l1t::VexelTriggerCell>& cells() const { return cells_; }

  private:
    std::vector<std::vector<CellSpec>> groups_;
    std::vector<l1t::VexelTriggerCell> cells_;
    std::vector<l1t::VexelCluster> clusters_;
  };

  edm::ParameterSet shapeConfig(double threshold, double distance) {
    edm::ParameterSet p;
    p.addParameter<double>("shape_threshold", threshold);
    p.addParameter<double>("shape_distance", distance);
    return p;
  }

  // Weighted RMS in double precision, for the expectations.
  double rms(const std::vector<double>& w, const std::vector<double>& x, double reference) {
    // The reference is passed in because eta and phi spreads are taken about a cluster's
    // direction, but z and r/|z| spreads about the weighted mean. The weights must not sum to 0.
    double s = 0, sw = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      s += w[i] * (x[i] - reference) * (x[i] - reference);
      sw += w[i];
    }
    return std::sqrt(s / sw);
  }
  double mean(const std::vector<double>& w, const std::vector<double>& x) {
    double s = 0, sw = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      s += w[i] * x[i];
      sw += w[i];
    }
    return s / sw;
  }

  // Every test gets a fresh fixture, so a test may change geometry_.triggerLayers without
  // affecting another. The geometry is declared first and thus outlives the setup made from it.
  class ShowerShape : public testing::Test {
  protected:
    void SetUp() override {
      setup_ = shapetest::eventSetupWith(geometry_);
      shape_.eventSetup(setup_->eventSetup());
    }
    shapetest::ShapeTestGeometry geometry_;  // 4 EE + 4 HSi layers, 8 Prow layers
    std::unique_ptr<edm::EventSetupImpl> setup_;
    // The projected positions used with this calculator lie within about 0.35 of the axis, so a
    // distance of 1 lets them all pass and the threshold alone selects.
    VexelShowerShape shape_{shapeConfig(1., 1.)};
  };

  // Three layers (EE 1, 2 and 4). Cell c is under the threshold of 1 MIP.
  const CellSpec a{triggerCellId(kEE, 1, 0), 4., 2.0, 0.10, 10., 60.f, 6.f, 320.f};
  const CellSpec b{triggerCellId(kEE, 1, 1), 2., 2.1, 0.20, 5., 55.f, 11.f, 320.f};
  // Its pt still counts in the 2D cluster that holds it, 4 + 2 + 0.5 = 6.5, though the cell itself
  // stays out of the cell-based shapes.
  const CellSpec c{triggerCellId(kEE, 1, 2), 0.5, 2.0, 0.10, 0.5, 60.f, 7.f, 320.f};
  const CellSpec d{triggerCellId(kEE, 2, 0), 6., 2.05, 0.15, 15., 58.f, 9.f, 321.5f};
  const CellSpec e{triggerCellId(kEE, 2, 1), 1., 2.3, 0.12, 2., 57.f, 8.f, 321.5f};
  // Leaves layer 3 empty, which makes the full shower length differ from the core length.
  const CellSpec f{triggerCellId(kEE, 4, 0), 3., 2.0, 0.10, 8., 60.f, 6.f, 324.5f};

}  // namespace

TEST(VexelShowerShapeConfig, DefaultAndConfigured) {
  const VexelShowerShape byDefault;
  EXPECT_EQ(byDefault.threshold(), 0.);
  EXPECT_EQ(byDefault.distance(), 1.);
  const VexelShowerShape configured(shapeConfig(2.5, 0.03));
  EXPECT_EQ(configured.threshold(), 2.5);
  EXPECT_EQ(configured.distance(), 0.03);
  edm::ParameterSet missing;
  missing.addParameter<double>("shape_threshold", 1.);
  // The braces matter: with parentheses the statement would declare a default-constructed variable
  // named missing, and nothing would throw.
  EXPECT_THROW(VexelShowerShape{missing}, vyr::Exception);
}

TEST_F(ShowerShape, ThreeLayerCluster) {
  Builder builder;
  builder.cluster({a, b, c});
  builder.cluster({d, e});
  builder.cluster({f});
  auto c3d = builder.build();
  shape_.fillShapes(c3d, geometry_);

  EXPECT_EQ(c3d.firstLayer(), 1);
  // Last minus first layer plus one, 4 - 1 + 1, so the empty layer 3 is included.
  EXPECT_EQ(c3d.showerLength(), 4);
  EXPECT_EQ(c3d.coreShowerLength(), 2);  // trigger layers 1, 2 and 4
  EXPECT_EQ(c3d.maxLayer(), 2);          // pt 7 in layer 2 against 6.5 and 3
  const auto& k = builder.clusters();
  // Whole 2D clusters are compared, so the energy of cell c is part of the first one.
  EXPECT_FLOAT_EQ(c3d.eMax(), static_cast<float>(std::max({k[0].energy(), k[1].energy(), k[2].energy()})));

  // Selected cells a, b, d, e, f: pt 16 in all, 6, 13, 13, 16 cumulated over trigger layers 1-4.
  EXPECT_NEAR(c3d.layer10(), 1.6 / 6, 1e-6);
  // Half of 16 is 8: layer 1 reaches 6, and the missing 2 are taken from the 7 that layer 2 adds.
  EXPECT_NEAR(c3d.layer50(), 1 + 2. / 7, 1e-6);
  // 14.4 lies above the 13 held through the empty layer 3, so 1.4 of the 3 in layer 4 are needed.
  EXPECT_NEAR(c3d.layer90(), 3 + 1.4 / 3, 1e-6);
  // Distinct pt 6, 4, 3, 2, 1: 10.72 is passed at the third, 14.4 at the fourth.
  EXPECT_NEAR(c3d.ntc67(), 2 + 0.72 / 3, 1e-5);
  // The running sums are 6, 10, 13, 15 and 16; 14.4 falls between the third and the fourth, whose
  // pt is 2.
  EXPECT_NEAR(c3d.ntc90(), 3 + 1.4 / 2, 1e-5);

  const std::vector<const CellSpec*> selected = {&a, &b, &d, &e, &f};
  const auto& cells = builder.cells();
  // The weights are energies, which the specs do not hold, so they are read from the built cells.
  // The lookup by id also steps over cell c.
  auto cellOf = [&](const CellSpec* s) -> const l1t::VexelTriggerCell& {
    for (const auto& tc : cells)
      if (tc.detId() == s->id)
        return tc;
    throw std::logic_error("no cell");
  };
  // Filled in the order a, b, d, e, f; the per-layer slices further down depend on it.
  std::vector<double> w, eta, phi, z, r;
  for (const auto* s : selected) {
    const auto& tc = cellOf(s);
    w.push_back(tc.energy());
    eta.push_back(tc.eta());
    phi.push_back(tc.phi());
    z.push_back(s->z);
    // The absolute value of z can be left out because these cells all have positive z.
    r.push_back(std::hypot(s->x, s->y) / s->z);
  }
  EXPECT_NEAR(c3d.meanZ(), mean(w, z), 1e-3);
  EXPECT_NEAR(c3d.sigmaZZ(), rms(w, z, mean(w, z)), 1e-3);
  // Eta and phi spread about the 3D cluster's own direction, r/|z| about the weighted mean of the
  // selected cells.
  EXPECT_NEAR(c3d.sigmaEtaEtaTot(), rms(w, eta, c3d.eta()), 1e-5);
  EXPECT_NEAR(c3d.sigmaPhiPhiTot(), rms(w, phi, c3d.phi()), 1e-5);
  EXPECT_NEAR(c3d.sigmaRRTot(), rms(w, r, mean(w, r)), 1e-5);

  // Per layer: cells a, b about the eta of 2D cluster 0 (which also holds c), d, e about cluster
  // 1, f alone (0).
  const std::vector<double> w1(w.begin(), w.begin() + 2), w2(w.begin() + 2, w.begin() + 4);
  // The first two entries are layer 1, the next two layer 2. Layer 4 holds f alone and is left
  // out, as a single cell cannot raise the maximum of the spreads about a mean.
  const std::vector<double> eta1(eta.begin(), eta.begin() + 2), eta2(eta.begin() + 2, eta.begin() + 4);
  const std::vector<double> phi1(phi.begin(), phi.begin() + 2), phi2(phi.begin() + 2, phi.begin() + 4);
  const std::vector<double> r1(r.begin(), r.begin() + 2), r2(r.begin() + 2, r.begin() + 4);
  EXPECT_NEAR(c3d.sigmaEtaEtaMax(), std::max(rms(w1, eta1, k[0].eta()), rms(w2, eta2, k[1].eta())), 1e-5);
  EXPECT_NEAR(c3d.sigmaPhiPhiMax(), std::max(rms(w1, phi1, k[0].phi()), rms(w2, phi2, k[1].phi())), 1e-5);
  EXPECT_NEAR(c3d.sigmaRRMax(), std::max(rms(w1, r1, mean(w1, r1)), rms(w2, r2, mean(w2, r2))), 1e-5);
  // Within 5 cm of each layer's most energetic cell: a alone (b is 7.1 cm away), d and e, f alone.
  const double v2 = std::pow(rms(w2, r2, mean(w2, r2)), 2);
  const double eLayer2 = w[2] + w[3];
  // The squared spreads are averaged with the layer energies as weights. The single cells a and f
  // have no spread but still count in the denominator, while b is missing from it.
  EXPECT_NEAR(c3d.sigmaRRMean(), std::sqrt(eLayer2 * v2 / (w[0] + eLayer2 + w[4])), 1e-5);

  // The single operations give what fillShapes stored.
  EXPECT_EQ(shape_.lastLayer(c3d), 4);
  // Exact equality, not a tolerance: both ways have to go through the same arithmetic.
  EXPECT_EQ(shape_.sigmaRRMean(c3d, 5.f), c3d.sigmaRRMean());
  EXPECT_EQ(shape_.percentileLayer(c3d, geometry_, 0.5f), c3d.layer50());
  EXPECT_EQ(shape_.percentileTriggerCells(c3d, 0.9f), c3d.ntc90());
}

TEST_F(ShowerShape, NothingQualifies) {
  Builder builder;
  builder.cluster({a, b, c});
  builder.cluster({d, e});
  auto c3d = builder.build();
  const VexelShowerShape strict(shapeConfig(1000., 1.));
  auto setup = shapetest::eventSetupWith(geometry_);
  // A copy is needed because eventSetup is not const and strict is.
  VexelShowerShape s = strict;
  s.eventSetup(setup->eventSetup());
  s.fillShapes(c3d, geometry_);
  // With no layer selected the search keeps its start value of 999.
  EXPECT_EQ(c3d.firstLayer(), 999);
  // The last layer is -999 in this case, and -999 - 999 + 1 = -1997.
  EXPECT_EQ(c3d.showerLength(), -1997);
  EXPECT_EQ(c3d.maxLayer(), 0);
  EXPECT_EQ(c3d.eMax(), 0.f);
  EXPECT_EQ(c3d.coreShowerLength(), 0);
  for (const float sigma : {c3d.sigmaEtaEtaTot(), c3d.sigmaEtaEtaMax(), c3d.sigmaPhiPhiTot(), c3d.sigmaPhiPhiMax(),
                            c3d.sigmaRRTot(), c3d.sigmaRRMax(), c3d.sigmaRRMean(), c3d.sigmaZZ(), c3d.meanZ()})
    EXPECT_EQ(sigma, 0.f);
  EXPECT_EQ(c3d.layer10(), 8.f);  // the total layer count
  EXPECT_EQ(c3d.layer50(), 8.f);
  EXPECT_EQ(c3d.layer90(), 8.f);
  // A count of -1 tells an empty selection from a real result, which is not negative.
  EXPECT_EQ(c3d.ntc67(), -1.f);
  EXPECT_EQ(c3d.ntc90(), -1.f);
}

TEST_F(ShowerShape, ThresholdAndDistanceAreStrict) {
  Builder builder;
  // The higher MIP value gives the two clusters different thresholds at which they drop out.
  CellSpec f20 = f;
  f20.mip = 20.;
  builder.cluster({a});    // layer 1, MIP 10
  builder.cluster({f20});  // layer 4, MIP 20
  const auto c3d = builder.build();
  // The first layer shows which clusters pass: 1 when the layer-1 cluster does, 4 when just the
  // other one does, 999 when neither does.
  auto firstWith = [&](double threshold, double distance) {
    VexelShowerShape s(shapeConfig(threshold, distance));
    s.eventSetup(setup_->eventSetup());
    return s.firstLayer(c3d);
  };
  EXPECT_EQ(firstWith(9.999, 1.), 1);
  EXPECT_EQ(firstWith(10., 1.), 4);  // the layer-1 cluster is exactly at the threshold
  EXPECT_EQ(firstWith(20., 1.), 999);
  // Distance of the layer-1 cluster's projected centre from the 3D cluster's, as the shapes
  // compute it.
  const auto& k = builder.clusters()[0];
  // Single precision is kept on purpose in these steps. The boundary is hit exactly only if the
  // distance is rounded as in the calculator; in double precision it could fall on either side.
  const float az = std::abs(k.centre().z());
  const float dx = k.centre().x() / az - c3d.centreProj().x();
  const float dy = k.centre().y() / az - c3d.centreProj().y();
  const float dz = k.centre().z() / az - c3d.centreProj().z();
  const double at = std::sqrt(dx * dx + dy * dy + dz * dz);
  // At a distance of 0 the strict comparison would reject both clusters and the next check would
  // mean nothing.
  ASSERT_GT(at, 0.);
  // Also relies on the layer-4 cluster lying closer to the common centre, so that it still passes.
  EXPECT_EQ(firstWith(0., at), 4);
  EXPECT_EQ(firstWith(0., at * 1.0001), 1);
}

TEST_F(ShowerShape, PhiDifferencesWrap) {
  Builder builder;
  builder.cluster({{triggerCellId(kEE, 1, 0), 5., 2.0, 3.1, 10., -100.f, 4.f, 320.f}});
  auto c3d = builder.build();
  // Moves the cluster to the other side of the phi boundary from its cell, which stays at 3.1.
  c3d.setP4(l1t::VexelMulticluster::PolarLorentzVector(5., 2.0, -3.1, 0.));
  // The plain difference is 6.2; less one turn it is about -0.083. With one cell the spread is
  // simply its absolute value.
  const float expected = std::abs(6.2f - 6.2831855f);
  EXPECT_NEAR(shape_.sigmaPhiPhiTot(c3d), expected, 1e-5);
  EXPECT_LT(shape_.sigmaPhiPhiTot(c3d), 0.1f);
}

TEST_F(ShowerShape, EqualPtEntersTheWalkOnceAndTheTotalTwice) {
  Builder builder;
  builder.cluster({{triggerCellId(kEE, 1, 0), 2., 2.0, 0.1, 5., 60.f, 6.f, 320.f},
                   {triggerCellId(kEE, 1, 1), 2., 2.0, 0.1, 5., 60.f, 6.5f, 320.f},
                   {triggerCellId(kEE, 1, 2), 1., 2.0, 0.1, 5., 60.f, 7.f, 320.f}});
  const auto c3d = builder.build();
  // P = 5; the walk over 2 and 1 ends at 3 without passing 3.35 or 4.5.
  EXPECT_NEAR(shape_.percentileTriggerCells(c3d, 0.67f), 1 + (0.67f * 5. - 2.), 1e-5);
  // The targets 3.35 and 4.5 give 1 + 1.35 = 2.35 and 1 + 2.5 = 3.5. The second exceeds the two
  // distinct values, as the fraction is not capped at 1.
  EXPECT_NEAR(shape_.percentileTriggerCells(c3d, 0.9f), 1 + (0.9f * 5. - 2.), 1e-5);
}

TEST_F(ShowerShape, EqualLayerSumsTheFirstReachedWins) {
  Builder builder;
  builder.cluster({{triggerCellId(kHSi, 1, 0), 2., 2.0, 0.1, 5., 60.f, 6.f, 360.f}});  // layer 5
  builder.cluster({{triggerCellId(kHSi, 5, 0), 2., 2.0, 0.1, 5., 60.f, 6.f, 380.f}});  // layer 9
  const auto c3d = builder.build();
  // The tie goes to the cluster visited first, so the expected layer is read from the container's
  // own order instead of the order of insertion.
  const unsigned firstVisited = c3d.constituents().begin()->first;
  const int expected = firstVisited == builder.clusters()[0].seedDetId() ? 5 : 9;
  EXPECT_EQ(shape_.maxLayer(c3d), expected);
}

TEST_F(ShowerShape, CoreShowerLengthCountsConsecutiveTriggerLayers) {
  Builder builder;
  // Pairs of cell number and trigger layer. Trigger layers 3, 4, 5 form the longest run and 7
  // stands alone.
  const std::vector<std::pair<int, unsigned>> layers = {{1, 3}, {2, 4}, {3, 5}, {4, 7}, {5, 0}, {6, 9}};
  for (const auto& [n, trigger] : layers) {
    // All cells sit in EE layer 1, so the result can come from the assigned trigger layers alone.
    const unsigned id = triggerCellId(kEE, 1, n);
    geometry_.triggerLayers[id] = trigger;
    builder.cluster({{id, 2., 2.0, 0.1, 5., 60.f, 6.f + n, 320.f}});
  }
  const auto c3d = builder.build();
  EXPECT_EQ(shape_.coreShowerLength(c3d, geometry_), 3);  // 3-5; 0 and 9 (beyond 8) set nothing
}

TEST(ShowerShapeProw, ProwLayersAreBoundedByTheRowToo) {
  // EE cut to 2 layers: 6 layers in all against 8 Prow layers.
  shapetest::ShapeTestGeometry geometry(shapetest::descriptionWithEELayers(2));
  auto setup = shapetest::eventSetupWith(geometry);
  VexelShowerShape shape(shapeConfig(1., 1.));
  shape.eventSetup(setup->eventSetup());
  Builder builder;
  // The five layers are consecutive, so without the limit of 6 the core length would be 5 instead
  // of 3.
  for (const unsigned l : {4u, 5u, 6u, 7u, 8u}) {
    const unsigned id = prowTriggerCellId(static_cast<int>(l), 0);
    builder.cluster({{id, 2., 3.5, 0.1, 5., 20.f, 2.f + l, 1100.f}});
  }
  auto c3d = builder.build();
  EXPECT_EQ(shape.coreShowerLength(c3d, geometry), 3);  // 4-6; 7 and 8 lie beyond the row
  // Cells in layers 7 and 8 are not counted: 3 x pt 2 in layers 4-6.
  EXPECT_NEAR(shape.percentileLayer(c3d, geometry, 0.5f), 4 + 1. / 2, 1e-6);
  shape.fillShapes(c3d, geometry);
  EXPECT_EQ(c3d.coreShowerLength(), 3);
}

TEST(ShowerShapeNoSetup, LayerCountsBeforeTheFirstEventSetup) {
  shapetest::ShapeTestGeometry geometry;
  // Left without eventSetup on purpose, so it knows of no layers; threshold 0 and distance 1 let
  // the cells pass.
  const VexelShowerShape shape;
  Builder builder;
  builder.cluster({a, b});
  builder.cluster({d});
  auto c3d = builder.build();
  EXPECT_EQ(shape.coreShowerLength(c3d, geometry), 0);
  EXPECT_EQ(shape.percentileLayer(c3d, geometry, 0.5f), 0.f);
  shape.fillShapes(c3d, geometry);
  EXPECT_EQ(c3d.layer90(), 0.f);
  // The spread over cells does not need the layer counts and is still filled.
  EXPECT_GT(c3d.sigmaEtaEtaTot(), 0.f);
}

TEST_F(ShowerShape, RadiusZeroKeepsNoCell) {
  Builder builder;
  builder.cluster({d, e});
  const auto c3d = builder.build();
  // Shows that the cells do have a spread, so the 0 below comes from the radius.
  EXPECT_GT(shape_.sigmaRRMean(c3d, 5.f), 0.f);
  // A cell must be closer than the radius, so even the most energetic cell, at distance 0 from
  // itself, is dropped.
  EXPECT_EQ(shape_.sigmaRRMean(c3d, 0.f), 0.f);
}

TEST_F(ShowerShape, TriggerLayerZeroEntersTheSigmasOnly) {
  Builder builder;
  CellSpec off = b;
  // An id of its own, as the trigger layer is overridden by id.
  off.id = triggerCellId(kEE, 1, 7);
  geometry_.triggerLayers[off.id] = 0;
  builder.cluster({a, off});
  const auto c3d = builder.build();
  // Above 0 just because the second cell, with eta 2.1, is included as well. The percentile below
  // leaves it out of the total too: 2 of the 4 pt of cell a give 0.5, whereas a total of 6 would
  // give 0.75.
  EXPECT_GT(shape_.sigmaEtaEtaTot(c3d), 0.f);
  // Only a counts: everything in trigger layer 1.
  EXPECT_NEAR(shape_.percentileLayer(c3d, geometry_, 0.5f), 0.5f, 1e-6);
}

TEST_F(ShowerShape, TwoDimensionalClusterForm) {
  Builder builder;
  builder.cluster({a, b, c});
  // The 3D cluster is not used; the call fills the builder's 2D clusters.
  builder.build();
  const auto& k = builder.clusters()[0];
  std::vector<double> w, eta, r;
  for (const auto* s : {&a, &b}) {
    for (const auto& tc : builder.cells())
      if (tc.detId() == s->id) {
        w.push_back(tc.energy());
        eta.push_back(tc.eta());
        r.push_back(std::hypot(s->x, s->y) / s->z);
      }
  }
  // Here the reference is the eta of the 2D cluster itself, which includes cell c although c is
  // not among the weights.
  EXPECT_NEAR(shape_.sigmaEtaEtaTot(k), rms(w, eta, k.eta()), 1e-5);
  EXPECT_NEAR(shape_.sigmaRRTot(k), rms(w, r, mean(w, r)), 1e-5);
}

TEST(ShowerShapeMeanX, WeightedMean) {
  const VexelShowerShape shape;
  EXPECT_EQ(shape.meanX({}), 0.f);
  EXPECT_EQ(shape.meanX({{0.f, 5.f}}), 0.f);
  // (1 x 2 + 3 x 4) / 4 = 3.5.
  EXPECT_FLOAT_EQ(shape.meanX({{1.f, 2.f}, {3.f, 4.f}}), 3.5f);
}

TEST_F(ShowerShape, FillShapesChangesNothingElse) {
  Builder builder;
  builder.cluster({a, b, c});
  builder.cluster({d, e});
  auto c3d = builder.build();
  c3d.setHwQual(1);
  // Taken after the quality is set, so the comparison below covers the state right before the
  // call.
  const l1t::VexelMulticluster before = c3d;
  shape_.fillShapes(c3d, geometry_);
  EXPECT_TRUE(c3d == before);  // candidate part, constituents, fractions and sums
  EXPECT_EQ(c3d.hwQual(), 1);
  EXPECT_EQ(c3d.centre(), before.centre());
  // Proves that the shapes were written, and that the equality above does not look at them.
  EXPECT_NE(c3d.showerLength(), before.showerLength());
}

TEST_F(ShowerShape, ConstCallsFromSeveralThreads) {
  // One calculator shared by threads filling their own copies: each thread has its own buffers.
  std::vector<Builder> builders(3);
  builders[0].cluster({a, b, c});
  builders[0].cluster({d, e});
  builders[0].cluster({f});
  builders[1].cluster({d, e});
  builders[2].cluster({a});
  builders[2].cluster({f});
  std::vector<l1t::VexelMulticluster> clusters, reference;
  for (auto& bld : builders) {
    clusters.push_back(bld.build());
    // The reference values are computed on this thread before any other starts.
    reference.push_back(clusters.back());
    shape_.fillShapes(reference.back(), geometry_);
  }
  // One slot per thread, so counting needs no lock; the slots are read after the joins.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < 300; ++n) {
        // Shifts the sequence by thread and changes the cluster at every step, so buffers left
        // over from a larger or smaller cluster would show up in the result.
        const std::size_t k = (n + t) % clusters.size();
        // fillShapes writes into the cluster, so each thread works on its own copy. The copies
        // still share the builders' cells, which are just read.
        auto copy = clusters[k];
        shape_.fillShapes(copy, geometry_);
        if (copy.sigmaRRMean() != reference[k].sigmaRRMean() || copy.layer50() != reference[k].layer50() ||
            copy.ntc67() != reference[k].ntc67() || copy.sigmaEtaEtaMax() != reference[k].sigmaEtaEtaMax() ||
            copy.maxLayer() != reference[k].maxLayer())
          ++mismatches[t];
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(ShowerShapeWithTriggerGeometry, TriggerLayersSkipDisconnectedLayers) {
  // The detector's own trigger geometry with EE layer 3 disconnected: layers 1, 2, 4 and 5 (with
  // offset) are trigger layers 1 to 4, so the core runs over all four.
  vexel::test::TriggerGeometryOptions options;
  options.disconnectedLayers = {3};
  const auto detector = vexel::test::testDetector();
  const auto geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(options));
  auto setup = shapetest::eventSetupWith(*geometry);
  VexelShowerShape shape(shapeConfig(1., 1.));
  shape.eventSetup(setup->eventSetup());
  Builder builder;
  builder.cluster({{triggerCellId(kEE, 1, 0), 3., 2.0, 0.1, 5., 60.f, 6.f, 320.f}});
  builder.cluster({{triggerCellId(kEE, 2, 0), 3., 2.0, 0.1, 5., 60.f, 6.f, 321.5f}});
  builder.cluster({{triggerCellId(kEE, 4, 0), 3., 2.0, 0.1, 5., 60.f, 6.f, 324.5f}});
  builder.cluster({{triggerCellId(kHSi, 1, 0), 3., 2.0, 0.1, 5., 60.f, 6.f, 360.f}});
  auto c3d = builder.build();
  // Makes sure that the disconnected layer is skipped in the numbering; the core length below
  // depends on it.
  ASSERT_EQ(geometry->triggerLayer(triggerCellId(kHSi, 1, 0)), 4u);
  shape.fillShapes(c3d, *geometry);
  EXPECT_EQ(c3d.coreShowerLength(), 4);
  // Layer 3 still counts here, 5 - 1 + 1, unlike in the core length, which follows trigger layers.
  EXPECT_EQ(c3d.showerLength(), 5);  // layers with offset 1 to 5
  // pt 3 in each of trigger layers 1-4, of 8: half is reached at the end of trigger layer 2.
  EXPECT_NEAR(c3d.layer50(), 2.f, 1e-6);
}
