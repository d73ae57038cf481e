#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "trigger/frontend/concentrator/VexelConcentratorTrigSumImpl.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  class TrigSums : public ::testing::Test {
  protected:
    TrigSums() : impl_(edm::ParameterSet()) { impl_.eventSetup(setup_.eventSetup()); }
    GeometrySetup setup_;
    VexelConcentratorTrigSumImpl impl_;
  };

  TEST_F(TrigSums, FourMomentumAndHardwarePtAtTheModule) {
    const uint32_t module = setup_.geometry->getModuleFromTriggerCell(eeTC(0, 0));
    const std::vector<l1t::VexelTriggerCell> cells = {cell(eeTC(0, 0), 1.5, 10, 0.25, 1.9, 0.1),
                                                      cell(eeTC(1, 1), 2.5, 22, 0.5, 2.1, -0.3)};
    std::vector<l1t::VexelTriggerSums> sums;
    impl_.doSum(module, cells, sums);
    ASSERT_EQ(sums.size(), 1u);
    const auto& s = sums[0];
    const GlobalPoint p = setup_.geometry->getModulePosition(module);
    EXPECT_EQ(s.detId(), module);
    EXPECT_EQ(s.position(), p);
    EXPECT_DOUBLE_EQ(s.pt(), 0.75);
    EXPECT_EQ(s.hwPt(), 32);
    EXPECT_DOUBLE_EQ(s.mipPt(), 4.0);
    EXPECT_NEAR(s.eta(), std::asinh(p.z() / std::hypot(p.x(), p.y())), 1e-6);
    EXPECT_NEAR(s.phi(), std::atan2(p.y(), p.x()), 1e-6);
    EXPECT_NEAR(s.mass(), 0., 1e-9);
    EXPECT_EQ(s.hwEta(), 0);
    EXPECT_EQ(s.hwPhi(), 0);
    EXPECT_EQ(s.hwQual(), 0);
    EXPECT_EQ(s.hwIso(), 0);
    // The four-momentum is the sum's, not a cell's: px from pt and the module's phi.
    EXPECT_NEAR(s.px(), 0.75 * std::cos(std::atan2(p.y(), p.x())), 1e-6);
  }

  TEST_F(TrigSums, EmptyAndZeroEnergyLists) {
    const uint32_t module = setup_.geometry->getModuleFromTriggerCell(scTC(5, 9));
    std::vector<l1t::VexelTriggerSums> sums;
    impl_.doSum(module, {}, sums);
    EXPECT_TRUE(sums.empty());
    impl_.doSum(module, {cell(scTC(5, 9), 0.), cell(scTC(5, 10), 0.)}, sums);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].pt(), 0.);
    EXPECT_EQ(sums[0].hwPt(), 0);
    EXPECT_EQ(sums[0].position(), setup_.geometry->getModulePosition(module));
  }

  TEST(TrigSumsUse, NeedsAGeometry) {
    const VexelConcentratorTrigSumImpl impl{edm::ParameterSet()};
    std::vector<l1t::VexelTriggerSums> sums;
    EXPECT_ANY_THROW(impl.doSum(1, {cell(eeTC(0, 0), 1.)}, sums));
  }

}  // namespace
