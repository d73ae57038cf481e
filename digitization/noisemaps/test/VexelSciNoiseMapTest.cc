// Operating points of scintillator tiles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "digitization/noisemaps/VexelSciNoiseMap.h"
#include "digitization/noisemaps/test/MapFileFixture.h"
#include "platform/framework/Exception.h"

namespace {
  // The phi width of a type 0 tile. At radius 100 its edge is 100 * 0.01745 = 1.745 long, and the
  // area scale used in these tests is 3 / 1.745 = 1.719.
  constexpr double kOneDegree = 0.017453292519943295;
  // Type 0, layer 9, ring 30, phi 7; `small` sets the smaller-SiPM bit.
  VexScintillatorDetId tile(int type = 0, bool small = false, int layer = 9) {
    return VexScintillatorDetId(type, layer, 30, 7, false, small ? 1 : 0);
  }
}  // namespace

TEST(VexelSciNoiseMap, WorkedTileWithoutDoseMap) {
  VexelSciNoiseMap map;
  map.setDoseMap("", 0);
  // The tile has the smaller-SiPM bit clear, so the larger SiPM applies. It doubles the signal,
  // and the automatic choice ends at gain 1.
  const auto op = map.scaleByDose(tile(), 100., 15, VexelSciNoiseMap::gainAuto);
  const double tileFactor = 3. / (100. * kOneDegree);
  EXPECT_FLOAT_EQ(op.scaleFactor, float(tileFactor * 2.));
  EXPECT_EQ(op.gain, 1);
  // Noise follows the square root of the SiPM area, hence sqrt(2) here where the signal gets a
  // factor 2. The result is about 16.3.
  EXPECT_FLOAT_EQ(op.noise, float(std::sqrt(2.) * 3.16 * std::sqrt(0.5e-12 / 3.7651150899e-14)));
  EXPECT_FLOAT_EQ(op.signal, float(40.155 * tileFactor * 2.));
  // The threshold is half the signal in ADC counts, rounded down: 0.5 * 138.04 / 5.354 = 12.89
  // gives 12.
  EXPECT_EQ(op.thresholdADC, uint16_t(std::floor(0.5 * 40.155 * tileFactor * 2. / 5.354)));
  EXPECT_EQ(op.totalPixels, 17776);
  const auto small = map.scaleByDose(tile(0, true), 100., 15, VexelSciNoiseMap::gainAuto);
  EXPECT_EQ(small.gain, 0);
  EXPECT_FLOAT_EQ(small.scaleFactor, float(tileFactor));
  EXPECT_EQ(small.totalPixels, 8888);
  // Signal and ADC step are both halved against the larger SiPM, so the count is again 12.89, cut
  // to 12.
  EXPECT_EQ(small.thresholdADC, uint16_t(std::floor(0.5 * 40.155 * tileFactor / 2.677)));
}

TEST(VexelSciNoiseMap, TileTypes) {
  VexelSciNoiseMap map;
  // With the tile area ignored and the smaller SiPM chosen, no factor other than 1 remains and the
  // signal is the bare light yield of the tile type.
  map.setDoseMap("", 1u << VexelSciNoiseMap::kIgnoreTileArea);
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(2, true), 100.).signal, 28.675f);
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(1, true), 100.).signal, 40.155f);
  map.setDoseMap("", (1u << VexelSciNoiseMap::kIgnoreTileArea) | (1u << VexelSciNoiseMap::kIgnoreTileType));
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(2, true), 100.).signal, 40.155f);
  VexelSciNoiseMap area;
  area.setDoseMap("", 0);
  // Type 1 tiles are 1.25 degrees wide: 3 / (120 * 0.0218) = 1.146.
  EXPECT_DOUBLE_EQ(area.scaleByTileArea(tile(1), 120.), 3. / (120. * 0.02181661564992912));
  // The value set here replaces the built-in yield and becomes the signal unchanged, as both
  // ignore bits are still on.
  map.setNpePerMIP(10.f);
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(2, true), 100.).signal, 10.f);
}

TEST(VexelSciNoiseMap, DarkCurrentNoise) {
  VexelSciNoiseMap map;
  map.setDoseMap("", 0);
  // A negative reference current selects the other noise formula, which starts from 2.18 when
  // there is no fluence to scale it.
  map.setReferenceDarkCurrent(-1.);
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(0, true), 100.).noise, 2.18f);
  // Ignoring the noise wins over the formula chosen above, which is still selected; the cross talk
  // below is passed on regardless.
  map.setDoseMap("", 1u << VexelSciNoiseMap::kIgnoreNoise);
  EXPECT_EQ(map.scaleByDose(tile(0, true), 100.).noise, 0.f);
  map.setReferenceCrossTalk(0.25);
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(0, true), 100.).crossTalk, 0.25f);
  // 5 is not one of the gain ranges. The call has to refuse it rather than index a table with it.
  EXPECT_THROW(map.scaleByDose(tile(), 100., 15, VexelSciNoiseMap::GainRange_t(5)), vyr::Exception);
}

TEST_F(MapFileFixture, SipmMapCases) {
  VexelSciNoiseMap map;
  // With this bit the radius in the SiPM map decides and the tile's own bit is overruled: the
  // tiles below carry the smaller-SiPM bit, yet get factor 2 inside the radius.
  map.setDoseMap("", 1u << VexelSciNoiseMap::kOverrideSipmArea);
  map.setSipmMap(write("sipm.txt", "# layer radius\n9 150\n10 160\n9 140.5\n\nnot a record\n"));
  ASSERT_EQ(map.getSipmMap().size(), 2u);
  EXPECT_FLOAT_EQ(map.getSipmMap().at(9), 140.5f) << "a later line replaces an earlier one";
  struct Case {
    int layer;
    double radius;
    VexelSciNoiseMap::GainRange_t request, gain;
    double factor;
  };
  // A radius strictly below the layer's limit gives the larger SiPM with factor 2. The limit of
  // layer 9 is 140.5 here, not the 150 it replaced, so the second case would give 2 if the first
  // record had survived.
  const Case cases[] = {
      {9, 100., VexelSciNoiseMap::gainAuto, VexelSciNoiseMap::gain1, 2.},
      {9, 140.5, VexelSciNoiseMap::gainAuto, VexelSciNoiseMap::gain0, 1.},  // on the radius itself: the smaller SiPM
      {9, 150., VexelSciNoiseMap::gainAuto, VexelSciNoiseMap::gain0, 1.},
      {11, 100., VexelSciNoiseMap::gainAuto, VexelSciNoiseMap::gain0, 1.},  // layer not in the map
      {9, 100., VexelSciNoiseMap::gain0, VexelSciNoiseMap::gain0, 2.},      // a fixed range stays
      {9, 150., VexelSciNoiseMap::gain1, VexelSciNoiseMap::gain1, 1.},
  };
  for (const auto& c : cases) {
    // The factor depends on layer and radius alone. The request affects just the gain, which
    // follows the factor when automatic and is returned as asked when fixed.
    const auto [gain, factor] = map.scaleBySipmArea(tile(0, true, c.layer), c.radius, c.request);
    EXPECT_EQ(gain, c.gain) << c.layer << " " << c.radius;
    EXPECT_EQ(factor, c.factor) << c.layer << " " << c.radius;
  }
  map.setDoseMap("", 1u << VexelSciNoiseMap::kIgnoreSipmArea);
  // This tile would get factor 2 from its own bit; ignoring the SiPM area forces factor 1 and gain
  // 0.
  EXPECT_EQ(map.scaleBySipmArea(tile(), 100., VexelSciNoiseMap::gainAuto), std::make_pair(VexelSciNoiseMap::gain0, 1.));
  // An empty name clears a map loaded earlier instead of keeping it.
  map.setSipmMap("");
  EXPECT_TRUE(map.getSipmMap().empty());
  EXPECT_THROW(map.setSipmMap((dir_ / "absent.txt").string()), edm::Exception);
  EXPECT_THROW(map.setSipmMap(write("bad.txt", "9 x1\n")), vyr::Exception);
}

TEST_F(MapFileFixture, DoseAndFluenceScaling) {
  // Dose 1e4 (x 0.1 = 1000) and fluence 4e13 everywhere in layer 9.
  const auto dose = write("dose.txt", "10 9 4 0 0 0 0 0 13.60205999132796 0 0 0 0 0\n");
  VexelSciNoiseMap map;
  map.setDoseMap(dose, 0);
  const auto op = map.scaleByDose(tile(0, true), 100.);
  // 1000^0.65 is 89.1, and exp(-89.1 / 199.6) is 0.64: this dose costs about a third of the light.
  const double lightYield = std::exp(-std::pow(1000., 0.65) / 199.6);
  EXPECT_FLOAT_EQ(op.scaleFactor, float(3. / (100. * kOneDegree) * lightYield));
  // The fluence is 4 times 1e13, but the dark current is expected to grow by its square root, a
  // factor 2, which enters under the root of the noise.
  EXPECT_FLOAT_EQ(op.noise, float(3.16 * std::sqrt(0.5e-12 / 3.7651150899e-14 * 2.)));
  map.setReferenceDarkCurrent(-1.);
  // In the other formula the noise itself takes that root: 2.18 * sqrt(4) = 4.36.
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(0, true), 100.).noise, float(2.18 * std::sqrt(4e13 * 1e-13)));
  // The map stays loaded with both scalings off, so the results must equal those of a tile without
  // any dose.
  map.setDoseMap(dose, (1u << VexelSciNoiseMap::kIgnoreDoseScale) | (1u << VexelSciNoiseMap::kIgnoreFluenceScale));
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(0, true), 100.).scaleFactor, float(3. / (100. * kOneDegree)));
  EXPECT_FLOAT_EQ(map.scaleByDose(tile(0, true), 100.).noise, 2.18f);
}

TEST(VexelSciNoiseMap, CommittedSipmMapFollowsTheGeometry) {
  VexelSciNoiseMap map;
  map.setSipmMap("digitization/noisemaps/data/VexelSipmMap.txt");
  // Thirteen entries together with the presence of layers 9 to 21 rule out any other layer in the
  // file.
  EXPECT_EQ(map.getSipmMap().size(), 13u);
  for (int layer = 9; layer <= 21; ++layer)
    EXPECT_EQ(map.getSipmMap().count(layer), 1u) << layer;
}
