/*
 * Checks the noise selection and the sums per trigger cell against a simple trigger geometry. The
 * fixture publishes that geometry in an event setup and finds pairs of real cells sharing a
 * trigger cell; each test using it builds a summation, hands it the event setup and only then
 * sums. Covered are the threshold of each silicon thickness and of the other sections, adding to
 * existing entries, saturation and refused ids. The last test needs no geometry, as it only
 * constructs.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/frontend/vfe/VexelVFESummationImpl.h"
#include "trigger/testing/SimpleTriggerGeometry.h"

namespace {

  // Silicon LSB 0.5 fC, noise 1, 2, 3 fC by thickness; scintillator LSB 0.1 MIP, noise 0.2 MIP;
  // threshold 2 noise units: silicon thresholds 2, 4, 6 fC, scintillator 0.4 MIP.
  edm::ParameterSet config(double noiseThreshold = 2., std::vector<double> noise = {1., 2., 3.}) {
    edm::ParameterSet p;
    p.addParameter<double>("siliconCellLSB_fC", 0.5);
    p.addParameter<double>("scintillatorCellLSB_MIP", 0.1);
    edm::ParameterSet si;
    si.addParameter<std::vector<double>>("values", noise);
    p.addParameter<edm::ParameterSet>("noiseSilicon", si);
    edm::ParameterSet sc;
    sc.addParameter<double>("noise_MIP", 0.2);
    p.addParameter<edm::ParameterSet>("noiseScintillator", sc);
    p.addParameter<double>("noiseThreshold", noiseThreshold);
    return p;
  }

  // Keeps the geometry next to the event setup that serves it, so that a test can ask the same
  // object which trigger cell to expect.
  class Summation : public ::testing::Test {
  protected:
    Summation() : geometry_(std::make_shared<vfetest::SimpleTriggerGeometry>()) {
      impl_.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(geometry_));
    }
    // Two valid cells of one trigger cell of a section, with the given thickness type (-1: any).
    std::pair<DetId, DetId> twoCellsOfOneTriggerCell(const char* section, int type = -1) const {
      // First cell met in each trigger cell; the second one to arrive there completes the pair.
      std::map<unsigned, DetId> seen;
      for (const DetId& cell : vfetest::testDetector()->geometry(section)->getValidDetIds()) {
        // The id is read as a silicon one only when a type is asked for, so the sections without
        // silicon ids must be searched with -1.
        if (type >= 0 && VexSiliconDetId(cell).type() != type)
          continue;
        const unsigned tc = geometry_->getTriggerCellFromCell(cell.rawId());
        auto [it, fresh] = seen.emplace(tc, cell);
        if (!fresh)
          return {it->second, cell};
      }
      // Records the failure but does not end the test, so a pair of default ids still has to be
      // returned.
      ADD_FAILURE() << "no trigger cell with two cells in " << section;
      return {};
    }
    // Sums into a fresh map, so the result holds just the trigger cells that this call has added.
    std::unordered_map<uint32_t, uint32_t> sums(const VexelVFESummationImpl& s,
                                                const std::vector<std::pair<DetId, uint32_t>>& cells) {
      std::unordered_map<uint32_t, uint32_t> out;
      s.triggerCellSums(cells, out);
      return out;
    }
    std::shared_ptr<vfetest::SimpleTriggerGeometry> geometry_;
    edm::EventSetupImpl impl_;
  };

  TEST_F(Summation, SiliconThresholdsByThicknessStrictlyAbove) {
    VexelVFESummationImpl summation(config());
    summation.eventSetup(impl_.eventSetup());
    for (int type = 0; type < 3; ++type) {
      const auto [a, b] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kEELabel, type);
      ASSERT_FALSE(a.null()) << "type " << type;
      const uint32_t atThreshold = 4 * (type + 1);  // x 0.5 fC = 2 (t + 1) fC, the threshold itself
      EXPECT_TRUE(sums(summation, {{a, atThreshold}}).empty()) << "type " << type;
      // One count more passes: for type 1 the threshold is 4 fC, 8 counts make exactly 4 and fail,
      // 9 make 4.5. The step 0.5 is exact in binary, so the equality is too.
      const auto above = sums(summation, {{a, atThreshold + 1}});
      ASSERT_EQ(above.size(), 1u);
      EXPECT_EQ(above.begin()->first, geometry_->getTriggerCellFromCell(a.rawId()));
      EXPECT_EQ(above.begin()->second, atThreshold + 1);
    }
  }

  TEST_F(Summation, CellsOfOneTriggerCellAddUpAndAddToExistingEntries) {
    VexelVFESummationImpl summation(config());
    summation.eventSetup(impl_.eventSetup());
    const auto [a, b] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kHSiLabel);
    const auto [c, d] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kEELabel);
    std::unordered_map<uint32_t, uint32_t> out;
    const unsigned tc = geometry_->getTriggerCellFromCell(a.rawId());
    // An earlier sum that has to be added to, not replaced: 5 + 100 + 30 = 135.
    out[tc] = 5;
    // c and d are both below every threshold: their trigger cell gets no entry.
    summation.triggerCellSums({{a, 100}, {c, 1}, {b, 30}, {d, 2}}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(tc), 135u);
  }

  TEST_F(Summation, ZeroThresholdKeepsEveryNonZeroCell) {
    VexelVFESummationImpl summation(config(0.));
    summation.eventSetup(impl_.eventSetup());
    const auto [a, b] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kEELabel);
    // With a threshold of 0 one count, 0.5 fC, is strictly above it; the second cell is dropped
    // for its value 0.
    const auto out = sums(summation, {{a, 1}, {b, 0}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->second, 1u);
  }

  TEST_F(Summation, TilesAndProwCellsUseTheScintillatorThreshold) {
    VexelVFESummationImpl summation(config());
    summation.eventSetup(impl_.eventSetup());
    const auto [tile, tile2] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kHScLabel);
    // The equality at 4 counts also holds in floating point: 0.1 * 4 and 0.2 * 2 only scale by
    // powers of two and reach the same double.
    const auto [prow, prow2] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kProwLabel);
    // 4 x 0.1 MIP = 0.4 MIP: at the scintillator threshold, dropped; 5 counts pass. Were a Prow
    // cell compared with a silicon threshold (2 fC at 0.5 fC a count), 5 counts would fail.
    EXPECT_TRUE(sums(summation, {{tile, 4}, {prow, 4}}).empty());
    const auto out = sums(summation, {{tile, 5}, {prow, 5}});
    // Two entries: the tile and the Prow cell belong to different trigger cells.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(geometry_->getTriggerCellFromCell(prow.rawId())), 5u);
  }

  TEST_F(Summation, SumSaturatesInsteadOfWrapping) {
    VexelVFESummationImpl summation(config(0.));
    summation.eventSetup(impl_.eventSetup());
    const auto [a, b] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kEELabel);
    // Either value fits alone; their plain 32-bit sum would wrap to 2^32 - 22, which still looks
    // like a plausible large sum.
    const uint32_t big = std::numeric_limits<uint32_t>::max() - 10;
    const auto out = sums(summation, {{a, big}, {b, big}});
    EXPECT_EQ(out.begin()->second, std::numeric_limits<uint32_t>::max());
  }

  TEST_F(Summation, SiliconIdWithoutSensorThicknessIsRefused) {
    VexelVFESummationImpl summation(config(0.));
    summation.eventSetup(impl_.eventSetup());
    const auto [a, b] = twoCellsOfOneTriggerCell(VexelDetectorGeometry::kEELabel);
    // Sets both thickness bits of a valid cell's id, which makes its index 3, one past the last
    // threshold. The value given below must not be 0, or the cell would be dropped before its
    // thickness is looked at.
    const DetId thickness3(a.rawId() | (3u << 26));
    EXPECT_THROW_CATEGORY(sums(summation, {{thickness3, 10}}), "OutOfBound");
  }

  TEST(SummationConfiguration, WrongNumberOfSiliconNoiseValues) {
    // Two noise values for three thicknesses: the constructor refuses them before it reads the
    // noise threshold.
    EXPECT_THROW_CATEGORY(VexelVFESummationImpl summation(config(2., {1., 2.})), "Configuration",
                          "2 silicon thresholds are given instead of 3 (the number of sensor thicknesses)");
    auto p = config();
    // The three default noise values pass the size check, so the exception here comes from reading
    // the erased parameter.
    p.eraseParameter("noiseThreshold");
    EXPECT_THROW(VexelVFESummationImpl{p}, edm::Exception);
  }

}  // namespace
