/*
 * Checks the synthetic digi maker directly, without a framework job, on a detector built from the
 * test description. Most tests write a JSON configuration and pass it to run(), which builds a
 * maker, gives it the four section geometries and a freshly seeded engine, and returns one event's
 * frames per section. Some configurations drop the showers and others the noise, so that frame
 * counts, positions and sample contents can be tied to one source. The seeds are fixed, so the
 * statistical bounds are tested on the same draws from run to run.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/dataformats/ProwDetId.h"
#include "platform/digisource/SyntheticDigiMaker.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  using Maker = vexel::SyntheticDigiMaker;

  // The static keeps one detector for the whole process: the description is read once, and the raw
  // pointers that sections() hands out rely on the detector staying alive.
  const VexelDetectorGeometry& testDetector() {
    static auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                    VexelDetectorGeometry::kTestDescription);
    return *d;
  }

  // The order has to follow Maker::Section, because setGeometry and the tests index the array by
  // that enum.
  std::array<const VexelGeometry*, Maker::kNSections> sections() {
    const auto& d = testDetector();
    return {d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
            d.geometry(VexelDetectorGeometry::kHScLabel).get(), d.geometry(VexelDetectorGeometry::kProwLabel).get()};
  }

  // A new maker and engine per call carry no state over, so two calls with the same text and seed
  // can be compared frame by frame.
  std::array<VexFrameCollection, Maker::kNSections> run(const std::string& json, long seed = 11) {
    Maker maker(edm::ParameterSet::fromJsonText(json));
    maker.setGeometry(sections());
    CLHEP::HepJamesRandom engine(seed);
    std::array<VexFrameCollection, Maker::kNSections> out;
    maker.make(engine, out);
    return out;
  }

  // A fragment without outer braces: callers append it after a trailing comma and close the object
  // themselves. With zero occupancy in all four sections, the frames that remain come from
  // showers.
  const std::string kNoNoise = R"("EE": {"noiseOccupancy": 0}, "HEfront": {"noiseOccupancy": 0},
                                  "HEback": {"noiseOccupancy": 0}, "Prow": {"noiseOccupancy": 0})";

  TEST(SyntheticDigiMaker, NoiseFramesAreValidSortedFiveSampleFrames) {
    const auto out = run(R"({"showers": [], "EE": {"noiseOccupancy": 0.05}, "HEfront": {"noiseOccupancy": 0.05},
                             "HEback": {"noiseOccupancy": 0.05}, "Prow": {"noiseOccupancy": 0.05}})");
    const auto geometry = sections();
    for (int s = 0; s < Maker::kNSections; ++s) {
      const double cells = double(geometry[s]->getValidDetIds().size());
      // With occupancy 0.05, 10000 cells get 500 hits on average, and between 200 and 600 frames
      // are accepted. Hits on the same cell merge into one frame, which the wider margin below the
      // mean leaves room for.
      EXPECT_GT(out[s].size(), 0.02 * cells) << Maker::sectionNames()[s];
      EXPECT_LT(out[s].size(), 0.06 * cells) << Maker::sectionNames()[s];
      // Together with the strict comparison below, this makes a repeated id fail as well as a
      // wrong order.
      uint32_t previous = 0;
      for (const auto& frame : out[s]) {
        EXPECT_TRUE(geometry[s]->present(frame.id())) << std::hex << frame.id().rawId();
        EXPECT_GT(frame.id().rawId(), previous) << "sorted, one frame per cell";
        previous = frame.id().rawId();
        ASSERT_EQ(frame.size(), 5);
        // A reading of 0 passes only in time-over-threshold mode.
        EXPECT_TRUE(frame[2].data() > 0 || frame[2].mode());
        EXPECT_TRUE(frame[2].threshold());
        for (int i : {0, 1, 3, 4})
          EXPECT_EQ(frame[i].raw(), 0u);
      }
    }
  }

  // Noise frames spread over the layers and sides as the cells do (a fault in turning the drawn
  // cell indices into ids, or in sorting the hits, would crowd them into part of the section).
  TEST(SyntheticDigiMaker, NoiseSpreadsOverLayersAsTheCellsDo) {
    const auto out = run(R"({"showers": [], "EE": {"noiseOccupancy": 0.2}, "HEfront": {"noiseOccupancy": 0.2},
                             "HEback": {"noiseOccupancy": 0.2}, "Prow": {"noiseOccupancy": 0.2}})");
    const auto geometry = sections();
    for (int s = 0; s < Maker::kNSections; ++s) {
      // The key is the signed z, so the two sides count as separate planes. Exact float keys work
      // because cells and frames get their z from the same getPosition call on the same ids.
      std::map<float, std::pair<double, double>> perPlane;  // z: cells, frames
      for (const DetId& id : geometry[s]->getValidDetIds())
        ++perPlane[geometry[s]->getPosition(id).z()].first;
      for (const auto& frame : out[s])
        ++perPlane[geometry[s]->getPosition(frame.id()).z()].second;
      const double cells = double(geometry[s]->getValidDetIds().size()), frames = double(out[s].size());
      for (const auto& [z, n] : perPlane) {
        // A plane with 1000 of 10000 cells should hold 180 of 1800 frames, give or take 5 *
        // sqrt(180) + 3, about 70. The added 3 keeps planes with very few expected frames from
        // failing on a single hit.
        const double expected = frames * n.first / cells;
        EXPECT_NEAR(n.second, expected, 5 * std::sqrt(expected) + 3) << Maker::sectionNames()[s] << " z " << z;
      }
    }
  }

  TEST(SyntheticDigiMaker, ShowerLandsAroundItsAxisAndOnItsSide) {
    const auto out = run(R"({"showers": [{"eta": 2.9, "phi": 0.5, "energy": 100}], )" + kNoNoise + "}");
    const auto geometry = sections();
    ASSERT_GT(out[Maker::kEE].size(), 20u);
    EXPECT_GT(out[Maker::kHSi].size(), 0u);
    EXPECT_EQ(out[Maker::kProw].size(), 0u);
    // A plain weighted mean is enough for phi because the axis at 0.5 lies far from the wrap at
    // plus or minus pi.
    double sumW = 0, sumEta = 0, sumPhi = 0;
    for (const auto& frame : out[Maker::kEE]) {
      const GlobalPoint p = geometry[Maker::kEE]->getPosition(frame.id());
      ASSERT_GT(p.z(), 0);
      // The two modes count on different scales, so the offset ranks large signals above small
      // ones: a time-over-threshold reading of 20 weighs 1020, an ADC reading of 20 weighs 20.
      const double w = frame[2].mode() ? 1000. + frame[2].data() : frame[2].data();
      sumW += w;
      sumEta += w * p.eta();
      sumPhi += w * p.phi();
    }
    EXPECT_NEAR(sumEta / sumW, 2.9, 0.05);
    EXPECT_NEAR(sumPhi / sumW, 0.5, 0.05);

    const auto prow = run(R"({"showers": [{"eta": -4.5, "phi": -2.0, "energy": 100}], )" + kNoNoise + "}");
    // Mostly in the Prow detector; only the far lateral tail reaches the inner edge of the EE.
    ASSERT_GT(prow[Maker::kProw].size(), 20u);
    // This is an integer division: with 45 Prow frames the EE may have at most 3.
    EXPECT_LT(prow[Maker::kEE].size(), prow[Maker::kProw].size() / 10);
    for (const auto& frame : prow[Maker::kProw])
      EXPECT_EQ(ProwDetId(frame.id()).zside(), -1);
    for (const auto& frame : prow[Maker::kEE])
      EXPECT_LT(geometry[Maker::kEE]->getPosition(frame.id()).z(), 0);
  }

  TEST(SyntheticDigiMaker, LargeSignalsUseTimeOverThreshold) {
    const auto out = run(R"({"showers": [{"eta": 2.9, "phi": 0.5, "energy": 1000}], )" + kNoNoise + "}");
    bool tot = false, adc = false;
    for (const auto& frame : out[Maker::kEE]) {
      tot |= frame[2].mode();
      adc |= !frame[2].mode();
    }
    EXPECT_TRUE(tot);
    EXPECT_TRUE(adc);
  }

  TEST(SyntheticDigiMaker, DrawsOnlyFromTheGivenEngine) {
    const std::string job = R"({"showers": [{"eta": 2.9, "phi": 0.5, "energy": 50}]})";
    // Noise stays at its defaults here, so the noise draws are compared along with the shower
    // spots.
    const auto a = run(job, 5), b = run(job, 5), c = run(job, 6);
    bool differs = false;
    for (int s = 0; s < Maker::kNSections; ++s) {
      ASSERT_EQ(a[s].size(), b[s].size());
      for (std::size_t i = 0; i < a[s].size(); ++i) {
        EXPECT_EQ(a[s][i].id(), b[s][i].id());
        EXPECT_EQ(a[s][i][2].raw(), b[s][i][2].raw());
      }
      // Another seed has to change the frame count of at least one section; the contents are not
      // compared.
      differs |= a[s].size() != c[s].size();
    }
    EXPECT_TRUE(differs);
  }

  TEST(SyntheticDigiMaker, DisabledSectionStaysEmpty) {
    Maker maker(edm::ParameterSet::fromJsonText(R"({"HEback": {"enabled": false}})"));
    EXPECT_FALSE(maker.enabled(Maker::kHSc));
    EXPECT_TRUE(maker.enabled(Maker::kEE));
    // The HEback geometry is still passed in, so the flag alone has to keep that section empty.
    maker.setGeometry(sections());
    CLHEP::HepJamesRandom engine(3);
    std::array<VexFrameCollection, Maker::kNSections> out;
    maker.make(engine, out);
    EXPECT_TRUE(out[Maker::kHSc].empty());
    EXPECT_FALSE(out[Maker::kEE].empty());
  }

  TEST(SyntheticDigiMaker, BadConfigurationIsRefusedWithWhere) {
    // Each text breaks one rule. A shower at eta 0, for example, runs perpendicular to the beam
    // line and would not meet a front face at any z.
    for (const char* json : {R"({"EE": {"adcnBits": 13}})", R"({"HEback": {"noiseOccupancy": 2}})",
                             R"({"showers": [{"eta": 0, "phi": 0, "energy": 10}]})",
                             R"({"showers": [{"eta": 2, "phi": 0, "energy": -1}]})", R"({"lateralRadius": 0})"}) {
      EXPECT_THROW_CATEGORY(Maker maker(edm::ParameterSet::fromJsonText(json)), "BadConfiguration");
    }
    // Here phi and energy are missing from the shower, and any edm::Exception is accepted,
    // whatever its category.
    EXPECT_THROW(Maker(edm::ParameterSet::fromJsonText(R"({"showers": [{"eta": 2}]})")), edm::Exception);
  }

}  // namespace
