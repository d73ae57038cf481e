/*
 * Checks the tile-calorimeter id, geometry and sensitive detector against fixed expected numbers.
 * config() builds the parameters and make() creates the detector through the plugin factory, so
 * the detector tests also depend on its registration. Those tests feed it single HandStep objects.
 * The filter test encloses each step in begin-of-event and end-of-event signals before it collects
 * the hits with fillHits(), while the Birks test reads them from the detector directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/test/HandSteps.h"
#include "platform/testing/LogCapture.h"
#include "testbeam/ahcal/AHCalDetId.h"
#include "testbeam/ahcal/AHCalGeometry.h"
#include "testbeam/ahcal/AHCalSD.h"

namespace {
  // The defaults leave Birks' law off and set the cuts that HitFilterThresholds probes: 0.1 for
  // EminHit and 500 for TmaxHit.
  edm::ParameterSet config(bool useBirk = false, double emin = 0.1, double tmax = 500.) {
    edm::ParameterSet tb;
    tb.addParameter<bool>("IgnoreTrackID", false);
    tb.addParameter<double>("TimeSliceUnit", 1.0);
    tb.addParameter<bool>("UseBirkLaw", useBirk);
    tb.addParameter<double>("BirkC1", 0.013);
    tb.addParameter<double>("BirkC2", 9.6e-6);
    tb.addParameter<double>("BirkC3", 1.0);
    tb.addParameter<double>("EminHit", emin);
    edm::ParameterSet p;
    p.addParameter<edm::ParameterSet>("AHCalSD", tb);
    p.addParameter<edm::ParameterSet>("CaloSD", edm::ParameterSet().addParameter<double>("TmaxHit", tmax));
    return p;
  }

  std::unique_ptr<SensitiveCaloDetector> make(const edm::ParameterSet& p, SimActivityRegistry& reg) {
    edm::ModuleBase module;
    auto maker = SensitiveDetectorPluginFactory::get()->create("AHcalSensitiveDetector", edm::ParameterSet(),
                                                               edm::ConsumesCollector(&module));
    SensitiveDetectorCatalog catalog;
    return maker->make("AHcalHits", catalog, p, nullptr, reg);
  }

  std::string print(const AHCalDetId& id) {
    std::ostringstream os;
    os << id;
    return os.str();
  }
}  // namespace

// In the expected words the column takes bits 0-6, the row bits 7-12 and the depth starts at bit
// 14. Positive numbers are stored as they are, zero as 16 and a negative v as 16 - v: for (3, -2,
// 5) the fields are 3, 18 and 5. So 16 reads back as 0, -47 and -111 just fill their fields with
// 63 and 127, and -48, -112 and depth 64 wrap to 0.
TEST(AHCalDetId, PacksAndUnpacksRowColumnDepth) {
  struct Case {
    int row, col, depth;
    uint32_t raw;
    int urow, ucol, udepth;
  } cases[] = {
      {3, -2, 5, 0x4e016192u, 3, -2, 5},         {0, 0, 0, 0x4e002810u, 0, 0, 0},
      {16, 16, 1, 0x4e006810u, 0, 0, 1},         {-48, -112, 2, 0x4e00a000u, 0, 0, 2},
      {-47, -111, 3, 0x4e00ffffu, -47, -111, 3}, {15, 15, 63, 0x4e0fe78fu, 15, 15, 63},
      {1, 1, 64, 0x4e002081u, 1, 1, 0},
  };
  for (const auto& c : cases) {
    const AHCalDetId id(c.row, c.col, c.depth);
    EXPECT_EQ(id.rawId(), c.raw) << c.row << " " << c.col << " " << c.depth;
    EXPECT_EQ(id.irow(), c.urow);
    EXPECT_EQ(id.icol(), c.ucol);
    EXPECT_EQ(id.depth(), c.udepth);
  }
  // The undefined id is the one for (0, 0, 0), not a raw value of 0.
  EXPECT_EQ(AHCalDetId::Undefined.rawId(), 0x4e002810u);
  EXPECT_EQ(print(AHCalDetId(3, -2, 5)), "(AHCal 3,-2,5)");
}

TEST(AHCalDetId, ConversionFromDetIdChecksTheDetector) {
  const AHCalDetId zero{DetId(0u)};
  // Raw 0 is accepted as a null id and kept as it is, without the detector bits.
  EXPECT_EQ(zero.rawId(), 0u);
  EXPECT_EQ(zero.irow(), 0);
  EXPECT_EQ(zero.icol(), 0);
  EXPECT_EQ(zero.depth(), 0);
  EXPECT_EQ(AHCalDetId(DetId(0x4e016192u)).irow(), 3);
  // Caught explicitly because the category and the message are checked too, not only the type.
  try {
    AHCalDetId bad{DetId(DetId::Hcal, 6)};
    FAIL() << "no error";
  } catch (const vyr::Exception& e) {
    EXPECT_EQ(e.category(), "Invalid DetId");
    EXPECT_EQ(e.message(), "Cannot initialize AHCalDetId from 4c000000");
  }
  EXPECT_THROW(AHCalDetId{DetId(0x10000001u)}, vyr::Exception);
}

TEST(AHCalGeometry, TileCentresAndLayerZ) {
  edm::ParameterSet p;
  p.addParameter<double>("TileSizeX", 30.).addParameter<double>("TileSizeY", 20.);
  p.addParameter<double>("LayerSpacing", 25.).addParameter<double>("FirstLayerZ", 100.);
  const AHCalGeometry g(p);
  // Column 3 with size 30 has its centre at 2.5 * 30 = 75, row 2 with size 20 at 1.5 * 20 = 30,
  // and depth 2 lies at 100 + 25 = 125. The unequal sizes expose a swap of x and y.
  struct Case {
    int row, col, depth;
    double x, y, z;
  } cases[] = {
      {1, 1, 1, 15, 10, 100},     {2, 3, 2, 75, 30, 125}, {-1, -1, 3, -15, -10, 150},
      {-2, -3, 1, -75, -30, 100}, {0, 0, 0, 15, 10, 75},  // row/column 0 sit with 1; depth 0 one spacing before
  };
  for (const auto& c : cases) {
    const AHCalDetId id(c.row, c.col, c.depth);
    EXPECT_DOUBLE_EQ(g.getXY(id).first, c.x) << c.col;
    EXPECT_DOUBLE_EQ(g.getXY(id).second, c.y) << c.row;
    EXPECT_DOUBLE_EQ(g.getZ(id), c.z) << c.depth;
  }
  p.addParameter<double>("TileSizeX", 0.);
  EXPECT_THROW(AHCalGeometry{p}, vyr::Exception);
  EXPECT_THROW(AHCalGeometry{edm::ParameterSet()}, edm::Exception);
}

TEST(AHCalSD, TileIdsFromCopyNumbers) {
  auto sc = simtest::material("Polystyrene", 1.032);
  simtest::Volumes v(sc.get());
  SimActivityRegistry reg;
  auto sd = make(config(), reg);
  auto* ahcal = dynamic_cast<AHCalSD*>(sd.get());
  // Of the tile number the last two digits are the column and the two before them the row; 10000
  // makes the column negative and 100000 the row, so 110203 is row -2, column -3.
  struct Case {
    int tile, layer, row, col;
  } cases[] = {{10203, 5, 2, -3}, {110203, 5, -2, -3}, {203, 1, 2, 3}, {100203, 7, -2, 3}, {0, 2, 0, 0}};
  for (const auto& c : cases) {
    auto t = v.touchable({{"Tile", "Tile", c.tile}, {"Layer", "Layer", c.layer}, {"World", "World", 0}});
    simtest::HandStep s;
    s.in(t.get(), sc.get());
    const uint32_t id = sd->setDetUnitId(&s.step());
    EXPECT_EQ(id, AHCalDetId(c.row, c.col, c.layer).rawId()) << c.tile;
    int row, col, depth;
    EXPECT_TRUE(ahcal->unpackIndex(id, row, col, depth));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(depth, c.layer);
  }
  EXPECT_EQ(AHCalDetId(0, 0, 2).rawId() & 0x1fffu, (16u << 7) | 16u);  // row and column 0 stored as 16
  // Starting from 9 shows that a failed unpackIndex() sets the outputs to 0.
  int row = 9, col = 9, depth = 9;
  EXPECT_FALSE(ahcal->unpackIndex(0u, row, col, depth));
  EXPECT_EQ(row + col + depth, 0);
  EXPECT_FALSE(ahcal->unpackIndex(0x4c002000u, row, col, depth));
}

TEST(AHCalSD, HitFilterThresholds) {
  auto sc = simtest::material("Polystyrene", 1.032);
  simtest::Volumes v(sc.get());
  auto t = v.touchable({{"Tile", "Tile", 101}, {"Layer", "Layer", 1}, {"World", "World", 0}});
  SimActivityRegistry reg;
  auto sd = make(config(false, 0.1, 500.), reg);
  // An energy equal to the threshold is dropped, a time equal to the limit is kept. NaN compares
  // false with the limit and must be dropped as well.
  struct Case {
    double energy, time;
    bool kept;
  } cases[] = {{0.1, 10, false},
               {0.1000001, 10, true},
               {0.5, 500, true},
               {0.5, 500.001, false},
               {0.5, std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    const BeginOfEvent b(nullptr);
    reg.beginOfEventSignal_(&b);
    simtest::HandStep s;
    s.in(t.get(), sc.get()).deposit(c.energy).at(c.time);
    s.track().SetWeight(0.);  // a weight of 0 counts as 1
    sd->ProcessHits(&s.step(), nullptr);
    const EndOfEvent e(nullptr);
    reg.endOfEventSignal_(&e);
    PCaloHitContainer hits;
    sd->fillHits(hits, "AHcalHits");
    EXPECT_EQ(hits.size(), c.kept ? 1u : 0u) << c.energy << " at " << c.time;
    if (c.kept) {
      // The step's deposit is in MeV and the stored hit in GeV: 0.5 becomes 0.0005.
      EXPECT_FLOAT_EQ(hits[0].energy(), float(c.energy / 1000));
    }
  }
}

TEST(AHCalSD, BirksLawInEveryMaterialAndTheSettingsMessage) {
  auto sc = simtest::material("Polystyrene", 1.032);
  auto fe = simtest::material("Iron", 7.874);
  simtest::Volumes v(sc.get());
  auto t = v.touchable({{"Tile", "Tile", 101}, {"Layer", "Layer", 1}, {"World", "World", 0}});
  SimActivityRegistry reg;
  // Must exist before make(), because the message is written during construction.
  edm::test::LogCapture log;
  auto sd = make(config(true, 0.), reg);
  auto* ahcal = dynamic_cast<AHCalSD*>(sd.get());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].category, "HcalSim");
  std::ostringstream kb;
  kb << 0.013 * 6.241509074460761e19;
  EXPECT_EQ(log.messages()[0].text, "AHCalSD::  Use of Birks law is set to      1  with three constants kB = " +
                                        kb.str() + ", C1 = 9.6e-06, C2 = 1\nAHCalSD:: Threshold for storing hits: 0");
  EXPECT_EQ(reg.connections(),
            (std::vector<std::string>{"BeginOfRun", "BeginOfEvent", "BeginOfTrack", "EndOfTrack", "EndOfEvent"}));
  for (const G4Material* m : {sc.get(), fe.get()}) {
    const BeginOfEvent b(nullptr);
    reg.beginOfEventSignal_(&b);
    simtest::HandStep s;
    s.in(t.get(), m).deposit(1.0, 0.5);
    sd->ProcessHits(&s.step(), nullptr);
    const double birk = ahcal->getAttenuation(&s.step(), 0.013 * 6.241509074460761e19, 9.6e-6, 1.0);
    // The deposit is 1.0, so the hit energy equals the attenuation factor; a factor clearly below
    // 1 makes the next check fail if the law were not applied.
    EXPECT_LT(birk, 0.99);
    EXPECT_NEAR(ahcal->hits().at(0).getEnergyDeposit(), birk, 1e-12) << m->GetName();
  }
  auto p = config();
  // tb is a copy, so it has to be put back into p once EminHit is removed; without that key,
  // construction throws instead of using a default.
  auto tb = p.getParameter<edm::ParameterSet>("AHCalSD");
  tb.eraseParameter("EminHit");
  p.addParameter<edm::ParameterSet>("AHCalSD", tb);
  EXPECT_THROW(make(p, reg), edm::Exception);
}
