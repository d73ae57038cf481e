/*
 * Checks that cells are split into selected and rejected lists by comparing their MIP pt with a
 * silicon or a scintillator threshold, keeping the input order and appending to both lists.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "trigger/frontend/concentrator/VexelConcentratorThresholdImpl.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  // The two defaults differ so that one value can tell the technologies apart: 3 passes the
  // silicon threshold of 2 and fails the scintillator threshold of 5.
  edm::ParameterSet config(double silicon = 2., double scintillator = 5.) {
    edm::ParameterSet p;
    p.addParameter<double>("threshold_silicon", silicon);
    p.addParameter<double>("threshold_scintillator", scintillator);
    return p;
  }

  std::vector<uint32_t> ids(const std::vector<l1t::VexelTriggerCell>& cells) {
    std::vector<uint32_t> out;
    for (const auto& c : cells)
      out.push_back(c.detId());
    return out;
  }

  TEST(ThresholdSelection, ThresholdPerTechnologyInInputOrder) {
    const VexelConcentratorThresholdImpl impl(config());
    const std::vector<l1t::VexelTriggerCell> in = {
        cell(eeTC(0, 0), 2.),                                        // at the silicon threshold: kept
        cell(eeTC(0, 1), 1.999),                                     // below
        cell(hsiTC(1, 1), 3.),                                       // silicon, above
        cell(scTC(3, 4), 3.),                                        // scintillator, below its threshold
        cell(scTC(3, 5), 5.),                                        // at the scintillator threshold
        cell(eeTC(0, 2), std::numeric_limits<double>::quiet_NaN()),  // not a number: rejected
        cell(eeTC(0, 3), 7.)};
    // The selected list starts with one cell already in it, so a select that cleared its outputs
    // would fail the test.
    std::vector<l1t::VexelTriggerCell> selected{cell(eeTC(7, 7), 100.)}, rejected;
    impl.select(in, selected, rejected);
    // Outputs are appended to.
    EXPECT_EQ(ids(selected), (std::vector<uint32_t>{eeTC(7, 7), eeTC(0, 0), hsiTC(1, 1), scTC(3, 5), eeTC(0, 3)}));
    // Any comparison with a NaN is false, so the NaN cell lands here only if selection asks for pt
    // at or above the threshold; a test for pt below it would let the cell through.
    EXPECT_EQ(ids(rejected), (std::vector<uint32_t>{eeTC(0, 1), scTC(3, 4), eeTC(0, 2)}));
  }

  TEST(ThresholdSelection, EmptyInputAndMissingParameters) {
    const VexelConcentratorThresholdImpl impl(config());
    std::vector<l1t::VexelTriggerCell> selected, rejected;
    impl.select({}, selected, rejected);
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(rejected.empty());

    edm::ParameterSet p;
    p.addParameter<double>("threshold_silicon", 1.);
    // The scintillator threshold has no default: leaving it out makes the constructor throw.
    EXPECT_ANY_THROW(VexelConcentratorThresholdImpl{p});
  }

}  // namespace
