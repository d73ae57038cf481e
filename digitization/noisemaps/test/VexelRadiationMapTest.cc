// Reading dose-map files and evaluating dose and fluence.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "digitization/noisemaps/VexelRadiationMap.h"
#include "digitization/noisemaps/test/MapFileFixture.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  // Columns d0 to d4 are the dose polynomial in log10, taken in the distance from reference radius
  // d5. Columns d6 to d10 and d11 do the same for the fluence. The lines put an overlong record, a
  // short one, a repeated key and plain text before the reader.
  const char* kMap =
      "# sub-detector layer d0..d11\n"
      "\n"
      "8 1 1.5 0.1 0.01 0.001 0.0001 30 14 -0.01 0 0 0 40 999 888\n"  // two extra fields
      "8 2 2 0 0 0 0\n"                                               // d5..d11 missing
      "9 3 1 0 0 0 0 0 1 0 0 0 0 0\n"
      "9 3 3 0 0 0 0 10 15 0 0 0 0 20\n"  // replaces the line above
      "header words are skipped\n";
}  // namespace

using RadiationMapTest = MapFileFixture;

TEST_F(RadiationMapTest, EmptyFileNameMeansNoMap) {
  VexelRadiationMap map;
  // An empty name is accepted and leaves the table empty, but the algorithm bits passed with it
  // are still stored.
  map.setDoseMap("", 5);
  EXPECT_TRUE(map.getDoseMap().empty());
  EXPECT_EQ(map.algoBits(), 5u);
  EXPECT_EQ(map.getDoseValue(8, 1, 50.), 0.);
  // With no entry the logarithmic form returns the fixed value -10, since the logarithm of a zero
  // dose would be minus infinity.
  EXPECT_EQ(map.getDoseValue(8, 1, 50., true), -10.);
  EXPECT_DOUBLE_EQ(map.doseScale(), 0.1);
}

TEST_F(RadiationMapTest, FileRules) {
  VexelRadiationMap map;
  map.setDoseMap(write("dose.txt", kMap), 3);
  const auto& table = map.getDoseMap();
  // Four records give three keys, because (9, 3) occurs twice. The comment, the blank line and the
  // line of words add none.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at({8, 1}).d[11], 40.) << "extra fields are ignored";
  for (int k = 5; k < 12; ++k)
    EXPECT_EQ(table.at({8, 2}).d[k], 0.) << "missing coefficient d" << k;
  EXPECT_EQ(table.at({9, 3}).d[0], 3.) << "a later line replaces an earlier one";
  // At the reference radius only the constant terms remain.
  EXPECT_DOUBLE_EQ(map.getDoseValue(8, 1, 30.), 0.1 * std::pow(10., 1.5));
  // At r = 40 the distance from d11 is 0, so only d6 = 14 is left and the fluence is 10^14. The
  // dose scale of 0.1 plays no part in it.
  EXPECT_DOUBLE_EQ(map.getFluenceValue(8, 1, 40.), 1e14);
  EXPECT_DOUBLE_EQ(map.getDoseValue(9, 3, 10.), 0.1 * 1e3);
  EXPECT_DOUBLE_EQ(map.getFluenceValue(9, 3, 20.), 1e15);
  // Layer 2 has d0 = 2 and zeros after it, so the radius has no influence: 0.1 * 10^2 = 10.
  EXPECT_DOUBLE_EQ(map.getDoseValue(8, 2, 123.), 0.1 * 100.);
  // Away from it the polynomial: x = 2 -> 1.5 + 0.2 + 0.04 + 0.008 + 0.0016.
  EXPECT_NEAR(map.getDoseValue(8, 1, 32.), 0.1 * std::pow(10., 1.7496), 1e-9);
}

TEST_F(RadiationMapTest, LogarithmsAreNaturalLogarithmsOfTheValues) {
  VexelRadiationMap map;
  map.setDoseMap(write("dose.txt", kMap), 0);
  // The offset is added to the log10 of the fluence, so 0.3 multiplies it by about 2. It also
  // keeps the ratio below defined: layer 2 has log10 fluence 0, and without the offset both
  // logarithms would be 0.
  map.setFluenceLog10Offset(0.3);
  struct Case {
    int subdet, layer;
    double r;
  };
  // The radii cover negative distances (25 against a reference of 30), positive ones, and a record
  // whose reference radius is itself missing and read as 0.
  for (const Case c : {Case{8, 1, 25.}, Case{8, 1, 41.5}, Case{9, 3, 77.}, Case{8, 2, 0.}}) {
    EXPECT_NEAR(map.getDoseValue(c.subdet, c.layer, c.r, true), std::log(map.getDoseValue(c.subdet, c.layer, c.r)),
                1e-12)
        << c.subdet << " " << c.layer << " " << c.r;
    EXPECT_NEAR(
        map.getFluenceValue(c.subdet, c.layer, c.r, true) / std::log(map.getFluenceValue(c.subdet, c.layer, c.r)), 1.,
        1e-14);
  }
  // Dose 10^2 times the scale 0.1 is 10, and the logarithmic form must include the scale as the
  // added term ln 0.1.
  EXPECT_NEAR(map.getDoseValue(8, 2, 5., true), 2 * VexelRadiationMap::kLn10 + std::log(0.1), 1e-14);
}

TEST_F(RadiationMapTest, MissingKeyFluenceLeavesTheTableAlone) {
  VexelRadiationMap map;
  map.setDoseMap(write("dose.txt", kMap), 0);
  // A missing key acts as zero coefficients for the fluence, giving 10^0 = 1, while the dose of
  // the same key is 0.
  EXPECT_DOUBLE_EQ(map.getFluenceValue(10, 5, 100.), 1.);
  map.setFluenceLog10Offset(0.5);
  EXPECT_DOUBLE_EQ(map.getFluenceValue(10, 5, 100.), std::pow(10., 0.5));
  EXPECT_DOUBLE_EQ(map.getFluenceValue(10, 40, 100.), std::pow(10., 0.5)) << "a layer beyond the index";
  // The lookups above must not insert their keys, as operator[] on a map would.
  EXPECT_EQ(map.getDoseMap().size(), 3u);
  EXPECT_EQ(map.getDoseValue(10, 5, 100.), 0.);
  VexelRadiationMap empty;
  EXPECT_DOUBLE_EQ(empty.getFluenceValue(8, 1, 10.), 1.);
  EXPECT_TRUE(empty.getDoseMap().empty());
}

TEST_F(RadiationMapTest, UnopenableFileIsFileNotFound) {
  // The first argument is the path that is opened, the second the name that appears in the
  // message.
  EXPECT_THROW_CATEGORY(VexelRadiationMap::openMapFile((dir_ / "absent" / "dose.txt").string(), "maps/dose.txt"),
                        "FileNotFound", "Unable to open 'maps/dose.txt'\n");
  VexelRadiationMap map;
  EXPECT_THROW(map.setDoseMap((dir_ / "absent.txt").string(), 0), edm::Exception) << "resolved by FileInPath";
}

TEST_F(RadiationMapTest, MalformedNumberNamesFileAndLine) {
  VexelRadiationMap map;
  const auto path = write("bad.txt", "8 1 1 2 3\n8 2 1.0 0.1x 3\n");
  EXPECT_THROW_CATEGORY(map.setDoseMap(path, 0), "BadConfiguration", "bad.txt' line 2: '0.1x'");
}

TEST_F(RadiationMapTest, CopiesKeepTheirOwnTable) {
  VexelRadiationMap map;
  map.setDoseMap(write("dose.txt", kMap), 0);
  VexelRadiationMap copy(map);
  // Loading an empty name clears the table of the original. The copy still answers 0.1 * 10^3 =
  // 100, so the two share no table.
  map.setDoseMap("", 0);
  EXPECT_DOUBLE_EQ(copy.getDoseValue(9, 3, 10.), 100.);
}

TEST_F(RadiationMapTest, RadiusOfATile) {
  const auto detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                        VexelDetectorGeometry::kTestDescription);
  const auto* geometry = detector->geometry(VexelDetectorGeometry::kHScLabel).get();
  VexelRadiationMap map;
  // The radius comes from the tile's position, so a geometry has to be set first; before that the
  // call throws.
  EXPECT_THROW(map.computeRadius(VexScintillatorDetId(0, 3, 2, 5)), vyr::Exception);
  map.setGeometry(geometry);
  ASSERT_EQ(map.geom(), geometry);
  ASSERT_NE(map.ddd(), nullptr);
  const VexScintillatorDetId tile(0, 3, 2, 5);
  ASSERT_TRUE(geometry->present(tile));
  const auto p = geometry->getPosition(tile);
  // The casts make the products double, so the expected value is not rounded in a narrower type
  // before the root.
  EXPECT_DOUBLE_EQ(map.computeRadius(tile), std::sqrt(double(p.x()) * p.x() + double(p.y()) * p.y()));
  // These bounds check the radius against plain numbers, independently of the position formula
  // used above.
  EXPECT_GT(map.computeRadius(tile), 44.);
  EXPECT_LT(map.computeRadius(tile), 48.);
}
