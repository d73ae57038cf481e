// The grid calorimeter: ids, positions, neighbours at edges and across φ = ±π and η = 0, and
// the shower model's containment and centre.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "platform/geometry/TruncatedPyramid.h"
#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFGridShowerModel.h"
#include "platform/particleflow/PFGridSubdetectorGeometry.h"

namespace {
  // The grid is built once, on first use, and shared by the tests. It is const, so no test can
  // change what another sees.
  const PFGridCalorimeter& grid() {
    static const PFGridCalorimeter g;
    return g;
  }
}  // namespace

// The first, middle and last ring and the first and last sector stand for each layer and side. The
// path is cell to id and back, then cell to position and back, so encode, decode, cellGeometry and
// findCell must agree with each other.
TEST(PFGridCalorimeter, EveryLayerRoundTripsIdsAndPositions) {
  std::set<uint32_t> seen;
  for (int l = 0; l < int(grid().layers().size()); ++l) {
    const auto& layer = grid().layers()[l];
    for (int side : {-1, 1})
      for (int ring : {0, layer.nEta / 2, layer.nEta - 1})
        for (int sector : {0, layer.nPhi - 1}) {
          const PFGridCalorimeter::Cell c{l, side, ring, sector};
          const uint32_t id = grid().encode(c);
          // The set spans all layers, so a clash between two layers shows up too. The check relies
          // on distinct samples, which takes at least three rings and two sectors: with nEta 2 the
          // rings would be 0, 1 and 1, and the repeat would fail here.
          EXPECT_TRUE(seen.insert(id).second) << layer.name;
          PFGridCalorimeter::Cell back;
          ASSERT_TRUE(grid().decode(id, back)) << layer.name;
          EXPECT_EQ(back.layer, l);
          EXPECT_EQ(back.side, side);
          EXPECT_EQ(back.ring, ring);
          EXPECT_EQ(back.sector, sector);
          const auto cell = grid().cellGeometry(c);
          EXPECT_NEAR(cell.etaPos(), grid().ringEta(c), 1e-4) << layer.name;
          PFGridCalorimeter::Cell found;
          ASSERT_TRUE(grid().findCell(l, cell.etaPos(), cell.phiPos(), found));
          EXPECT_EQ(grid().encode(found), id);
        }
  }
  PFGridCalorimeter::Cell c;
  EXPECT_FALSE(grid().decode(0x12345678u, c));
}

// Here n4 is the expected number of neighbours one step away in a single direction, and n is the
// total with the corners.
struct NeighbourCase {
  const char* name;
  PFLayer::Layer layer;
  int side, ring, sector;
  unsigned n4, n;
};

class GridNeighbours : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(GridNeighbours, CountsAndWrap) {
  const auto& k = GetParam();
  const int l = grid().findLayer(k.layer, 1);
  const PFGridCalorimeter::Cell c{l, k.side, k.ring, k.sector};
  // Eight slots are enough for a full ring of neighbours. The first n4 entries are the direct
  // neighbours, the corners follow up to n, and entries from n on are not to be read.
  std::array<PFGridCalorimeter::Cell, 8> out;
  unsigned n4 = 0;
  const unsigned n = grid().neighbours(c, out, n4);
  EXPECT_EQ(n4, k.n4);
  EXPECT_EQ(n, k.n);
  const auto p = grid().cellPosition(c);
  const double dEta = grid().ringWidth(l), dPhi = grid().sectorWidth(l);
  for (unsigned i = 0; i < n; ++i) {
    const auto q = grid().cellPosition(out[i]);
    const double deta = std::fabs(double(q.eta()) - p.eta());
    // The remainder folds the difference into -pi to pi. In the barrel with 360 sectors, sectors 0
    // and 359 are 359 degrees apart by subtraction but 1 degree after folding, which is the one
    // step expected.
    const double dphi = std::fabs(std::remainder(double(q.phi()) - p.phi(), 2 * std::numbers::pi));
    // 4-neighbours differ in one direction by one cell, corners in both.
    const bool etaStep = std::fabs(deta - dEta) < 1e-4, phiStep = std::fabs(dphi - dPhi) < 1e-4;
    if (i < n4)
      EXPECT_TRUE((etaStep && dphi < 1e-4) || (phiStep && deta < 1e-4)) << i;
    else
      EXPECT_TRUE(etaStep && phiStep) << i;
  }
}

// A cell at an eta edge loses one direct neighbour and two corners, so 4 and 8 become 3 and 5.
// Barrel ring 84 is the last of 85 and is such an edge. Barrel ring 0 is not, since its missing
// row is found on the other side of eta 0, whereas ring 0 of the endcap has nothing beyond it.
INSTANTIATE_TEST_SUITE_P(Cases, GridNeighbours,
                         ::testing::Values(NeighbourCase{"interior", PFLayer::ECAL_BARREL, 1, 40, 100, 4, 8},
                                           NeighbourCase{"phiWrap", PFLayer::ECAL_BARREL, 1, 40, 0, 4, 8},
                                           NeighbourCase{"crossesEtaZero", PFLayer::ECAL_BARREL, -1, 0, 7, 4, 8},
                                           NeighbourCase{"barrelEdge", PFLayer::ECAL_BARREL, 1, 84, 7, 3, 5},
                                           NeighbourCase{"endcapInnerEdge", PFLayer::ECAL_ENDCAP, 1, 0, 7, 3, 5},
                                           NeighbourCase{"forwardOuterEdge", PFLayer::HF_EM, -1, 12, 35, 3, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PFGridShowerModel, PhotonIsContainedAndCentred) {
  const PFGridShowerModel model(grid());
  for (double eta : {0.3, -1.1, 2.2}) {
    std::vector<PFGridHit> hits;
    const auto p = model.shower(22, 50., eta, 0.7, nullptr, hits);
    // Containment allows a loss of 1 percent of the 50 put in.
    EXPECT_NEAR(p.deposited, 50., 0.5) << eta;
    double sum = 0, sumEta = 0;
    for (const auto& h : hits) {
      PFGridCalorimeter::Cell c;
      ASSERT_TRUE(grid().decode(h.id, c));
      sum += h.energy;
      // Weighting the ring centres by energy gives the shower centre, which can be closer to the
      // true eta than the width of one cell.
      sumEta += h.energy * grid().ringEta(c);
    }
    EXPECT_NEAR(sum, p.deposited, 1e-3);
    EXPECT_NEAR(sumEta / sum, eta, 0.01) << eta;
  }
}

TEST(PFGridSubdetectorGeometry, CrystalSectionsAndPyramids) {
  const PFGridCalorimeter& g = grid();
  const PFGridSubdetectorGeometry eb(g, {g.findLayer(PFLayer::ECAL_BARREL, 1)});
  const PFGridSubdetectorGeometry es(g, {g.findLayer(PFLayer::PS1, 1), g.findLayer(PFLayer::PS2, 1)});
  // The counts are sides times rings times sectors, 2 * 85 * 360 = 61200. The preshower has one
  // more factor of 2 for its two layers, giving 276480.
  EXPECT_EQ(eb.getValidDetIds().size(), 2u * 85 * 360);
  EXPECT_EQ(es.getValidDetIds().size(), 2u * 2 * 96 * 720);
  const PFGridCalorimeter::Cell c{g.findLayer(PFLayer::ECAL_BARREL, 1), -1, 20, 33};
  const DetId id(g.encode(c));
  EXPECT_TRUE(eb.present(id));
  EXPECT_FALSE(es.present(id));
  // This id is valid for the grid but lies in a layer the section was not given, so the answer is
  // an invalid geometry and not the endcap cell.
  EXPECT_FALSE(eb.getGeometry(DetId(g.encode({g.findLayer(PFLayer::ECAL_ENDCAP, 1), 1, 3, 3}))).valid());
  const CaloCellGeometry cell = eb.getGeometry(id);
  EXPECT_EQ(cell.getPosition(), g.cellPosition(c));
  // the crystal axis runs from the front face away from the origin; 23 cm deep in the barrel
  const GlobalPoint back = cell.getPosition(23.f);
  EXPECT_NEAR((back - cell.getPosition()).mag(), 23.f, 1e-3);
  // The distance above would hold for an axis in any direction. The radius grows by the full 23 cm
  // only if the axis points straight away from the origin.
  EXPECT_NEAR(back.mag(), cell.getPosition().mag() + 23.f, 1e-3);
  // This axis is not radial: it goes 10 cm in x and 10 cm in y, so its length is sqrt(200), about
  // 14.14 cm. A depth equal to that length must land on the back point, at y = 10.
  const TruncatedPyramid tilted(GlobalPoint(100.f, 0.f, 0.f), GlobalPoint(110.f, 10.f, 0.f));
  EXPECT_NEAR(tilted.getPosition(std::sqrt(200.f)).y(), 10.f, 1e-4);
  EXPECT_NEAR(tilted.length(), std::sqrt(200.f), 1e-4);
}
