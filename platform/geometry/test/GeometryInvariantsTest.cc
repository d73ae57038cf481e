// Invariants of the small test detector: ids, positions, validity, layer bookkeeping.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  constexpr double kSqrt3 = 1.7320508075688772;
  // Anchored at VEXEL_SOURCE_DIR, a macro that must be defined when this is compiled.
  const std::string kTestFile = std::string(VEXEL_SOURCE_DIR) + "/" + VexelDetectorGeometry::kTestDescription;

  // Built on the first call and then shared by all tests in the program, so the geometry is read
  // once and references to it stay valid between tests. It is handed out as const because a change
  // made by one test would be seen by the others.
  const VexelDetectorGeometry& testDetector() {
    static auto d = VexelDetectorGeometry::fromFile(kTestFile);
    return *d;
  }

  // Feeds the EverySection suite and the loops over sections further down, so a label added here
  // is picked up by all of them.
  const std::vector<std::string> kLabels = {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                            VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel};

  struct SiliconFields {
    // The order matters: siliconFields fills the struct by position, and as all members are int a
    // swapped pair would compile without complaint.
    int layer, wu, wv, cu, cv, type, side;
  };
  // Gives both silicon id layouts one form, choosing the decoder by detector number. A
  // scintillator id must not be passed, since it would be decoded as a silicon one; callers that
  // run on all sections test isSilicon() first.
  SiliconFields siliconFields(const DetId& id) {
    if (id.det() == DetId::Forward) {
      ProwDetId p(id);
      return {p.layer(), p.waferU(), p.waferV(), p.cellU(), p.cellV(), p.type(), p.zside()};
    }
    VexSiliconDetId s(id);
    return {s.layer(), s.waferU(), s.waferV(), s.cellU(), s.cellV(), s.type(), s.zside()};
  }
}  // namespace

// The parameter is a section label, so each test of this suite runs once per section.
class EverySection : public ::testing::TestWithParam<std::string> {};

// Checks that four views of a section agree: the id list, the cell count, the validity test and
// the dense index.
TEST_P(EverySection, ValidIdsAreUniqueAndValid) {
  auto g = testDetector().geometry(GetParam());
  ASSERT_TRUE(g);
  const auto& ids = g->getValidDetIds();
  EXPECT_EQ(ids.size(), g->numberOfCells());
  ASSERT_FALSE(ids.empty());
  std::vector<uint32_t> raw;
  raw.reserve(ids.size());
  // Dense ids have to be distinct and below totalDenseIds, but need not fill the whole range, so
  // the total may exceed the number of cells.
  std::set<uint32_t> dense;
  for (const DetId& id : ids) {
    ASSERT_TRUE(g->topology().valid(id)) << id;
    raw.push_back(id.rawId());
    const uint32_t d = g->topology().detId2denseId(id);
    // The strict bound lets a dense id index an array of totalDenseIds entries.
    ASSERT_LT(d, g->topology().totalDenseIds());
    dense.insert(d);
  }
  // Sorting comes first because adjacent_find sees only equal values that stand next to each
  // other.
  std::sort(raw.begin(), raw.end());
  EXPECT_EQ(std::adjacent_find(raw.begin(), raw.end()), raw.end()) << "an id is listed twice";
  EXPECT_EQ(dense.size(), ids.size()) << "dense index not unique";
  // The list is the same object on every call.
  EXPECT_EQ(&g->getValidDetIds(), &ids);
}

TEST_P(EverySection, BothEndcapsMirrorInZ) {
  auto g = testDetector().geometry(GetParam());
  const auto& ids = g->getValidDetIds();
  size_t positive = 0;
  for (const DetId& id : ids)
    positive += g->getPosition(id).z() > 0;
  // Compares counts only: exactly half of the ids must have z above zero. It does not pair each
  // cell with its mirror image.
  EXPECT_EQ(2 * positive, ids.size());
}

// Every cell holds its own centre, and points near the centre.
TEST_P(EverySection, ClosestCellOfACellCentreIsTheCell) {
  auto g = testDetector().geometry(GetParam());
  for (const DetId& id : g->getValidDetIds()) {
    const GlobalPoint p = g->getPosition(id);
    // A round trip from id to position and back, which must give the same id for every cell of the
    // section.
    ASSERT_EQ(g->getClosestCell(p), id) << p;
    // Positions are in cm here, so the point moves by about 0.06 cm across the layer and 0.2 cm
    // along z. The lookup therefore has to accept points slightly off the layer plane.
    ASSERT_EQ(g->getClosestCell(GlobalPoint(p.x() + 0.05f, p.y() - 0.03f, p.z() + 0.2f)), id) << p;
  }
  EXPECT_EQ(g->getClosestCell(GlobalPoint(0, 0, 330)), DetId()) << "the beam hole holds no cell";
  // A radius of 900 cm is beyond the layers; as in the beam hole, the answer is a null id.
  EXPECT_EQ(g->getClosestCell(GlobalPoint(900, 0, 330)), DetId());
}

// Neighbours are valid cells of the same layer and side, about one cell pitch away; inside a
// wafer a cell has its six lattice neighbours, and each neighbour relation is mutual there.
TEST_P(EverySection, NeighboursAreAdjacentCells) {
  auto g = testDetector().geometry(GetParam());
  const auto& c = g->topology().dddConstants();
  const auto& ids = g->getValidDetIds();
  size_t sixes = 0;
  // Takes indices 0, 7, 14 and so on, so a seventh of the cells is checked.
  for (size_t i = 0; i < ids.size(); i += 7) {
    const DetId id = ids[i];
    const GlobalPoint p = g->getPosition(id);
    const auto ns = g->neighbours(id, true);
    ASSERT_FALSE(ns.empty()) << id;
    for (const DetId& n : ns) {
      ASSERT_TRUE(g->topology().valid(n));
      ASSERT_NE(n, id);
      const GlobalPoint q = g->getPosition(n);
      // An exact comparison is intended: cells of one layer and side must share the same z value.
      ASSERT_EQ(q.z(), p.z());
      if (c.isSilicon()) {
        ASSERT_LT((q - p).mag(), 1.6 * c.cellSize(0, true) + 1.6 * c.cellSize(1, true));
      }
    }
    // Cells with fewer than six neighbours sit at an edge and are left out of the mutual check.
    if (c.isSilicon() && ns.size() == 6) {
      ++sixes;
      const auto f = siliconFields(id);
      for (const DetId& n : ns) {
        const auto fn = siliconFields(n);
        if (fn.wu != f.wu || fn.wv != f.wv)
          continue;  // across a wafer border cell sizes may differ
        const auto back = g->neighbours(n);
        ASSERT_NE(std::find(back.begin(), back.end(), id), back.end()) << id << " -> " << n;
      }
    }
  }
  // Without this count the silicon checks above could pass without having run. For tiles the
  // expected number is worked out by hand: layer 4 starts at ring 2 and has 36 phi bins, so tile
  // (2, 36) has phi neighbours 35 and 1, ring 3 outside it and nothing inside, which makes three.
  if (c.isSilicon())
    EXPECT_GT(sixes, 0u);
  else
    EXPECT_EQ(g->neighbours(VexScintillatorDetId(1, 4, 2, 36)).size(), 3u);  // first ring, phi wraps
}

INSTANTIATE_TEST_SUITE_P(TestDetector, EverySection, ::testing::ValuesIn(kLabels));

class SiliconSection : public ::testing::TestWithParam<std::string> {};

// Compares each cell with the constants of its wafer and layer, counts cells per wafer on the way,
// and then checks the counts against the wafer records.
TEST_P(SiliconSection, CellsLieInTheirWaferAtTheirLayer) {
  auto g = testDetector().geometry(GetParam());
  const auto& c = g->topology().dddConstants();
  // Half the wafer size is the distance from the centre to a flat side. The small factor leaves
  // room for rounding in the single-precision positions.
  const double half = 0.5 * c.waferSize(true) * (1 + 1e-6);
  // Unit normals at 0, 60 and 120 degrees. The absolute value of the projection covers the
  // opposite side as well, so three normals test all six sides of the hexagon.
  const double normals[3][2] = {{1, 0}, {0.5, kSqrt3 / 2}, {-0.5, kSqrt3 / 2}};
  std::map<std::tuple<int, int, int>, int> cellsPerWafer;  // positive side only
  for (const DetId& id : g->getValidDetIds()) {
    const auto f = siliconFields(id);
    const GlobalPoint p = g->getPosition(id);
    // waferZ takes no side, so the sign comes from the id. The cast is needed because positions
    // are stored as float.
    ASSERT_FLOAT_EQ(p.z(), float(f.side * c.waferZ(f.layer, true)));
    auto [wx, wy] = c.waferPosition(f.wu, f.wv, true);
    for (const auto& n : normals)
      ASSERT_LE(std::abs((p.x() - wx) * n[0] + (p.y() - wy) * n[1]), half) << "cell outside its wafer: " << id;
    auto [rMin, rMax] = c.rangeRLayer(f.layer, true);
    // The annulus limits apply to the cell centre, so a cell whose body crosses the edge still
    // counts when its centre is inside.
    ASSERT_GE(p.perp(), rMin * (1 - 1e-6));
    ASSERT_LE(p.perp(), rMax * (1 + 1e-6));
    // Thickness follows the wafer's radius, and N follows the thickness.
    ASSERT_EQ(f.type, c.waferTypeByPosition(f.wu, f.wv));
    ASSERT_EQ(f.type, c.getTypeHex(f.layer, f.wu, f.wv));
    // Type 0 has N = 12 and the other types N = 8, so u and v stay below 24 or 16.
    ASSERT_LT(std::max(f.cu, f.cv), 2 * (f.type == 0 ? 12 : 8));
    auto wp = g->getWaferPosition(id);
    ASSERT_FLOAT_EQ(wp.x(), float(wx));
    // Counting both sides would double the numbers, while the wafer record holds the count for one
    // side.
    if (f.side > 0)
      ++cellsPerWafer[{f.layer, f.wu, f.wv}];
  }
  // Each wafer's cell count is that of the constants: full wafers hold 3 N^2 cells.
  int full = 0, partial = 0;
  // With 3 N^2 cells a full wafer holds 432 cells for N = 12 and 192 for N = 8. A wafer cut by a
  // layer edge may not exceed that.
  for (const auto& [key, n] : cellsPerWafer) {
    auto [layer, u, v] = key;
    const auto* w = c.wafer(layer, u, v);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(uint32_t(n), w->nCells);
    const int nside = c.getUVMax(w->type);
    if (w->full) {
      EXPECT_EQ(n, 3 * nside * nside);
      ++full;
    } else {
      EXPECT_LE(n, 3 * nside * nside);
      ++partial;
    }
  }
  // Shows that both branches above were taken at least once.
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0) << "the test detector should have wafers cut by the layer edges";
}

TEST_P(SiliconSection, TriggerCellListsPartitionEachWafer) {
  auto g = testDetector().geometry(GetParam());
  const auto& c = g->topology().dddConstants();
  // Trigger ids carry their own subdetector number, so the section has to be mapped to it before
  // an id can be built.
  const int subdet = c.isProw() ? ProwTrigger : (c.detector() == DetId::VexelEE ? VexelEETrigger : VexelHSiTrigger);
  for (int layer : c.layerNumbers()) {
    for (const auto& w : c.wafers(layer)) {
      // Collects the cells of all trigger cells of one wafer. A failed insert means that two
      // trigger cells claim the same cell; together with the final count and the cellInWafer test
      // this proves that each cell belongs to exactly one.
      std::set<std::pair<int, int>> seen;
      // Runs over the whole 8 by 8 grid; a pair with empty lists adds nothing to the set.
      for (int tu = 0; tu < 8; ++tu)
        for (int tv = 0; tv < 8; ++tv) {
          VexelTriggerDetId tc(subdet, 1, w.type, layer, w.u, w.v, tu, tv);
          auto us = tc.cellU();
          auto vs = tc.cellV();
          // The two lists are read in parallel, where entry i of each makes one cell, so their
          // lengths must match.
          ASSERT_EQ(us.size(), vs.size());
          for (size_t i = 0; i < us.size(); ++i) {
            ASSERT_TRUE(seen.insert({us[i], vs[i]}).second);
            // Each listed cell folds back onto its trigger cell.
            ASSERT_EQ(VexelTriggerDetId::foldCell(us[i], vs[i], w.type), std::make_pair(tu, tv));
          }
        }
      const int n = c.getUVMax(w.type);
      // Disjoint lists alone would not show that cells are missing; the full 3 N^2 does. Wafers
      // cut by an edge are held to the same number, because trigger cells ignore the cut.
      ASSERT_EQ(seen.size(), size_t(3 * n * n)) << "layer " << layer << " wafer " << w.u << "," << w.v;
      for (auto [u, v] : seen)
        ASSERT_TRUE(VexelBlueprintConstants::cellInWafer(w.type, u, v));
    }
  }
}

TEST_P(SiliconSection, InvalidIdsAreRefused) {
  auto g = testDetector().geometry(GetParam());
  const auto& t = g->topology();
  const auto& c = t.dddConstants();
  // Starting from an id known to be valid, most refusals below change one field, so the result can
  // be traced to that field.
  const DetId good = g->getValidDetIds().front();
  const auto f = siliconFields(good);
  auto make = [&](int side, int type, int layer, int wu, int wv, int cu, int cv) -> DetId {
    if (c.isProw())
      return ProwDetId(side, type, layer, wu, wv, cu, cv);
    return VexSiliconDetId(c.detector(), side, type, layer, wu, wv, cu, cv);
  };
  // Rebuilding the good id unchanged shows that the helper packs the fields correctly; otherwise
  // the refusals below would prove nothing.
  EXPECT_TRUE(t.valid(make(f.side, f.type, f.layer, f.wu, f.wv, f.cu, f.cv)));
  EXPECT_TRUE(t.valid(make(-f.side, f.type, f.layer, f.wu, f.wv, f.cu, f.cv)));
  // The modulo keeps the type within the existing ones, so the id is refused for not matching its
  // wafer and not for an unknown type.
  EXPECT_FALSE(t.valid(make(f.side, (f.type + 1) % c.numberOfTypes(), f.layer, f.wu, f.wv, f.cu, f.cv)))
      << "wrong thickness type";
  if (!c.isProw()) {  // every Prow layer number exists
    // A precondition of the next check: if the section had a layer 31, the refusal would not be
    // about the layer.
    ASSERT_FALSE(c.layerExists(31));
    EXPECT_FALSE(t.valid(make(f.side, f.type, 31, f.wu, f.wv, f.cu, f.cv))) << "layer not in the section";
  }
  EXPECT_FALSE(t.valid(make(f.side, f.type, f.layer, 15, 15, f.cu, f.cv))) << "wafer not in the layer";
  const int n = c.getUVMax(f.type);
  // For N = 8 this is cell (0, 8). Both numbers are below 2N, so a plain range check would accept
  // it and only the hexagon condition refuses it.
  EXPECT_FALSE(t.valid(make(f.side, f.type, f.layer, f.wu, f.wv, 0, n))) << "cell outside the wafer (v - u = N)";
  // Here u is one past its highest value, 2N - 1.
  EXPECT_FALSE(t.valid(make(f.side, f.type, f.layer, f.wu, f.wv, 2 * n, 2 * n - 1)));
  EXPECT_FALSE(t.valid(DetId()));
  // An id of another detector must be refused even when its layer number exists in this section.
  EXPECT_FALSE(t.valid(VexScintillatorDetId(0, f.layer, 3, 3)));
  // A cell of a wafer cut by the layer edge, outside the annulus, is refused; the geometry of the
  // wafer still places it.
  int refused = 0;
  for (int layer : c.layerNumbers())
    for (const auto& w : c.wafers(layer)) {
      // Full wafers have no cells cut away, so only partial ones can show the effect.
      if (w.full)
        continue;
      const int nn = c.getUVMax(w.type);
      for (int cu = 0; cu < 2 * nn; ++cu)
        for (int cv = 0; cv < 2 * nn; ++cv) {
          // The loop covers a square of 2N by 2N pairs, of which only 3 N^2 are cells: 192 of 256
          // for N = 8.
          if (!VexelBlueprintConstants::cellInWafer(w.type, cu, cv))
            continue;
          const DetId id = make(1, w.type, layer, w.u, w.v, cu, cv);
          auto [rMin, rMax] = c.rangeRLayer(layer, true);
          const double r = g->getPosition(id).perp();
          const bool inside = r >= rMin && r <= rMax;
          // Centres within 1e-4 cm of a limit are skipped, since rounding to float could put them
          // on either side of it.
          if (std::abs(r - rMin) > 1e-4 && std::abs(r - rMax) > 1e-4) {
            ASSERT_EQ(t.valid(id), inside) << id << " r=" << r;
          }
          refused += !t.valid(id);
        }
    }
  // Guards against a pass in which no cell was cut away.
  EXPECT_GT(refused, 0);
}

// The scintillator section is left out because siliconFields cannot decode its ids.
INSTANTIATE_TEST_SUITE_P(TestDetector, SiliconSection,
                         ::testing::Values(VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                           VexelDetectorGeometry::kProwLabel));

// Recomputes ring, z and phi bin of every tile from its position and compares them with the id,
// then tries ids at the limits of layer 4.
TEST(ScintillatorSection, TilesLieBetweenTheirRingRadii) {
  auto g = testDetector().geometry(VexelDetectorGeometry::kHScLabel);
  const auto& c = g->topology().dddConstants();
  const double twoPi = 6.283185307179586;
  for (const DetId& id : g->getValidDetIds()) {
    VexScintillatorDetId t(id);
    const GlobalPoint p = g->getPosition(id);
    auto [rIn, rOut] = c.ringRadii(t.ring(), true);
    ASSERT_GT(p.perp(), rIn);
    ASSERT_LT(p.perp(), rOut);
    auto [first, last] = c.getREtaRange(t.layer());
    ASSERT_GE(t.ring(), first);
    ASSERT_LE(t.ring(), last);
    ASSERT_FLOAT_EQ(p.z(), float(t.zside() * c.waferZ(t.layer(), true)));
    // atan2 returns values from -pi to pi, while the bins count upward from zero, so negative
    // angles are moved up by a full turn.
    double phi = std::atan2(p.y(), p.x());
    if (phi < 0)
      phi += twoPi;
    const int nPhi = c.getPhiBins(t.layer());
    // Bins start at 1. With 36 bins each is 10 degrees wide, so a centre at 355 degrees gives 35 +
    // 1 = 36. Centres lie well inside their bin, so truncation is not disturbed by rounding.
    ASSERT_EQ(int(phi / (twoPi / nPhi)) + 1, t.iphi());
    ASSERT_EQ(t.type(), c.getTypeTrap(t.layer()));
  }
  // First ring per layer, as described.
  EXPECT_EQ(c.getREtaRange(3), std::make_pair(1, 6));
  EXPECT_EQ(c.getREtaRange(4), std::make_pair(2, 6));
  // A layer that the section does not have gives the pair (0, 0).
  EXPECT_EQ(c.getREtaRange(2), std::make_pair(0, 0));
  EXPECT_EQ(c.layers(true), 2u);
  const auto& topo = g->topology();
  EXPECT_FALSE(topo.valid(VexScintillatorDetId(1, 4, 1, 1))) << "ring below the layer's first ring";
  // A negative ring number selects the negative side, so this is ring 2 at the last phi bin.
  EXPECT_TRUE(topo.valid(VexScintillatorDetId(1, 4, -2, 36)));
  EXPECT_FALSE(topo.valid(VexScintillatorDetId(1, 4, 2, 37))) << "phi beyond the layer's bins";
  EXPECT_FALSE(topo.valid(VexScintillatorDetId(1, 4, 2, 0)));
  EXPECT_FALSE(topo.valid(VexScintillatorDetId(0, 4, 2, 1))) << "wrong tile type";
  EXPECT_FALSE(topo.valid(VexScintillatorDetId(1, 4, 2, 1, true))) << "trigger-cell flag";
  EXPECT_TRUE(topo.valid(VexScintillatorDetId(1, 4, 2, 1, false, 1))) << "the SiPM flag is not looked at";
  EXPECT_TRUE(c.tileSiPMSmall(4, 6));
  EXPECT_FALSE(c.tileSiPMSmall(4, 2));
}

TEST(Constants, LayersZAndModes) {
  const auto& d = testDetector();
  const auto& ee = *d.constants(VexelDetectorGeometry::kEELabel);
  EXPECT_EQ(ee.layers(true), 4u);
  // The flag selects the unit: true gives 321.5 cm, false the same plane as 3215 mm.
  EXPECT_DOUBLE_EQ(ee.waferZ(2, true), 321.5);
  EXPECT_DOUBLE_EQ(ee.waferZ(2, false), 3215.0);
  // Layer 9 does not exist, and the answer is 0 and not an error, so callers cannot tell a missing
  // layer from the value alone.
  EXPECT_DOUBLE_EQ(ee.waferZ(9, true), 0.0);
  EXPECT_EQ(ee.geomMode(), VexelGeometryMode::Hexagon8Full);
  EXPECT_EQ(d.constants(VexelDetectorGeometry::kHScLabel)->geomMode(), VexelGeometryMode::Trapezoid);
  const auto& prow = *d.constants(VexelDetectorGeometry::kProwLabel);
  EXPECT_EQ(prow.layers(true), 8u);
  for (const auto& label : kLabels) {
    const int mode = d.constants(label)->geomMode();
    EXPECT_TRUE(mode >= 3 && mode <= 9) << label;
  }
  // Cell positions in mm are ten times those in cm; local plus wafer centre gives the global one.
  auto cm = ee.locateCell(1, 1, 0, 5, 7, true, true);
  // The first flag selects cm or mm, the second global or wafer-local coordinates. All three calls
  // use cell (5, 7) of wafer (1, 0) in layer 1, the wafer whose centre is fetched below.
  auto mm = ee.locateCell(1, 1, 0, 5, 7, false, true);
  auto local = ee.locateCell(1, 1, 0, 5, 7, true, false);
  auto [wx, wy] = ee.waferPosition(1, 0, true);
  // The tolerance of 1e-3 mm equals the 1e-4 cm used for the other two comparisons.
  EXPECT_NEAR(mm.first, 10 * cm.first, 1e-3);
  EXPECT_NEAR(cm.first, local.first + wx, 1e-4);
  EXPECT_NEAR(cm.second, local.second + wy, 1e-4);
}

TEST(Constants, OlderWaferNumbersAndHalfCells) {
  const auto& ee = *testDetector().constants(VexelDetectorGeometry::kEELabel);
  for (const auto& w : ee.wafers(1)) {
    // The single number must convert back to the same (u, v) pair for each wafer of the layer.
    const int number = VexelBlueprintConstants::olderWaferNumber(w.u, w.v);
    EXPECT_EQ(VexelBlueprintConstants::olderWaferUV(number), std::make_pair(w.u, w.v));
    // waferTypeL counts types from 1 and keeps 0 for a wafer it does not know, so type 0 is
    // returned as 1. waferType below counts from 0.
    EXPECT_EQ(ee.waferTypeL(number), w.type + 1);
    EXPECT_EQ(ee.waferType(VexelDetId(VexEE, 1, 1, 1, number, 0), false), w.type);
  }
  EXPECT_EQ(ee.waferTypeL(100000), 0);
  EXPECT_EQ(ee.waferTypeL(-1), 0);
  // The wafer edge cuts cells on three of its sides: a fine wafer has partial cells, the central
  // ones are whole.
  int partial = 0;
  // The grid spans 2N = 24 in each direction for type 0, so it covers every cell of a fine wafer.
  for (int u = 0; u < 24; ++u)
    for (int v = 0; v < 24; ++v)
      partial += ee.isPartialCell(0, u, v);
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, 3 * 24);
  EXPECT_FALSE(ee.isPartialCell(0, 11, 11));
  EXPECT_FALSE(ee.isHalfCell(100000, 0));
}

TEST(CaloGeometry, FindsEverySection) {
  const auto& d = testDetector();
  const CaloGeometry& calo = d.caloGeometry();
  // Compares addresses: the combined geometry must refer to the section objects of the detector
  // and not to copies.
  EXPECT_EQ(calo.getSubdetectorGeometry(DetId::VexelEE, 0), d.geometry(VexelDetectorGeometry::kEELabel).get());
  EXPECT_EQ(calo.getSubdetectorGeometry(DetId::VexelHSc, 0), d.geometry(VexelDetectorGeometry::kHScLabel).get());
  EXPECT_EQ(calo.getSubdetectorGeometry(DetId::Forward, Prow), d.geometry(VexelDetectorGeometry::kProwLabel).get());
  // A subdetector without geometry gives a null pointer here and an empty list from
  // getValidDetIds.
  EXPECT_EQ(calo.getSubdetectorGeometry(DetId::Hcal, 2), nullptr);
  EXPECT_TRUE(calo.getValidDetIds(DetId::Hcal, 2).empty());
  size_t total = 0;
  for (const auto& label : kLabels) {
    auto g = d.geometry(label);
    total += g->getValidDetIds().size();
    // Negative-side ids carry other bits in 25-27 but find the same section.
    const DetId id = g->getValidDetIds().back();
    EXPECT_EQ(calo.getSubdetectorGeometry(id), g.get());
    EXPECT_TRUE(calo.present(id));
    const CaloCellGeometry cell = calo.getGeometry(id);
    ASSERT_TRUE(cell.valid());
    EXPECT_EQ(cell.getPosition(), g->getPosition(id));
    EXPECT_FLOAT_EQ(cell.etaPos(), g->getPosition(id).eta());
    // Absolute values are compared because the cell may lie on the negative side; a positive depth
    // must move the point away from the origin on either side.
    EXPECT_GT(std::abs(cell.getPosition(1.f).z()), std::abs(cell.getPosition().z()));
  }
  // Equal totals show that the combined list neither drops nor adds cells.
  EXPECT_EQ(calo.getValidDetIds().size(), total);
  // A section places only its own ids.
  const DetId hsiCell = d.geometry(VexelDetectorGeometry::kHSiLabel)->getValidDetIds().front();
  // An id of another section gives a default point instead of an exception, so callers have to
  // check present() if they cannot be sure of the id.
  EXPECT_EQ(d.geometry(VexelDetectorGeometry::kEELabel)->getPosition(hsiCell), GlobalPoint());
  EXPECT_FALSE(d.geometry(VexelDetectorGeometry::kEELabel)->present(hsiCell));
  EXPECT_FALSE(calo.getGeometry(DetId(DetId::Hcal, 2)).valid());
}

TEST(RecHitTools, LayersSidesAndThickness) {
  const auto& d = testDetector();
  vexel::RecHitTools tools;
  // Before setGeometry the type is 0. The layer numbers tested below are available only after that
  // call.
  EXPECT_EQ(tools.getGeometryType(), 0);
  tools.setGeometry(d.caloGeometry());
  EXPECT_EQ(tools.getGeometryType(), 1);
  EXPECT_EQ(tools.lastLayerEE(), 4u);
  EXPECT_EQ(tools.lastLayerEE(true), 6u);
  EXPECT_EQ(tools.lastLayerFH(), 8u);
  // The scintillator starts at its own layer 3, which is 7 once the four EE layers are counted.
  EXPECT_EQ(tools.firstLayerBH(), 7u);
  EXPECT_EQ(tools.lastLayerBH(), 8u);
  EXPECT_EQ(tools.getLayer(DetId::Forward, false), 8u);
  EXPECT_EQ(tools.getLayer(DetId::Forward, true), 8u);
  EXPECT_EQ(tools.getLayer(ForwardEmpty), 8u);
  EXPECT_EQ(tools.getLayer(VexEE), 4u);
  EXPECT_EQ(tools.getLayer(Prow), 8u);

  struct Case {
    DetId id;
    unsigned layerWithOffset;
    // A side of 0 means the id has no known side, and a thickness index of -1 means it has no
    // silicon thickness.
    int side, thickIndex;
    float thickness;
  };
  // The four EE layers are added to the layers behind them: silicon layer 2 becomes 6 and tile
  // layer 4 becomes 8, while EE layer 3 and Prow layer 7 stay as they are. Type 1 stands for 200
  // and type 2 for 300. Tiles report thickness 0, and the Hcal id gives 0 for both layer and side.
  const std::vector<Case> cases = {
      {VexSiliconDetId(DetId::VexelEE, -1, 1, 3, 2, 0, 4, 4), 3, -1, 1, 200.f},
      {VexSiliconDetId(DetId::VexelHSi, 1, 2, 2, -3, 0, 1, 1), 6, 1, 2, 300.f},
      {VexScintillatorDetId(1, 4, -3, 7), 8, -1, -1, 0.f},
      {ProwDetId(1, 1, 7, 1, 1, 0, 0), 7, 1, 1, 200.f},
      {VexelDetId(VexHEF, 1, 2, 1, 500, 3), 6, 1, -1, 0.f},
      {DetId(DetId::Hcal, 2), 0, 0, -1, 0.f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools.getLayerWithOffset(c.id), c.layerWithOffset) << c.id;
    EXPECT_EQ(tools.zside(c.id), c.side) << c.id;
    // Leaves out the Forward id that is not a Prow one, so its thickness columns above are
    // placeholders and are not checked.
    if (c.id.det() != DetId::Forward || c.id.subdetId() == Prow) {
      EXPECT_EQ(tools.getSiThickIndex(c.id), c.thickIndex) << c.id;
      EXPECT_FLOAT_EQ(tools.getSiThickness(c.id), c.thickness) << c.id;
    }
  }
  const DetId id = d.geometry(VexelDetectorGeometry::kHSiLabel)->getValidDetIds()[100];
  EXPECT_EQ(tools.getPosition(id), d.caloGeometry().getPosition(id));
  // Layer numbers include the offset here as well, so 6 is the second silicon layer behind the EE.
  EXPECT_FLOAT_EQ(tools.getPositionLayer(6).z(), 365.f);
  EXPECT_FLOAT_EQ(tools.getPositionLayer(2).z(), 321.5f);
  EXPECT_FLOAT_EQ(tools.getPositionLayer(3, true).z(), 1004.f);
  const GlobalPoint p = tools.getPosition(id);
  EXPECT_FLOAT_EQ(tools.getEta(id), p.eta());
  // The second argument is an energy, and the transverse part is energy over cosh(eta): at eta =
  // 2, 10 gives about 2.66.
  EXPECT_FLOAT_EQ(tools.getPt(id, 10.f), 10.f / std::cosh(p.eta()));
}
