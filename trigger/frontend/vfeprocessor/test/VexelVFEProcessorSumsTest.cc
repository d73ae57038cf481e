/*
 * Runs the front-end processor, created by name from the factory, on hand-made digi frames and
 * checks the trigger cells it appends. The configuration keeps results workable by hand: unit
 * coefficients, and a different energy per MIP for each section, so that the weight read back from
 * a trigger cell tells which calibration was applied. The fixture shares one editable geometry
 * between the event setup and the processor, and some tests mark cells invalid or modules
 * disconnected in it before they run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/dataformats/HcalDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/SimpleTriggerGeometry.h"

namespace {

  // One data count is worth 1024 / 2^10 = 1 here, and dividing by linLSB gives the linear counts:
  // 50 stays 50 with linLSB 1 and becomes 100 with 0.5.
  edm::ParameterSet linearization(double linLSB) {
    edm::ParameterSet p;
    p.addParameter<double>("linLSB", linLSB);
    p.addParameter<double>("adcsaturation", 1024.);
    p.addParameter<unsigned>("adcnBits", 10);
    p.addParameter<double>("tdcsaturation", 4096.);
    p.addParameter<unsigned>("tdcnBits", 12);
    p.addParameter<double>("tdcOnset", 500.);
    p.addParameter<unsigned>("linnBits", 16);
    p.addParameter<std::vector<double>>("oot_coefficients", {0., 0.});
    return p;
  }
  // With 3 mantissa bits a large sum keeps its top four bits, the leading one being implied by the
  // exponent. Without rounding the rest is cut off: 110 = 0b1101110 keeps 13 and becomes 13 x 8 =
  // 104, where rounding would give 112. The T truncation bits are dropped before that.
  edm::ParameterSet compression(unsigned T) {
    edm::ParameterSet p;
    p.addParameter<unsigned>("exponentBits", 4);
    p.addParameter<unsigned>("mantissaBits", 3);
    p.addParameter<unsigned>("truncationBits", T);
    p.addParameter<bool>("rounding", false);
    return p;
  }
  // Unit coefficients; the energy per MIP tells the sections' calibrations apart.
  edm::ParameterSet calibration(double dEdX) {
    edm::ParameterSet p;
    p.addParameter<double>("lsb", 1.);
    p.addParameter<std::vector<double>>("fCperMIP", {1., 1., 1.});
    edm::ParameterSet cce;
    cce.addParameter<std::vector<double>>("values", {1., 1., 1.});
    p.addParameter<edm::ParameterSet>("chargeCollectionEfficiency", cce);
    p.addParameter<std::vector<double>>("thicknessCorrection", {1., 1., 1.});
    p.addParameter<std::vector<double>>("dEdXweights", std::vector<double>(40, dEdX));
    return p;
  }
  edm::ParameterSet processorConfig() {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelVFEProcessorSums");
    p.addParameter<edm::ParameterSet>("linearizationCfg_si", linearization(1.));
    p.addParameter<edm::ParameterSet>("linearizationCfg_sc", linearization(0.5));  // doubles the counts
    edm::ParameterSet s;
    s.addParameter<double>("siliconCellLSB_fC", 1.);
    s.addParameter<double>("scintillatorCellLSB_MIP", 1.);
    edm::ParameterSet si, sc;
    si.addParameter<std::vector<double>>("values", {1., 1., 1.});
    sc.addParameter<double>("noise_MIP", 1.);
    s.addParameter<edm::ParameterSet>("noiseSilicon", si);
    s.addParameter<edm::ParameterSet>("noiseScintillator", sc);
    s.addParameter<double>("noiseThreshold", 2.);  // a cell needs more than 2 counts
    p.addParameter<edm::ParameterSet>("summationCfg", s);
    // The two truncations differ so that the code shows which compression ran: 110 gives code 21
    // with T = 2 and 37 with T = 0, though both expand to 104.
    p.addParameter<edm::ParameterSet>("compressionCfg_ldm", compression(2));
    p.addParameter<edm::ParameterSet>("compressionCfg_hdm", compression(0));
    p.addParameter<edm::ParameterSet>("calibrationCfg_ee", calibration(1.));
    p.addParameter<edm::ParameterSet>("calibrationCfg_hesi", calibration(2.));
    p.addParameter<edm::ParameterSet>("calibrationCfg_hesc", calibration(3.));
    p.addParameter<edm::ParameterSet>("calibrationCfg_prow", calibration(4.));
    return p;
  }

  // Builds a frame whose only filled sample is at inTime; an inTime past the end leaves the frame
  // without data instead of writing outside it.
  VexDigiFrame frame(DetId id, unsigned data, int samples = 5, int inTime = 2) {
    VexDigiFrame f(id, samples);
    VexSample s;
    s.set(true, false, 0, uint16_t(data));
    if (inTime < samples)
      f[inTime] = s;
    return f;
  }

  class Processor : public ::testing::Test {
  protected:
    Processor()
        : geometry_(std::make_shared<vfetest::SimpleTriggerGeometry>()),
          processor_(VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", processorConfig())) {
      // The event setup and the processor get the same object, so a later change to its invalid or
      // disconnected sets is seen through both.
      impl_.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(geometry_));
      processor_->setTriggerGeometry(geometry_.get());
    }
    // Two valid cells of one trigger cell, of the given thickness type (-1: any).
    std::pair<DetId, DetId> twoCells(const char* section, int type = -1) const {
      // Remembers the first cell met for each trigger cell. emplace leaves an existing entry
      // alone, so a failed insertion means this cell is the second one and the pair is complete.
      std::map<unsigned, DetId> seen;
      for (const DetId& cell : vfetest::testDetector()->geometry(section)->getValidDetIds()) {
        // The test on the argument comes first so that tiles, which are asked for with -1, are not
        // read as silicon ids.
        if (type >= 0 && VexSiliconDetId(cell).type() != type)
          continue;
        auto [it, fresh] = seen.emplace(geometry_->getTriggerCellFromCell(cell.rawId()), cell);
        if (!fresh)
          return {it->second, cell};
      }
      ADD_FAILURE() << "no trigger cell with two cells in " << section;
      return {};
    }
    BXVector<l1t::VexelTriggerCell> run(std::vector<VexDigiFrame> frames) {
      BXVector<l1t::VexelTriggerCell> out;
      runInto(std::move(frames), out);
      return out;
    }
    // Takes the output from the caller, so a test can append twice to one collection or look at it
    // after a throw.
    void runInto(std::vector<VexDigiFrame> frames, BXVector<l1t::VexelTriggerCell>& out) {
      VexFrameCollection digis;
      for (auto& f : frames)
        digis.push_back(f);
      digis.sort();
      processor_->run(digis, out, impl_.eventSetup());
    }
    // Checks the trigger cell's fields against its geometry and returns the calibration's
    // energy per MIP, which tells which calibration was used.
    double checkAndGetWeight(const l1t::VexelTriggerCell& tc, uint32_t tcid, uint32_t sum, uint32_t code,
                             int value) const {
      EXPECT_EQ(tc.detId(), tcid);
      EXPECT_EQ(tc.uncompressedCharge(), sum);
      EXPECT_EQ(tc.compressedCharge(), code);
      EXPECT_EQ(tc.hwPt(), value);
      EXPECT_EQ(tc.hwEta(), 0);
      EXPECT_EQ(tc.hwQual(), 0);
      const GlobalPoint p = geometry_->getTriggerCellPosition(tcid);
      EXPECT_EQ(tc.position(), p);
      const float eta = std::asinh(p.z() / std::sqrt(p.x() * p.x() + p.y() * p.y()));
      EXPECT_NEAR(tc.eta(), eta, 1e-5);
      EXPECT_NEAR(tc.phi(), std::atan2(p.y(), p.x()), 1e-5);
      // The lsb and the coefficients are all 1, so the transverse MIP value is just the
      // decompressed value over cosh(eta). The tolerance is relative, one per mille.
      EXPECT_NEAR(tc.mipPt(), value / std::cosh(double(eta)), 1e-3 * tc.mipPt());
      // pt is mipPt times the energy per MIP, times 0.001 from MeV to GeV. Dividing that back
      // leaves the dEdX handed to calibration(), from 1 for EE to 4 for Prow.
      return tc.pt() / (0.001 * tc.mipPt());
    }
    // Declared before processor_, hence destroyed after it: the processor is given only a raw
    // pointer to the geometry.
    std::shared_ptr<vfetest::SimpleTriggerGeometry> geometry_;
    edm::EventSetupImpl impl_;
    std::unique_ptr<VexelVFEProcessorBase> processor_;
  };

  TEST_F(Processor, FineSiliconCellsSumCompressAndCalibrate) {
    // Type 0 selects the compression without truncation. 110 has its top bit at position 6, so the
    // exponent is 6 - 3 + 1 = 4 and the mantissa is the three bits after the top one, 0b101 = 5:
    // code 4 x 8 + 5 = 37.
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel, 0);
    const auto out = run({frame(a, 50), frame(b, 60)});
    ASSERT_EQ(out.size(0), 1u);
    // 110 with E = 4, M = 3, T = 0 (high density): code 37, value 104.
    const double weight = checkAndGetWeight(out.at(0, 0), geometry_->getTriggerCellFromCell(a), 110, 37, 104);
    EXPECT_NEAR(weight, 1., 1e-6) << "EE calibration";
  }

  TEST_F(Processor, HadronicSiliconUsesItsCalibrationAndLowDensityCompression) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kHSiLabel, 2);
    const auto out = run({frame(a, 50), frame(b, 60)});
    ASSERT_EQ(out.size(0), 1u);
    // 110 >> 2 = 27 = 0b11011: exponent 2, mantissa 5, code 21, value 13 x 2 x 4 = 104.
    EXPECT_NEAR(checkAndGetWeight(out.at(0, 0), geometry_->getTriggerCellFromCell(a), 110, 21, 104), 2., 1e-6);
  }

  TEST_F(Processor, TilesUseTheScintillatorPath) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kHScLabel);
    const auto out = run({frame(a, 50), frame(b, 60)});
    ASSERT_EQ(out.size(0), 1u);
    // Scintillator linearization doubles: 220, >> 2 = 55: code 29, value 13 x 4 x 4 = 208.
    EXPECT_NEAR(checkAndGetWeight(out.at(0, 0), geometry_->getTriggerCellFromCell(a), 220, 29, 208), 3., 1e-6);
  }

  TEST_F(Processor, ProwKeepsDisconnectedModulesAndTakesTheScintillatorPath) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kProwLabel);
    // For an EE cell a disconnected module means that it is dropped, as the next test shows; here
    // both cells must still be summed.
    geometry_->disconnected.insert(geometry_->getModuleFromCell(a));
    geometry_->disconnected.insert(geometry_->getModuleFromCell(b));
    const auto out = run({frame(a, 50), frame(b, 60)});
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_NEAR(checkAndGetWeight(out.at(0, 0), geometry_->getTriggerCellFromCell(a), 220, 29, 208), 4., 1e-6);
  }

  TEST_F(Processor, InvalidCellsAndDisconnectedModulesAppendNothing) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel);
    geometry_->invalid.insert(a.rawId());
    geometry_->disconnected.insert(geometry_->getModuleFromCell(b));
    // Either cell alone, with 50 or 60 counts, would pass the noise threshold and survive the
    // truncation, so an empty result means that both were dropped.
    EXPECT_EQ(run({frame(a, 50), frame(b, 60)}).size(), 0u);
  }

  // Whole sections: cell order and trigger-cell order differ (sensor types, sides, tile rings of
  // one trigger cell), so the sums come in several runs that must end up in trigger-cell order,
  // each trigger cell once with the sum of all its cells.
  TEST_F(Processor, EveryCellOfASectionGivesTriggerCellsInIdOrderWithTheirWholeSums) {
    for (const char* section :
         {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel, VexelDetectorGeometry::kHScLabel}) {
      std::vector<VexDigiFrame> frames;
      std::map<uint32_t, uint32_t> expected;
      const bool tiles = section == VexelDetectorGeometry::kHScLabel;
      unsigned k = 0;
      for (const DetId& cell : vfetest::testDetector()->geometry(section)->getValidDetIds()) {
        // Values run from 3 to 202 (3, 40, 77, ...), so each cell passes the threshold of 2 and
        // neighbours differ, which makes a missing or misplaced cell show in the sum.
        const unsigned data = 3 + (k++ * 37) % 200;
        frames.push_back(frame(cell, data));
        expected[geometry_->getTriggerCellFromCell(cell)] += tiles ? 2 * data : data;
      }
      const auto out = run(frames);
      // Fatal on a mismatch, because the loop below advances the map iterator once per trigger
      // cell and could run past its end. The map iterates in ascending id, which is the order
      // required of the output.
      ASSERT_EQ(out.size(0), expected.size()) << section;
      auto it = expected.begin();
      for (unsigned i = 0; i < out.size(0); ++i, ++it) {
        EXPECT_EQ(out.at(0, i).detId(), it->first) << section << " trigger cell " << i;
        EXPECT_EQ(out.at(0, i).uncompressedCharge(), it->second) << section << " trigger cell " << i;
      }
    }
  }

  TEST_F(Processor, SumBelowTheTruncationIsNotAppended) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel, 2);
    // 3 counts pass the noise threshold (> 2) but compress to 0 with 2 truncation bits.
    EXPECT_EQ(run({frame(a, 3)}).size(), 0u);
    // 4 >> 2 = 1 is the smallest sum that survives, one count above the 3 that is lost.
    EXPECT_EQ(run({frame(a, 4)}).size(), 1u);
  }

  TEST_F(Processor, InTimeSampleIsTheThirdStoredSample) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel, 0);
    // A 5-sample frame: the in-time sample is at position 2; later samples do not count.
    VexDigiFrame five = frame(a, 50, 5, 2);
    VexSample late;
    late.set(true, false, 0, 900);
    five[3] = late;
    five[4] = late;
    auto out = run({five});
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_EQ(out.at(0, 0).uncompressedCharge(), 50u);
    // A frame with only 2 samples has an empty in-time slot: nothing.
    EXPECT_EQ(run({frame(a, 50, 2, 1)}).size(), 0u);
  }

  TEST_F(Processor, HadronicCalorimeterIds) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel, 0);
    // Sub-detector 1 (barrel) is skipped without error.
    const DetId barrel = HcalDetId(HcalBarrel, 5, 10, 1);
    auto out = run({frame(a, 50), frame(barrel, 50)});
    EXPECT_EQ(out.size(0), 1u);
    // Sub-detector 6 cannot be a hadronic-calorimeter id: the whole call fails, appending nothing.
    const DetId bad((4u << 28) | (6u << 25) | 1u);
    // 4 << 28 is 0x40000000 and 6 << 25 is 0x0c000000, which with the final 1 make the 4c000001 of
    // the message. Frame a is valid, so an empty output shows that its trigger cell is not left
    // behind when another digi fails.
    BXVector<l1t::VexelTriggerCell> failed;
    EXPECT_THROW_CATEGORY(runInto({frame(a, 50), frame(bad, 50)}, failed), "Invalid DetId",
                          "Cannot initialize HcalDetId from 4c000001");
    EXPECT_EQ(failed.size(), 0u);
  }

  TEST_F(Processor, AppendsToTheOutputSectionAfterSection) {
    const auto [ee1, ee2] = twoCells(VexelDetectorGeometry::kEELabel, 0);
    const auto [fh1, fh2] = twoCells(VexelDetectorGeometry::kHSiLabel);
    BXVector<l1t::VexelTriggerCell> out;
    // Two calls share one output, as when a producer runs section after section: the second must
    // add behind the first call's cells, neither clearing nor reordering them.
    runInto({frame(ee1, 50)}, out);
    runInto({frame(fh1, 50)}, out);
    ASSERT_EQ(out.size(0), 2u);
    EXPECT_EQ(out.at(0, 0).detId(), geometry_->getTriggerCellFromCell(ee1));
    EXPECT_EQ(out.at(0, 1).detId(), geometry_->getTriggerCellFromCell(fh1));
    EXPECT_EQ(run({}).size(), 0u);
  }

  // Digis reaching a processor whose producer never handed it a trigger geometry are a clear
  // error, not a null dereference; an empty collection still needs none.
  TEST_F(Processor, DigisWithoutATriggerGeometryAreALogicError) {
    const auto [a, b] = twoCells(VexelDetectorGeometry::kEELabel, 0);
    // Takes back the pointer set by the fixture. The event setup still holds the geometry, so the
    // error also shows that the processor does not fall back on it.
    processor_->setTriggerGeometry(nullptr);
    EXPECT_EQ(run({}).size(), 0u);
    EXPECT_THROW_CATEGORY(run({frame(a, 50), frame(b, 60)}), "LogicError", "trigger geometry");
  }

  TEST(ProcessorConfiguration, ErrorsOfTheAlgorithmsSurfaceFromTheConstructor) {
    auto p = processorConfig();
    auto c = compression(0);
    // Replaces the 4 set by compression(); the test relies on a second addParameter overriding the
    // first.
    c.addParameter<unsigned>("exponentBits", 6);
    p.addParameter<edm::ParameterSet>("compressionCfg_hdm", c);
    EXPECT_THROW_CATEGORY(VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", p),
                          "CodespaceCannotFit");
    // Starts from a fresh configuration, since p already fails for its exponent bits. A missing
    // calibration must fail construction, before it is known which sections will be run.
    auto q = processorConfig();
    q.eraseParameter("calibrationCfg_prow");
    EXPECT_THROW(VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", q), edm::Exception);
  }

}  // namespace
