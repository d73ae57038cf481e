/*
 * Checks how trigger cells are merged into coarse cells: the id, position and energies of the
 * result, the compression of the summed hardware pt, and the calibration per detector type. The
 * fixture builds a coarsener with coarsening on in all three sections and hands it the event setup
 * before use. Tests then pass a short list to coarsen and compare the output with values worked
 * out from the test geometry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "trigger/frontend/concentrator/VexelConcentratorCoarsenerImpl.h"
#include "trigger/testing/ConcentratorTestConfig.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  class Coarsener : public ::testing::Test {
  protected:
    // The 16 mantissa bits by default leave the small sums of these tests, such as 30 or 22,
    // unchanged; a test of the compression asks for fewer.
    VexelConcentratorCoarsenerImpl make(bool fixedDataSize, unsigned mantissaBits = 16) {
      auto p = concentratorConfig({"thresholdSelect", "thresholdSelect", "thresholdSelect"}, {1, 1, 1}, fixedDataSize);
      p.addParameter<edm::ParameterSet>("coarseTCCompression", compression(mantissaBits));
      VexelConcentratorCoarsenerImpl c(p);
      // Has to precede coarsen, which needs the geometry for coarse cells and positions.
      c.eventSetup(setup_.eventSetup());
      return c;
    }
    // Plain average, not weighted by energy, in single precision like the positions themselves, so
    // that the merge test can demand exact equality. The list must not be empty, or the division
    // gives NaN.
    GlobalPoint mean(std::vector<uint32_t> ids) const {
      float x = 0, y = 0, z = 0;
      for (uint32_t id : ids) {
        const auto p = setup_.geometry->getTriggerCellPosition(id);
        x += p.x();
        y += p.y();
        z += p.z();
      }
      return GlobalPoint(x / ids.size(), y / ids.size(), z / ids.size());
    }
    GeometrySetup setup_;
  };

  TEST_F(Coarsener, MergesIntoOneCellAtTheMeanPosition) {
    // The input starts with (1, 3), the more energetic member, so the expected id (0, 2) shows
    // that neither input order nor energy names the coarse cell.
    auto coarsener = make(false);
    // (0, 2) and (1, 3) form one coarse cell of size 2; (0, 3) another.
    const std::vector<l1t::VexelTriggerCell> in = {cell(eeTC(1, 3), 3., 20, 0.2), cell(eeTC(0, 2), 1., 10, 0.1),
                                                   cell(eeTC(0, 3), 0.5, 7, 0.05)};
    std::vector<l1t::VexelTriggerCell> out;
    coarsener.coarsen(in, out);
    ASSERT_EQ(out.size(), 2u);
    // The representative of the most energetic member: the first constituent, (0, 2).
    EXPECT_EQ(out[0].detId(), eeTC(0, 2));
    EXPECT_EQ(out[0].hwPt(), 30);
    const GlobalPoint p = mean({eeTC(0, 2), eeTC(1, 3)});
    EXPECT_EQ(out[0].position(), p);
    const float eta = std::asinh(p.z() / std::sqrt(p.x() * p.x() + p.y() * p.y()));
    EXPECT_NEAR(out[0].eta(), eta, 1e-6);
    EXPECT_NEAR(out[0].phi(), std::atan2(p.y(), p.x()), 1e-6);
    // The energy is recomputed from the summed hardware pt, 20 + 10 = 30, and not from the
    // members' MIP energies, which add up to 4.
    EXPECT_NEAR(out[0].mipPt(), 30. / std::cosh(eta), 1e-5);
    EXPECT_NEAR(out[0].pt(), out[0].mipPt(), 1e-5);  // the test calibration: 1 GeV per MIP
    EXPECT_EQ(out[0].uncompressedCharge(), 0u);
    EXPECT_EQ(out[0].compressedCharge(), 0u);
    // A coarse cell with a single member keeps that member's hardware pt.
    EXPECT_EQ(out[1].detId(), eeTC(0, 3));
    EXPECT_EQ(out[1].hwPt(), 7);
  }

  TEST_F(Coarsener, SumIsCompressed) {
    auto coarsener = make(false, 3);
    std::vector<l1t::VexelTriggerCell> out;
    // Between 512 and 1024 three mantissa bits leave steps of 128; 600 + 400 = 1000 is 7.8 steps,
    // rounded to 8.
    coarsener.coarsen({cell(eeTC(0, 2), 1., 600), cell(eeTC(1, 3), 1., 400)}, out);
    ASSERT_EQ(out.size(), 1u);
    // 1000 with 3 mantissa bits: 1000 = 0b1111101000 rounds to 0b10000000000 = 1024.
    EXPECT_EQ(out[0].hwPt(), 1024);
  }

  TEST_F(Coarsener, FixedDataSizePassesThinCellsFirst) {
    auto coarsener = make(true);
    // The fourth argument of eeTC is the thickness index. The two cells with 0 come out unchanged
    // and ahead of the rest; the two with 1 merge into 10 + 12 = 22.
    const std::vector<l1t::VexelTriggerCell> in = {cell(eeTC(0, 2, 5, 1), 1., 10), cell(eeTC(0, 2, 5, 0), 2., 11),
                                                   cell(eeTC(1, 3, 5, 1), 1., 12), cell(eeTC(1, 3, 5, 0), 2., 13)};
    std::vector<l1t::VexelTriggerCell> out;
    coarsener.coarsen(in, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0] == in[1]);
    EXPECT_TRUE(out[1] == in[3]);
    EXPECT_EQ(out[2].detId(), eeTC(0, 2, 5, 1));
    EXPECT_EQ(out[2].hwPt(), 22);
  }

  TEST_F(Coarsener, CellsWithoutEnergyKeepTheirCoarseCell) {
    auto coarsener = make(false);
    std::vector<l1t::VexelTriggerCell> out;
    // No member has energy above 0: the first member names the coarse cell.
    EXPECT_NO_THROW(coarsener.coarsen({cell(hsiTC(1, 3), 0., 0), cell(hsiTC(0, 2), 0., 0)}, out));
    ASSERT_EQ(out.size(), 1u);
    // (1, 3) came first, but its coarse cell is represented by (0, 2).
    EXPECT_EQ(out[0].detId(), hsiTC(0, 2));
    EXPECT_EQ(out[0].hwPt(), 0);

    // Emptied by hand, so this shows that no input adds no output, not that coarsen clears the
    // list.
    out.clear();
    coarsener.coarsen({}, out);
    EXPECT_TRUE(out.empty());
  }

  TEST_F(Coarsener, TilesUseTheScintillatorCalibration) {
    // The test configuration's calibrations: 1 GeV per MIP for silicon, 3 for tiles.
    auto coarsener = make(false);
    std::vector<l1t::VexelTriggerCell> out;
    coarsener.coarsen({cell(scTC(5, 7), 1., 10), cell(hsiTC(0, 2), 1., 10)}, out);
    ASSERT_EQ(out.size(), 2u);
    // Dividing pt by mipPt leaves just the calibration factor, whatever the position of the cell.
    EXPECT_NEAR(out[0].pt() / out[0].mipPt(), 3., 1e-9);
    EXPECT_NEAR(out[1].pt() / out[1].mipPt(), 1., 1e-9);
    // Without a scintillator calibration in the set, "superTCCalibration" serves every cell.
    auto p = concentratorConfig({"thresholdSelect", "thresholdSelect", "thresholdSelect"}, {1, 1, 1});
    // Removing the tile calibration turns the expected factor for the same tile from 3 into 1.
    p.eraseParameter("superTCCalibration_hesc");
    VexelConcentratorCoarsenerImpl plain(p);
    plain.eventSetup(setup_.eventSetup());
    out.clear();
    plain.coarsen({cell(scTC(5, 7), 1., 10)}, out);
    EXPECT_NEAR(out[0].pt() / out[0].mipPt(), 1., 1e-9);
  }

  TEST_F(Coarsener, ConfigurationErrorsPropagate) {
    auto p = concentratorConfig({"thresholdSelect", "thresholdSelect", "thresholdSelect"});
    p.addParameter<std::vector<unsigned>>("ctcSize", std::vector<unsigned>(212, 3));
    EXPECT_THROW(VexelConcentratorCoarsenerImpl{p}, vyr::Exception);
    auto q = concentratorConfig({"thresholdSelect", "thresholdSelect", "thresholdSelect"});
    // A missing parameter may raise any exception type, so only the fact of a throw is checked.
    q.eraseParameter("coarseTCCompression");
    EXPECT_ANY_THROW(VexelConcentratorCoarsenerImpl{q});
  }

}  // namespace
