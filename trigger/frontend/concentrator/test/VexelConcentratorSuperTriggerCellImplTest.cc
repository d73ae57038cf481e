/*
 * Checks how the energy of a super trigger cell is divided among its members: all of it on the
 * most energetic cell, in equal shares, or in one-bit fractions. The selection tests build an
 * implementation through the fixture, which ties it to a test geometry, pass a short cell list to
 * select and compare the ids and hardware pt that come out. One group of four cells serves as the
 * usual input, so the expected numbers can be worked out by hand. The last test covers
 * construction alone: fallback, required parameters and a rejected size vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/frontend/concentrator/VexelConcentratorSuperTriggerCellImpl.h"
#include "trigger/testing/ConcentratorTestConfig.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  // With super trigger cells of 4 (mask 0xa), (0, 2), (0, 3), (1, 3) and (1, 4) of chip 1 form one
  // group; with coarse cells of 2 (mask 0xb), (0, 2) + (1, 3) and (0, 3) + (1, 4) are merged, with
  // representatives (0, 2) and (0, 3).
  const std::vector<uint32_t> kGroup = {eeTC(0, 2), eeTC(0, 3), eeTC(1, 3), eeTC(1, 4)};

  class SuperTriggerCells : public ::testing::Test {
  protected:
    // The event setup is handed over before the object is returned, because select needs the
    // geometry. The first entry of coarsen is the one that acts on the EE cells used here; 0
    // leaves them as they are and 1 merges them in pairs.
    VexelConcentratorSuperTriggerCellImpl make(const std::string& type, std::vector<unsigned> coarsen = {0, 0, 0},
                                               bool fixedDataSize = false, double high = 0.25) {
      auto p = concentratorConfig({"superTriggerCellSelect", "superTriggerCellSelect", "superTriggerCellSelect"},
                                  coarsen, fixedDataSize);
      p.addParameter<std::string>("type_energy_division", type);
      p.addParameter<double>("oneBitFractionHighValue", high);
      VexelConcentratorSuperTriggerCellImpl impl(p);
      impl.eventSetup(setup_.eventSetup());
      return impl;
    }
    // Output hardware pt by id.
    static std::map<uint32_t, int> hwPts(const std::vector<l1t::VexelTriggerCell>& cells) {
      // Keying by id makes the comparison independent of output order. Two output cells with the
      // same id would collapse into one entry, the later one winning, so a test that cares about
      // the number of cells checks the size as well.
      std::map<uint32_t, int> m;
      for (const auto& c : cells)
        m[c.detId()] = c.hwPt();
      return m;
    }
    // The implementations made above look at this same geometry, so a test can add ids to its
    // invalid set after make and see the effect in the next select.
    GeometrySetup setup_;
  };

  // (0, 3) is the most energetic; the group's hardware sum is 80.
  const std::vector<l1t::VexelTriggerCell> kInput = {cell(eeTC(0, 2), 0.5, 5), cell(eeTC(0, 3), 5., 50),
                                                     cell(eeTC(1, 3), 2., 20), cell(eeTC(1, 4), 0.5, 5)};

  TEST_F(SuperTriggerCells, SuperTriggerCellKeepsTheSumOnTheMaximum) {
    auto impl = make("superTriggerCell");
    EXPECT_EQ(impl.energyDivisionType(), VexelConcentratorSuperTriggerCellImpl::superTriggerCell);
    std::vector<l1t::VexelTriggerCell> out;
    impl.select(kInput, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].detId(), eeTC(0, 3));
    // The sum runs over the whole group, 5 + 50 + 20 + 5 = 80, although only the cell with the
    // largest MIP pt is output.
    EXPECT_EQ(out[0].hwPt(), 80);
    const GlobalPoint p = setup_.geometry->getTriggerCellPosition(eeTC(0, 3));
    EXPECT_EQ(out[0].position(), p);
    // The pseudorapidity comes from the cell position as asinh(z / r), and the hardware sum
    // divided by cosh(eta) gives the transverse value expected on the next line.
    const float eta = std::asinh(p.z() / std::sqrt(p.x() * p.x() + p.y() * p.y()));
    EXPECT_NEAR(out[0].mipPt(), 80. / std::cosh(eta), 1e-5);
    EXPECT_NEAR(out[0].pt(), out[0].mipPt(), 1e-5);  // EE calibration: 1 GeV per MIP
  }

  TEST_F(SuperTriggerCells, SuperTriggerCellWithCoarseningNeedsARepresentative) {
    auto impl = make("superTriggerCell", {1, 0, 0});
    std::vector<l1t::VexelTriggerCell> out;
    impl.select(kInput, out);  // (0, 3) represents its coarse cell
    ASSERT_EQ(out.size(), 1u);
    // The merged cell sits midway between its two constituents, (0, 3) and (1, 4), not at the
    // position of its representative. The comparison is exact, so the sums are formed component by
    // component before halving.
    EXPECT_EQ(out[0].position(), [&] {
      const auto a = setup_.geometry->getTriggerCellPosition(eeTC(0, 3));
      const auto b = setup_.geometry->getTriggerCellPosition(eeTC(1, 4));
      return GlobalPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2, (a.z() + b.z()) / 2);
    }());
    out.clear();
    auto in = kInput;
    // With a MIP pt of 9 this cell overtakes the 5 of (0, 3). It belongs to the coarse cell
    // represented by (0, 2), so the maximum has no output cell to carry the sum.
    in[2] = cell(eeTC(1, 3), 9., 20);  // the maximum is no representative: nothing comes out
    impl.select(in, out);
    EXPECT_TRUE(out.empty());
  }

  // One row of the equal-share table: the configuration and the hardware pt expected for each
  // output id. Ids absent from the expected map must be absent from the output too, since whole
  // maps are compared.
  struct ShareCase {
    const char* what;
    std::vector<unsigned> coarsen;
    bool fixedDataSize;
    std::map<uint32_t, int> expected;
  };
  class EqualShare : public SuperTriggerCells, public ::testing::WithParamInterface<ShareCase> {};

  TEST_P(EqualShare, Shares) {
    const auto& c = GetParam();
    auto impl = make("equalShare", c.coarsen, c.fixedDataSize);
    std::vector<l1t::VexelTriggerCell> out;
    impl.select(kInput, out);
    EXPECT_EQ(hwPts(out), c.expected) << c.what;
  }

  // In the first two rows the shares add up to the full 80, as 4 x 20 and 2 x 40. In the
  // fixed-size row two cells of 20 carry only 40, so that mode does not keep the group sum.
  INSTANTIATE_TEST_SUITE_P(
      Table, EqualShare,
      ::testing::Values(
          // Every constituent of the group gets 80 / 4.
          ShareCase{
              "no coarsening", {0, 0, 0}, false, {{kGroup[0], 20}, {kGroup[1], 20}, {kGroup[2], 20}, {kGroup[3], 20}}},
          // Coarse cells of 2: two representatives, 80 / (4 / 2) each.
          ShareCase{"coarsened", {1, 0, 0}, false, {{kGroup[0], 40}, {kGroup[1], 40}}},
          // Fixed data size: 80 / 4 whatever the number of cells.
          ShareCase{"fixed data size", {0, 0, 0}, true, {{kGroup[0], 20}, {kGroup[1], 20}}}));

  TEST_F(SuperTriggerCells, EqualShareCountsConstituentsWithoutInput) {
    auto impl = make("equalShare");
    std::vector<l1t::VexelTriggerCell> out;
    impl.select({cell(eeTC(0, 2), 1., 30)}, out);
    // Rounding is done per cell, so the four shares add up to 32 rather than to the 30 that went
    // in.
    EXPECT_EQ(out.size(), 4u);  // 30 / 4 = 7.5 rounds to 8
    for (const auto& c : out)
      EXPECT_EQ(c.hwPt(), 8);
    // An invalid constituent is neither output nor counted: 30 / 3.
    setup_.geometry->invalid.insert(eeTC(1, 4));
    out.clear();
    impl.select({cell(eeTC(0, 2), 1., 30)}, out);
    EXPECT_EQ(hwPts(out), (std::map<uint32_t, int>{{kGroup[0], 10}, {kGroup[1], 10}, {kGroup[2], 10}}));
  }

  TEST_F(SuperTriggerCells, OneBitFraction) {
    auto impl = make("oneBitFraction");
    std::vector<l1t::VexelTriggerCell> out;
    // Group MIP sum 7.5: (0, 2) has 0.5 / 7.5 < 0.125 (low, 0.0625), (1, 3) 2 / 7.5 (high, 0.25),
    // (1, 4) is no member (low); the maximum (0, 3) gets 1 - 0.375. Hardware sum 75.
    impl.select({kInput[0], kInput[1], kInput[2]}, out);
    // The fractions times 75 are 4.6875, 46.875, 18.75 and 4.6875, rounded to 5, 47, 19 and 5. The
    // rounded values add up to 76.
    EXPECT_EQ(hwPts(out), (std::map<uint32_t, int>{{kGroup[0], 5}, {kGroup[1], 47}, {kGroup[2], 19}, {kGroup[3], 5}}));
    // With a high value of 0.6, two high cells exceed a fraction sum of 1.
    auto greedy = make("oneBitFraction", {0, 0, 0}, false, 0.6);
    out.clear();
    EXPECT_THROW_CATEGORY(
        greedy.select({cell(eeTC(0, 2), 2., 5), cell(eeTC(0, 3), 3., 50), cell(eeTC(1, 3), 2., 20)}, out),
        "VexelConcentratorSuperTriggerCellError", "Sum of Trigger Cell fractions should not be greater than 1");
  }

  TEST_F(SuperTriggerCells, GroupWithoutValidConstituentsGivesNothing) {
    auto impl = make("equalShare");
    for (uint32_t id : kGroup)
      setup_.geometry->invalid.insert(id);
    std::vector<l1t::VexelTriggerCell> out;
    impl.select(kInput, out);
    EXPECT_TRUE(out.empty());
  }

  TEST_F(SuperTriggerCells, CalibrationPerSection) {
    auto impl = make("superTriggerCell");
    std::vector<l1t::VexelTriggerCell> out;
    // The three cells lie in different sections, so each forms a group of its own and comes out
    // separately.
    impl.select({cell(eeTC(0, 2), 1., 10), cell(hsiTC(0, 2), 1., 10), cell(scTC(5, 7), 1., 10)}, out);
    ASSERT_EQ(out.size(), 3u);
    // GeV per MIP of the test calibrations: EE 1, HSi 2, HSc 3.
    std::map<uint32_t, double> ratio;
    // Dividing pt by MIP pt cancels the dependence on angle and leaves the calibration factor of
    // the section.
    for (const auto& c : out)
      ratio[c.detId()] = c.pt() / c.mipPt();
    EXPECT_NEAR(ratio.at(eeTC(0, 2)), 1., 1e-9);
    EXPECT_NEAR(ratio.at(hsiTC(0, 2)), 2., 1e-9);
    EXPECT_NEAR(ratio.at(scTC(5, 7)), 3., 1e-9);
  }

  TEST_F(SuperTriggerCells, Configuration) {
    // An unknown division name is not an error: it falls back to superTriggerCell.
    EXPECT_EQ(make("somethingElse").energyDivisionType(), VexelConcentratorSuperTriggerCellImpl::superTriggerCell);
    EXPECT_EQ(make("equalShare").energyDivisionType(), VexelConcentratorSuperTriggerCellImpl::equalShare);
    auto p = concentratorConfig({"superTriggerCellSelect", "superTriggerCellSelect", "superTriggerCellSelect"});
    p.addParameter<std::string>("type_energy_division", "oneBitFraction");
    p.eraseParameter("oneBitFractionLowValue");
    EXPECT_ANY_THROW(VexelConcentratorSuperTriggerCellImpl{p});
    // The low fraction is still missing, but equalShare does not read it, so the same parameter
    // set now constructs.
    p.addParameter<std::string>("type_energy_division", "equalShare");
    EXPECT_NO_THROW(VexelConcentratorSuperTriggerCellImpl{p});
    p.addParameter<std::vector<unsigned>>("stcSize", std::vector<unsigned>(211, 4));
    EXPECT_THROW(VexelConcentratorSuperTriggerCellImpl{p}, vyr::Exception);
  }

}  // namespace
