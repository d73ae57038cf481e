// Operating points of silicon and Prow cells.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "digitization/noisemaps/VexelSiNoiseMap.h"
#include "digitization/noisemaps/test/MapFileFixture.h"
#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  using SiMap = VexelSiNoiseMap<VexSiliconDetId>;
  using ProwMap = VexelSiNoiseMap<ProwDetId>;

  // The maps take raw geometry pointers out of this object, so a test has to hold the returned
  // shared_ptr for as long as it uses them.
  std::shared_ptr<const VexelDetectorGeometry> testDetector() {
    return VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                           VexelDetectorGeometry::kTestDescription);
  }

  // Shared by the silicon and the Prow map. The bits go in with the dose map, so a test chooses
  // here which effects are switched off.
  template <class Map>
  void configure(Map& map, unsigned bits,
                 const std::string& doseMap = "digitization/noisemaps/data/VexelDoseMapTest.txt") {
    map.setDoseMap(doseMap, bits);
    map.setIleakParam({0.993, -42.668});
    // One set per cell type 0, 1 and 2: the fluence p0 where the curve changes form, then offset
    // and slope in ln(fluence). At p0 the first set gives 5.862 - 0.14 * 34.944 = 0.97.
    map.setCceParam({1.5e15, 5.862194, -0.14}, {6e14, 7.74559, -0.20}, {3e14, 8.910353, -0.24});
  }

  // Turns a failure into "category|message", so that a test can compare the whole text or a
  // prefix. Other exception types pass through and fail the test.
  std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.category() + "|" + e.message();
    }
    return "no exception";
  }
}  // namespace

TEST(VexelSiNoiseMap, AutomaticGainForFullEfficiency) {
  SiMap map;
  configure(map, 0b111);  // no fluence, CCE 1, no noise
  struct Case {
    int type;
    double mipCharge;
    int gain, mipADC, thresholdADC;
  };
  // The expected thresholds are half the MIP counts rounded down: 11 gives 5, 8 gives 4, 14 gives
  // 7.
  const Case cases[] = {{2, 3.5087664474, 2, 11, 5}, {0, 1.28814987384, 1, 8, 4}, {1, 2.243047044, 1, 14, 7}};
  for (const auto& c : cases) {
    double cap = map.getCellCapacitance()[c.type], vol = map.getCellVolume()[c.type], mip = map.getMipEqfC()[c.type];
    std::vector<double> cce = map.getCCEParam()[c.type];
    int subdet = 8, layer = 1, aim = 10;
    double radius = 50;
    // Declared inside the loop because the call overwrites it. Kept outside, it would enter the
    // next case as a fixed range instead of the automatic one.
    SiMap::GainRange_t gain = SiMap::rangeAuto;
    const auto op = map.getSiCellOpCharacteristics(cap, vol, mip, cce, subdet, layer, radius, gain, aim);
    EXPECT_EQ(gain, c.gain) << "type " << c.type << ": the chosen range is written back";
    EXPECT_EQ(op.core.gain, c.gain) << c.type;
    EXPECT_NEAR(op.mipCharge, c.mipCharge, 1e-9) << c.type;
    EXPECT_EQ(op.mipADC, c.mipADC) << c.type;
    EXPECT_EQ(op.core.thresholdADC, c.thresholdADC) << c.type;
    // Bits 0, 1 and 2: no fluence, CCE 1, no noise.
    EXPECT_EQ(op.core.cce, 1.f);
    EXPECT_EQ(op.core.noise, 0.f);
    // When the fluence is ignored its logarithm is reported as -1, a marker and not the logarithm
    // of the 0 reported next to it.
    EXPECT_EQ(op.lnFluence, -1.);
    EXPECT_EQ(op.fluence, 0.);
    // Without fluence the slope 0.993 drops out and the leakage current comes from the offset and
    // the cell volume.
    EXPECT_DOUBLE_EQ(op.leakageCurrent, std::exp(-42.668) * vol * 1e6);
  }
}

TEST(VexelSiNoiseMap, AlgorithmBits) {
  struct Case {
    unsigned bits;
    bool fluence, cce, noise, pulse, cache;
  };
  // The first six cases switch on nothing or a single bit, so a getter reading a neighbouring bit
  // shows up; 31 sets all five together.
  const Case cases[] = {{0, false, false, false, false, false}, {1, true, false, false, false, false},
                        {2, false, true, false, false, false},  {4, false, false, true, false, false},
                        {8, false, false, false, true, false},  {16, false, false, false, false, true},
                        {31, true, true, true, true, true}};
  for (const auto& c : cases) {
    SiMap map;
    map.setDefaultADCPulseShape({0.f, 0.f, 1.f, 0.5f, 0.f, 0.f});
    map.setDoseMap("", c.bits);
    EXPECT_EQ(map.ignoreFluence(), c.fluence) << c.bits;
    EXPECT_EQ(map.ignoreCCE(), c.cce) << c.bits;
    EXPECT_EQ(map.ignoreNoise(), c.noise) << c.bits;
    EXPECT_EQ(map.activateCachedOp(), c.cache) << c.bits;
    // Sample 3 tells the pulses apart: it is 0.5 in the default shape set above, used for this
    // gain when bit 3 is on, and 0.0707 in the pulse of the 80 fC range.
    EXPECT_FLOAT_EQ(map.adcPulseForGain(SiMap::range80fC)[3], c.pulse ? 0.5f : 0.07066381f) << c.bits;
    EXPECT_EQ(map.algoBits(), c.bits);
  }
}

// An efficiency that cannot be used must end as 0 and take the charge and threshold with it, while
// the noise, which does not depend on it, stays positive.
TEST_F(MapFileFixture, UnusableCceGivesZero) {
  // Fluence 1e14 everywhere.
  const auto dose = write("dose.txt", "8 1 0 0 0 0 0 0 14 0 0 0 0 0\n");
  struct Case {
    const char* what;
    std::vector<double> cce;
  };
  // Both curves are negative at the points that matter. With p0 = 1e15 the value at p0 is 0.1 *
  // 34.5 - 10 = -6.5, from which the lower branch gets NaN. With p0 = 1e13 the linear branch gives
  // 0.1 * 32.2 - 10 = -6.8. NaN compares false with everything, so a check for negative values
  // alone would miss the first case.
  const Case cases[] = {{"NaN: y < 0 below p0", {1e15, -10, 0.1}}, {"negative above p0", {1e13, -10, 0.1}}};
  for (const auto& c : cases) {
    SiMap map;
    map.setDoseMap(dose, 0);
    map.setIleakParam({1, -42});
    map.setCceParam(c.cce, c.cce, c.cce);
    double cap = 50, vol = 0.01, mip = 2;
    std::vector<double> cce = c.cce;
    int subdet = 8, layer = 1, aim = 10;
    double radius = 40;
    SiMap::GainRange_t gain = SiMap::rangeAuto;
    const auto op = map.getSiCellOpCharacteristics(cap, vol, mip, cce, subdet, layer, radius, gain, aim);
    EXPECT_EQ(op.core.cce, 0.f) << c.what;
    EXPECT_EQ(op.mipCharge, 0.) << c.what;
    EXPECT_EQ(op.core.thresholdADC, 0) << c.what;
    EXPECT_GT(op.core.noise, 0.f) << c.what;
  }
}

TEST_F(MapFileFixture, CceCurve) {
  // The two layers differ in fluence, 1e14 and 1e16, and so lie on either side of p0 = 1e15.
  // Changing the layer is enough to change the branch.
  const auto dose = write("dose.txt", "8 1 0 0 0 0 0 0 14 0 0 0 0 0\n8 2 0 0 0 0 0 0 16 0 0 0 0 0\n");
  SiMap map;
  map.setDoseMap(dose, 0);
  map.setIleakParam({1, -42});
  const std::vector<double> p{1e15, 5.0, -0.12};
  double cap = 50, vol = 0.01, mip = 2, radius = 40;
  int aim = 10;
  // The range is fixed, so the same variable can serve both calls below without carrying over an
  // automatic choice.
  SiMap::GainRange_t gain = SiMap::range160fC;
  std::vector<double> cce = p;
  // Above p0: linear in ln(fluence).
  int subdet = 8, layer = 2;
  auto op = map.getSiCellOpCharacteristics(cap, vol, mip, cce, subdet, layer, radius, gain, aim);
  // 5.0 - 0.12 * 36.84 = 0.579.
  EXPECT_FLOAT_EQ(op.core.cce, float(std::log(1e16) * -0.12 + 5.0));
  // Below p0: between 1 and y = CCE(p0).
  layer = 1;
  op = map.getSiCellOpCharacteristics(cap, vol, mip, cce, subdet, layer, radius, gain, aim);
  // The linear value at p0 is 5.0 - 0.12 * 34.54 = 0.855. The lower branch has to stay above it
  // and below 1, the efficiency without damage.
  const double y = std::log(1e15) * -0.12 + 5.0;
  EXPECT_LT(op.core.cce, 1.f);
  EXPECT_GT(op.core.cce, float(y));
  EXPECT_NEAR(op.fluence, 1e14, 1e14 * 1e-12);
  // The terms are added as logarithms before the exponential: 32.24 - 42 - 4.61 + 13.82 = -0.55, a
  // current of about 0.575.
  EXPECT_NEAR(op.leakageCurrent, std::exp(std::log(1e14) - 42 + std::log(0.01) + std::log(1e6)), 1e-12);
}

TEST(VexelSiNoiseMap, PadNoiseRowChoice) {
  SiMap map;
  struct Case {
    double x, expected;
  };
  // The pairs 45.41 and 45.4, and 6.54 and 6.53, lie on the two sides of a row boundary. The rows
  // do not join smoothly: the first pair gives 2468 and 2522, so a rounding of x across a boundary
  // shows in the result. Zero falls in the last power law and gives 0.
  const Case cases[] = {{45.41, 23.3 * 45.41 + 1410.04},
                        {45.4, 30.07 * 45.4 + 1156.76},
                        {38.95, 38.58 * 38.95 + 897.94},
                        {30., 193.67 * std::pow(30., 0.7) + 21.12},
                        {20., 167.6 * std::pow(20., 0.77)},
                        {13.06, 202.73 * std::pow(13.06, 0.81)},
                        {6.54, 202.73 * std::pow(6.54, 0.81)},
                        {6.53, 457.15 * std::pow(6.53, 0.57)},
                        {0., 0.}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(map.getENCpad(c.x), c.expected) << c.x;
  // An index with no gain range behind it gives -1. For the real ranges the onset lies a hair
  // below full scale, 160 and 80.
  EXPECT_EQ(map.getTDCOnsetAuto(3), -1.);
  EXPECT_DOUBLE_EQ(map.getTDCOnsetAuto(1), 160 - 1e-6);
  EXPECT_DOUBLE_EQ(map.getTDCOnsetAuto(0), 80 - 1e-6);
}

TEST(VexelSiNoiseMap, NoiseIsSeriesAndPadNoiseInQuadrature) {
  SiMap map;
  configure(map, 0b011);  // no fluence and CCE 1, noise on
  // This factor scales the parallel part before the quadratic sum and leaves the series part
  // alone.
  map.setENCCommonNoiseSubScale(0.5);
  double cap = 45, vol = 0.0378, mip = map.getMipEqfC()[2], radius = 50;
  // An empty parameter list is accepted because the bits set the efficiency to 1, so it is not
  // read.
  std::vector<double> cce;
  int subdet = 8, layer = 1, aim = 10;
  SiMap::GainRange_t gain = SiMap::rangeAuto;
  const auto op = map.getSiCellOpCharacteristics(cap, vol, mip, cce, subdet, layer, radius, gain, aim);
  // 1915 + 125.55 + 177.80 = 2218.3 electrons for a capacitance of 45.
  EXPECT_DOUBLE_EQ(op.encSeries, 1915 + 2.79 * 45 + 0.0878 * 45 * 45);
  EXPECT_DOUBLE_EQ(op.encParallel, map.getENCpad(op.leakageCurrent));
  // The last factor turns electrons into fC, the unit of the noise that is reported.
  EXPECT_FLOAT_EQ(op.core.noise, float(std::hypot(0.5 * op.encParallel, op.encSeries) * 1.60217646e-4));
}

// Each block leaves out one setting. The errors appear when a cell is evaluated, not in
// setGeometry, which accepts an incomplete set-up when the cache is off.
TEST(VexelSiNoiseMap, ConfigurationErrors) {
  const auto detector = testDetector();
  const auto* ee = detector->geometry(VexelDetectorGeometry::kEELabel).get();
  const VexSiliconDetId id(ee->getValidDetIds().front());
  {
    SiMap map;
    map.setDoseMap("", 0);
    map.setIleakParam({1, -42});
    map.setGeometry(ee);
    EXPECT_EQ(failure([&] { map.getSiCellOpCharacteristics(id); }),
              "BadConfiguration| Fluence is required but no DoseMap has been passed to VexelSiNoiseMap");
  }
  {
    SiMap map;
    map.setDoseMap("digitization/noisemaps/data/VexelDoseMapTest.txt", 0);
    map.setIleakParam({1, -42});
    map.setGeometry(ee);
    // Finding the text at position 0 makes this a prefix test, so the rest of the message may
    // change.
    EXPECT_EQ(failure([&] { map.getSiCellOpCharacteristics(id); }).rfind("BadConfiguration|VexelSiNoiseMap: no CCE", 0),
              0u);
  }
  {
    SiMap map;
    // Fluence is ignored here, yet the leakage parameters are still required, because the current
    // also has a part without fluence.
    map.setDoseMap("", 1);
    map.setGeometry(ee);
    EXPECT_EQ(
        failure([&] { map.getSiCellOpCharacteristics(id); }).rfind("BadConfiguration|VexelSiNoiseMap: the leakage", 0),
        0u);
  }
  SiMap map;
  // A list with two values instead of three is refused by the setter itself, before any cell is
  // asked for.
  EXPECT_EQ(failure([&] { map.setCceParam({1, 2}, {1, 2, 3}, {1, 2, 3}); }).rfind("BadConfiguration|", 0), 0u);
  configure(map, 1);
  EXPECT_EQ(failure([&] { map.getSiCellOpCharacteristics(id); }).rfind("LogicError|", 0), 0u) << "no geometry";
  map.setGeometry(ee);
  // Setting both type bits makes a cell type 3, while the parameters cover types 0 to 2; the check
  // has to come before they are indexed.
  const VexSiliconDetId thick3(id.rawId() | (3u << VexSiliconDetId::kTypeOffset));
  EXPECT_EQ(failure([&] { map.getSiCellOpCharacteristics(thick3); }).rfind("OutOfBound|", 0), 0u);
}

TEST(VexelSiNoiseMap, CellsAreLocatedByTheirIds) {
  const auto detector = testDetector();
  const auto* ee = detector->geometry(VexelDetectorGeometry::kEELabel).get();
  const auto* prow = detector->geometry(VexelDetectorGeometry::kProwLabel).get();
  SiMap siMap;
  ProwMap prowMap;
  // No bits are set, so the fluence is evaluated and can show which layer and radius the map took
  // from the id.
  configure(siMap, 0);
  configure(prowMap, 0);
  siMap.setGeometry(ee);
  prowMap.setGeometry(prow);
  // The base-class pointer gives direct access to the fluence of a layer and radius; the cell
  // itself goes through the map of its own id type. Silicon EE cells use sub-detector 8 in the
  // dose map, Prow cells 6.
  for (const auto& [map, geometry, subdet] : {std::tuple{(VexelRadiationMap*)&siMap, ee, 8}, {&prowMap, prow, 6}}) {
    const auto& ids = geometry->getValidDetIds();
    // Takes about eight cells spread over the section. The list must hold at least seven ids, or
    // the step would be 0.
    for (std::size_t i = 0; i < ids.size(); i += ids.size() / 7) {
      const auto p = geometry->getPosition(ids[i]);
      const double r = std::hypot(double(p.x()), double(p.y()));
      const int layer = subdet == 6 ? ProwDetId(ids[i]).layer() : VexSiliconDetId(ids[i]).layer();
      const double lnFluence = subdet == 6 ? prowMap.getSiCellOpCharacteristics(ProwDetId(ids[i])).lnFluence
                                           : siMap.getSiCellOpCharacteristics(VexSiliconDetId(ids[i])).lnFluence;
      EXPECT_NEAR(lnFluence, map->getFluenceValue(subdet, layer, r, true), 1e-4) << std::hex << ids[i].rawId();
    }
  }
}

TEST(VexelSiNoiseMap, CacheIsFilledOnce) {
  const auto detector = testDetector();
  const auto* ee = detector->geometry(VexelDetectorGeometry::kEELabel).get();
  const auto* hsi = detector->geometry(VexelDetectorGeometry::kHSiLabel).get();
  SiMap map;
  configure(map, 1u << SiMap::kCachedOp);
  // The cache is filled here with this gain and aim, so the direct calculation below must be given
  // the same two values to agree exactly.
  map.setGeometry(ee, SiMap::rangeAuto, 10);
  const auto& ids = ee->getValidDetIds();
  ASSERT_EQ(map.cacheSize(), ids.size());
  for (const auto& id : ids) {
    // This overload computes anew even with the cache on, which makes it an independent reference
    // for the stored values.
    const auto computed = map.getSiCellOpCharacteristics(VexSiliconDetId(id), SiMap::rangeAuto, 10).core;
    const auto* cached = map.cachedOp(VexSiliconDetId(id));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->cce, computed.cce);
    EXPECT_EQ(cached->noise, computed.noise);
    EXPECT_EQ(cached->gain, computed.gain);
    EXPECT_EQ(cached->thresholdADC, computed.thresholdADC);
  }
  // A second set-up keeps the cache as it was, even after the parameters change.
  const VexSiliconDetId first(ids.front());
  const auto before = map.getSiCellOpCharacteristicsCore(first);
  // Raising the offset from -42.668 to -38 multiplies the leakage current by about 106, enough to
  // change the noise visibly if it is recomputed.
  map.setIleakParam({0.993, -38.});
  map.setGeometry(ee, SiMap::range80fC, 5);
  EXPECT_EQ(map.cacheSize(), ids.size());
  EXPECT_EQ(map.getSiCellOpCharacteristicsCore(first).noise, before.noise);
  // The direct calculation sees the new parameters at once, so the equality above comes from the
  // cache and not from a change without effect.
  EXPECT_NE(map.getSiCellOpCharacteristics(first).core.noise, before.noise);
  // A cell the cache lacks is computed (with the new parameters), not returned as zeros.
  map.setGeometry(hsi);
  const VexSiliconDetId other(hsi->getValidDetIds().front());
  EXPECT_EQ(map.cachedOp(other), nullptr);
  const auto missing = map.getSiCellOpCharacteristicsCore(other);
  EXPECT_GT(missing.cce, 0.f);
  EXPECT_EQ(missing.noise, map.getSiCellOpCharacteristics(other).core.noise);
  // Values computed after a miss are not added to the cache.
  EXPECT_EQ(map.cacheSize(), ids.size());
}
