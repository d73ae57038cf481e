/*
 * Tests how the tower helper turns directions, cells and module sums into tower ids, and which
 * grids and mapping files it refuses. Each test changes a small default grid where needed, turns
 * it into a parameter set and builds a helper from it; ids that come back are split into eta bin,
 * phi bin and side for comparison. Mapping files are written to the working folder first, because
 * the helper reads them while it is being constructed. The last test compares the binning with a
 * plain search over the helper's own edges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

namespace {

  constexpr double kPi = 3.14159265358979323846;

  // The defaults give eta edges 1.5, 2.0, 2.5, 3.0 and phi edges -pi, -pi/2, 0, pi/2, pi. Expected
  // bins in the tests below follow from these unless a test sets its own.
  struct Grid {
    double minEta = 1.5, maxEta = 3.0, minPhi = -kPi, maxPhi = kPi;
    int nBinsEta = 3, nBinsPhi = 4;
    std::vector<double> binsEta, binsPhi;
    bool doProw = false;
    std::string mapping;  // read when not empty
  };

  // An empty mapping name both switches reading off and leaves the file parameter out altogether.
  edm::ParameterSet config(const Grid& g) {
    edm::ParameterSet p;
    p.addParameter<bool>("doProw", g.doProw);
    p.addParameter<double>("minEta", g.minEta);
    p.addParameter<double>("maxEta", g.maxEta);
    p.addParameter<double>("minPhi", g.minPhi);
    p.addParameter<double>("maxPhi", g.maxPhi);
    p.addParameter<int>("nBinsEta", g.nBinsEta);
    p.addParameter<int>("nBinsPhi", g.nBinsPhi);
    p.addParameter<std::vector<double>>("binsEta", g.binsEta);
    p.addParameter<std::vector<double>>("binsPhi", g.binsPhi);
    p.addParameter<bool>("readMappingFile", !g.mapping.empty());
    if (!g.mapping.empty())
      p.addParameter<edm::FileInPath>("L1TTriggerTowerMapping", edm::FileInPath(g.mapping));
    return p;
  }

  // A mapping file with the given text, in the test's working folder.
  std::string writeMapping(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::current_path() / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a helper opens it.
    std::ofstream(path) << text;
    return path;
  }

  unsigned etaBin(unsigned short id) { return l1t::VexelTowerID(id).iEta(); }
  unsigned phiBin(unsigned short id) { return l1t::VexelTowerID(id).iPhi(); }
  // Reads the side from bit 15 of the raw id itself, so the check does not depend on the id class.
  bool positive(unsigned short id) { return (id >> 15) & 1u; }

  // A position in direction (eta, phi), 350 cm from the origin along z.
  GlobalPoint pointAt(double eta, double phi) {
    const double z = std::copysign(350., eta);
    // Follows from sinh(eta) = z / r: for eta 2.2, sinh is about 4.457 and r about 78.5 cm. An eta
    // of 0 would divide by zero, so callers must pass a nonzero one.
    const double r = std::fabs(z) / std::sinh(std::fabs(eta));
    return GlobalPoint(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
  }

  struct EtaCase {
    float eta;
    unsigned bin;
  };

  TEST(TowerGeometryHelper, EtaBinningAtTheEdges) {
    const VexelTriggerTowerGeometryHelper helper(config(Grid{}));
    // The width 0.5 and the edges are exact in binary, so comparing doubles for equality is sound
    // here.
    ASSERT_EQ(helper.binsEta(), (std::vector<double>{1.5, 2.0, 2.5, 3.0}));
    const std::vector<EtaCase> cases = {
        {2.0f, 0},                // an edge belongs to the bin below it
        {2.0001f, 1},             // just above it, to the bin above
        {2.7f, 2},    {3.0f, 2},  // the last edge closes the last bin
        {3.1f, 3},                // beyond it: the over-range bin
        {1.7f, 0},    {1.5f, 0},  // the first edge itself: the first bin, not bin -1 (read as 127)
        {1.2f, 0},                // below the grid: the first bin
        {0.f, 0},
    };
    // Capture starts after the helper is built, so only messages from the lookups are counted.
    edm::test::LogCapture log;
    for (const auto& c : cases)
      for (float sign : {1.f, -1.f}) {
        const unsigned short id = helper.getTriggerTowerFromEtaPhi(sign * c.eta, 0.3f);
        EXPECT_EQ(etaBin(id), c.bin) << "eta " << sign * c.eta;
        // For eta 0 the negative sign gives -0.f, which still compares as >= 0, so both passes
        // land on the positive side.
        EXPECT_EQ(positive(id), sign > 0 || c.eta == 0.f) << "eta " << sign * c.eta;
      }
    // Directions below the grid and in the over-range bin are expected results, not errors, and
    // must stay out of the log.
    EXPECT_EQ(log.count(edm::Severity::Error, "VexelTriggerTowerGeometryHelper"), 0u);
  }

  struct PhiCase {
    float phi;
    unsigned bin;
  };

  // An edge closes the bin below it, as in eta, but a phi above the range wraps to bin 0 instead
  // of getting an over-range bin. For example, 3.0 lies between pi/2 and pi and goes to bin 3,
  // while 3.5 is past pi and goes to bin 0.
  TEST(TowerGeometryHelper, PhiBinningAtTheEdges) {
    const VexelTriggerTowerGeometryHelper helper(config(Grid{}));
    const std::vector<PhiCase> cases = {
        {float(-kPi), 0},                        // below the double edge -pi in single precision: the first bin
        {-3.f, 0},        {float(-kPi / 2), 0},  // float(-pi/2) lies just below the edge
        {-1.5f, 1},       {0.f, 1},              // edge 0 closes bin 1
        {0.001f, 2},      {3.f, 3},
        {float(kPi), 0},  // float(pi) lies above the last edge: wraps to bin 0
        {3.5f, 0},        // above maxPhi: bin 0
        {-4.f, 0},        // below the first edge: the first bin
    };
    edm::test::LogCapture log;
    for (const auto& c : cases)
      EXPECT_EQ(phiBin(helper.getTriggerTowerFromEtaPhi(2.2f, c.phi)), c.bin) << "phi " << c.phi;
    EXPECT_EQ(log.count(edm::Severity::Error, "VexelTriggerTowerGeometryHelper"), 0u);
  }

  TEST(TowerGeometryHelper, SidesDifferOnlyInTheSideBit) {
    const VexelTriggerTowerGeometryHelper helper(config(Grid{}));
    const unsigned short minus = helper.getTriggerTowerFromEtaPhi(-2.2f, 1.f);
    const unsigned short plus = helper.getTriggerTowerFromEtaPhi(2.2f, 1.f);
    EXPECT_EQ(minus | 0x8000u, plus);
    EXPECT_FALSE(positive(minus));
    // Eta 2.2 lies between 2.0 and 2.5, bin 1; phi 1.0 lies between 0 and pi/2, bin 2.
    EXPECT_EQ(l1t::VexelTowerID(plus), l1t::VexelTowerID(1, 1, 2));
  }

  TEST(TowerGeometryHelper, ConfiguredEdgesAreUsedUnchanged) {
    Grid g;
    g.binsEta = {1.5, 1.6, 2.9, 3.0};
    g.binsPhi = {-1., 0., 2.};
    // Three phi edges make two bins, so the count must change with them; the four eta edges
    // already match the default of 3.
    g.nBinsPhi = 2;
    const VexelTriggerTowerGeometryHelper helper(config(g));
    // 2.5 lies between the edges 1.6 and 2.9, hence bin 1.
    EXPECT_EQ(etaBin(helper.getTriggerTowerFromEtaPhi(2.5f, 0.f)), 1u);
    EXPECT_EQ(etaBin(helper.getTriggerTowerFromEtaPhi(2.95f, 0.f)), 2u);
    EXPECT_EQ(phiBin(helper.getTriggerTowerFromEtaPhi(2.5f, 1.f)), 1u);
    EXPECT_EQ(phiBin(helper.getTriggerTowerFromEtaPhi(2.5f, -0.5f)), 0u);
  }

  // An |eta| of 2.7 is above the last edge 2.5 but below maxEta 3.0, so it is neither in a bin nor
  // over range. The helper logs one error and falls back to bin 0.
  TEST(TowerGeometryHelper, DirectionBetweenTheLastEdgeAndTheRangeIsLoggedAndGoesToBinZero) {
    Grid g;
    g.binsEta = {1.5, 2.0, 2.5};  // ends below maxEta 3.0
    g.nBinsEta = 2;
    const VexelTriggerTowerGeometryHelper helper(config(g));
    edm::test::LogCapture log;
    EXPECT_EQ(etaBin(helper.getTriggerTowerFromEtaPhi(-2.7f, 0.f)), 0u);
    ASSERT_EQ(log.count(edm::Severity::Error, "VexelTriggerTowerGeometryHelper"), 1u);
    // The message must show the signed eta, although the binning uses its absolute value.
    EXPECT_NE(log.messages()[0].text.find(" did not manage to map eta -2.7 to any Trigger Tower"), std::string::npos);
  }

  // The order of the list is fixed: index = 4 * side + 2 * eta bin + phi bin in this 2 by 2 grid,
  // with side 0 for negative. Index 6, for instance, is the positive side, eta bin 1, phi bin 0.
  TEST(TowerGeometryHelper, CoordinatesNegativeSideFirstPhiFastest) {
    Grid g;
    g.nBinsEta = 2;
    g.nBinsPhi = 2;
    g.minEta = 2.0;
    const VexelTriggerTowerGeometryHelper helper(config(g));
    const auto& coords = helper.getTowerCoordinates();
    ASSERT_EQ(coords.size(), 8u);
    const int sides[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    const unsigned etas[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const unsigned phis[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 8; ++i) {
      const l1t::VexelTowerID id(static_cast<std::uint16_t>(coords[i].rawId));
      EXPECT_EQ(id, l1t::VexelTowerID(sides[i], etas[i], phis[i])) << i;
      // Coordinates are bin centres: edges 2.0, 2.5, 3.0 give 2.25 and 2.75, with the sign of the
      // side.
      EXPECT_FLOAT_EQ(coords[i].eta, sides[i] * (etas[i] == 0 ? 2.25f : 2.75f)) << i;
      EXPECT_FLOAT_EQ(coords[i].phi, phis[i] == 0 ? float(-kPi / 2) : float(kPi / 2)) << i;
    }
  }

  struct BadGrid {
    const char* name;
    Grid grid;
    const char* message;
  };

  TEST(TowerGeometryHelper, ParameterChecksThrowConfigurationErrors) {
    // Starts from the valid default grid, so a case fails only because of what its change sets.
    auto with = [](auto change) {
      Grid g;
      change(g);
      return g;
    };
    const std::vector<BadGrid> cases = {
        {"binsEta two too long", with([](Grid& g) {
           // Five edges would make four bins, while nBinsEta stays at 3 and needs four edges.
           g.binsEta = {1.5, 2.0, 2.5, 2.8, 3.0};
         }),
         "VexelTriggerTowerGeometryHelper nBinsEta for the tower map not consistent with binsEta size"},
        {"binsPhi wrong, binsEta right", with([](Grid& g) {
           // The eta edges are correct here, so it must be the phi check that throws: two edges
           // cannot bound four bins.
           g.binsEta = {1.5, 2.0, 2.5, 3.0};
           g.binsPhi = {-1., 1.};
         }),
         "VexelTriggerTowerGeometryHelper nBinsPhi for the tower map not consistent with binsPhi size"},
        {"128 eta bins", with([](Grid& g) { g.nBinsEta = 128; }), "nBinsEta is 128"},
        {"200 phi bins", with([](Grid& g) { g.nBinsPhi = 200; }), "nBinsPhi is 200"},
        {"no eta bins", with([](Grid& g) { g.nBinsEta = 0; }), "nBinsEta is 0"},
        {"negative phi bins", with([](Grid& g) { g.nBinsPhi = -3; }), "nBinsPhi is -3"},
        {"descending edges", with([](Grid& g) {
           // The number of edges is right and only their order is wrong, so the size check does
           // not catch this first.
           g.binsEta = {1.5, 2.5, 2.0, 3.0};
         }),
         "must be strictly ascending"},
        {"empty uniform range", with([](Grid& g) { g.maxEta = 1.5; }), "above minEta"},
    };
    for (const auto& c : cases) {
      EXPECT_THROW_CATEGORY(VexelTriggerTowerGeometryHelper helper(config(c.grid)), "Configuration", c.message)
          << c.name;
    }
    // 127 bins each way fit.
    Grid g;
    g.nBinsEta = 127;
    g.nBinsPhi = 127;
    // That is 32258 towers. Real bins then run from 0 to 126, which leaves the 7-bit value 127
    // free for the over-range eta bin.
    EXPECT_EQ(VexelTriggerTowerGeometryHelper(config(g)).getTowerCoordinates().size(), 2u * 127u * 127u);
  }

  TEST(TowerGeometryHelper, NoMappingFileNeededWhenNotRead) {
    const edm::ParameterSet p = config(Grid{});
    ASSERT_FALSE(p.exists("L1TTriggerTowerMapping"));
    EXPECT_EQ(VexelTriggerTowerGeometryHelper(p).mappedCells(), 0u);
  }

  // Sets the two things placement depends on: the id for the mapping lookup and the position for
  // the direction.
  l1t::VexelTriggerCell cellAt(std::uint32_t id, const GlobalPoint& p) {
    l1t::VexelTriggerCell c;
    c.setDetId(id);
    c.setPosition(p);
    return c;
  }

  TEST(TowerGeometryHelper, MappedCellsKeepTheirTowerOthersArePlacedByPosition) {
    const std::uint32_t minusCell = VexelTriggerDetId(VexelEETrigger, -1, 0, 3, 1, 2, 3, 4).rawId();
    const std::uint32_t plusCell = VexelTriggerDetId(VexelHSiTrigger, 1, 1, 5, 2, -1, 1, 1).rawId();
    // Built like minusCell except for the side, so it also shows that a record applies to one side
    // only.
    const std::uint32_t other = VexelTriggerDetId(VexelEETrigger, 1, 0, 3, 1, 2, 3, 4).rawId();
    Grid g;
    // The second record of minusCell replaces the first.
    g.mapping = writeMapping("mapping_ok.txt", std::to_string(minusCell) + " 0 0\n" + std::to_string(plusCell) +
                                                   " 1 3\n" + std::to_string(minusCell) + "   2\n3\n");
    const VexelTriggerTowerGeometryHelper helper(config(g));
    // Three records but two distinct ids. The last record is spread over two lines, so fields are
    // separated by white space and line ends carry no meaning.
    EXPECT_EQ(helper.mappedCells(), 2u);

    const GlobalPoint far = pointAt(-1.7, 0.3);  // would be tower (-, 0, 2)
    EXPECT_EQ(helper.getTriggerTower(cellAt(minusCell, far)), l1t::VexelTowerID(-1, 2, 3).rawId());
    // The position is on the negative side, yet the tower is on the positive one: for a mapped
    // cell the side comes from its id.
    EXPECT_EQ(helper.getTriggerTower(cellAt(plusCell, far)), l1t::VexelTowerID(1, 1, 3).rawId());
    // No record lists this cell, so its direction decides: eta 2.2 is bin 1, and phi -2.0 lies
    // below -pi/2, bin 0.
    EXPECT_EQ(helper.getTriggerTower(cellAt(other, pointAt(2.2, -2.0))), l1t::VexelTowerID(1, 1, 0).rawId());

    // A module sum is placed by its position even when its id is in the mapping.
    l1t::VexelTriggerSums sum;
    sum.setDetId(minusCell);
    sum.setPosition(far);
    EXPECT_EQ(helper.getTriggerTower(sum), l1t::VexelTowerID(-1, 0, 2).rawId());
  }

  struct BadMapping {
    const char* name;
    const char* text;
    const char* message;
  };

  // The default grid has 3 eta and 4 phi bins, so 3 and 4 are the first indices out of range. The
  // index 70000 must be reported as written; cut to 16 bits it would read 4464. Records are
  // counted from 1, so a bad second line is named as record 2.
  TEST(TowerGeometryHelper, BadMappingFilesAreRejected) {
    const std::vector<BadMapping> cases = {
        {"eta index equal to nBinsEta", "2952790016 3 0\n",
         "VexelTriggerTowerGeometryHelper warning inconsistent mapping TC : 2952790016 to TT iEta: 3 iPhi: 0 when max "
         "#bins eta: 3 phi: 4"},
        {"phi index too large", "2952790016 0 4\n", "iPhi: 4 when max #bins eta: 3 phi: 4"},
        {"index beyond 16 bits", "2952790016 70000 0\n", "iEta: 70000"},
        {"malformed token", "2952790016 1 1\n2952790017 x 1\n", "record 2 of the L1TTriggerTowerMapping file"},
        {"negative number", "2952790016 -1 1\n", "is malformed"},
        {"cut short", "2952790016 1 1\n2952790017 1\n", "is incomplete"},
    };
    int n = 0;
    for (const auto& c : cases) {
      Grid g;
      // Each case gets its own file name, so no case reads text left by another.
      g.mapping = writeMapping("mapping_bad" + std::to_string(n++) + ".txt", c.text);
      EXPECT_THROW_CATEGORY(VexelTriggerTowerGeometryHelper helper(config(g)), "Configuration", c.message) << c.name;
    }
  }

  TEST(TowerGeometryHelper, MissingMappingFile) {
    Grid g;
    g.mapping = writeMapping("mapping_gone.txt", "1 1 1\n");
    // The parameter set is made while the file still exists and outside the checked statement, so
    // the expected error can come only from building the helper.
    const edm::ParameterSet p = config(g);
    std::filesystem::remove(g.mapping);
    EXPECT_THROW_CATEGORY(VexelTriggerTowerGeometryHelper helper(p), "FileInPathError", "mapping_gone.txt");
  }

  TEST(TowerGeometryHelper, DirectionsOfManyCellsAgreeWithABinarySearch) {
    // The uniform-spacing shortcut must give the bin a search over the edges gives.
    Grid g;
    g.nBinsEta = 18;
    g.nBinsPhi = 72;
    const VexelTriggerTowerGeometryHelper helper(config(g));
    const auto& be = helper.binsEta();
    const auto& bp = helper.binsPhi();
    auto searched = [](const std::vector<double>& edges, double v) {
      // Gives the first edge not below v: 0 at or below the first edge, and the number of edges
      // when v is past the last one.
      const auto k = std::lower_bound(edges.begin(), edges.end(), v) - edges.begin();
      return k;
    };
    // Eta and phi move together from one end of their range to the other, so first and last edges
    // are tried as well as the inside.
    for (int i = 0; i <= 200000; ++i) {
      const float eta = 1.5f + 1.5f * float(i) / 200000.f;
      const float phi = float(-kPi + 2 * kPi * double(i) / 200000.);
      const unsigned short id = helper.getTriggerTowerFromEtaPhi(eta, phi);
      const auto ke = searched(be, std::fabs(eta));
      const auto kp = searched(bp, phi);
      // Edge k closes bin k - 1: eta 1.6 lies between the edges 1.583 and 1.667, so the search
      // gives 2 and the bin is 1. Past the last edge the expected value is 18, the over-range bin.
      const unsigned wantEta = ke == 0 ? 0 : ke == long(be.size()) ? 18 : unsigned(ke - 1);
      // Same rule in phi, except that a value past the last edge wraps to bin 0. The final step
      // reaches this case, since float(pi) is slightly larger than the double edge.
      const unsigned wantPhi = kp == 0 ? 0 : kp == long(bp.size()) ? 0 : unsigned(kp - 1);
      // ASSERT ends the test at the first mismatch, which avoids up to 200001 repeated failures.
      ASSERT_EQ(etaBin(id), wantEta) << eta;
      ASSERT_EQ(phiBin(id), wantPhi) << phi;
    }
  }

}  // namespace
