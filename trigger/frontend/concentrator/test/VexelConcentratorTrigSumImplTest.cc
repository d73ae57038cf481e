/*
 * Checks that the cells of a module are added up into one trigger sum placed at the module
 * position. The fixture covers the plain path through doSum, including empty and zero-energy
 * lists. A separate test takes the faster path, where placeOf is called once per module and its
 * result is reused by doSumOfMembers, and requires the same bits as a sum built directly from
 * polar coordinates.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "trigger/frontend/concentrator/VexelConcentratorTrigSumImpl.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  class TrigSums : public ::testing::Test {
  protected:
    // The geometry must be handed over before any sum is made. It belongs to setup_, which is
    // declared before impl_ and is therefore constructed first and destroyed last.
    TrigSums() : impl_(edm::ParameterSet()) { impl_.eventSetup(setup_.eventSetup()); }
    GeometrySetup setup_;
    VexelConcentratorTrigSumImpl impl_;
  };

  TEST_F(TrigSums, FourMomentumAndHardwarePtAtTheModule) {
    const uint32_t module = setup_.geometry->getModuleFromTriggerCell(eeTC(0, 0));
    // The cells carry directions of their own, eta 1.9 and 2.1, so the checks below would notice a
    // sum that took its direction from a cell instead of from the module. The expected totals are
    // 0.25 + 0.5 = 0.75, 10 + 22 = 32 and 1.5 + 2.5 = 4.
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
    // An empty list adds no sum at all, whereas a list of cells without energy, below, still adds
    // one with zero pt at the module position.
    impl_.doSum(module, {}, sums);
    EXPECT_TRUE(sums.empty());
    impl_.doSum(module, {cell(scTC(5, 9), 0.), cell(scTC(5, 10), 0.)}, sums);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].pt(), 0.);
    EXPECT_EQ(sums[0].hwPt(), 0);
    EXPECT_EQ(sums[0].position(), setup_.geometry->getModulePosition(module));
  }

  // The test geometry with its modules placed all around the beam: module k of the list at phi
  // = k degrees (180 degrees and the axes included), on alternate sides.
  class AroundGeometry : public ConcentratorTestGeometry {
  public:
    std::vector<uint32_t> modules;
    // The index in the list decides the position: k = 90 gives phi of 90 degrees, radius 105 and z
    // = 410. If an id is listed twice the first index counts, and an id not listed is placed as if
    // it followed the last one.
    GlobalPoint getModulePosition(unsigned module) const override {
      std::size_t k = 0;
      while (k < modules.size() && modules[k] != module)
        ++k;
      const double phi = double(k) * std::numbers::pi / 180.;
      const float r = 60.f + 0.5f * float(k);
      return GlobalPoint(r * float(std::cos(phi)), r * float(std::sin(phi)), (k % 2 ? -1.f : 1.f) * (320.f + k));
    }
  };

  TEST(TrigSumsUse, AKeptPlaceGivesThePlainSumsBits) {
    // A sum made from a module's place equals, bit for bit, the one built from the polar
    // four-momentum at the module position, for modules all around and transverse momenta of
    // either sign and none.
    auto geometry = std::make_shared<AroundGeometry>();
    // Every third id is a real scintillator module taken from a tile and the rest are raw numbers,
    // so both kinds of id go through the sum.
    for (int k = 0; k < 360; ++k)
      geometry->modules.push_back(k % 3 == 2 ? geometry->getModuleFromTriggerCell(scTC(1 + k % 7, 1 + k, 10 + k % 8))
                                             : 0x60000000u + unsigned(k));
    edm::EventSetupImpl setup;
    setup.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    VexelConcentratorTrigSumImpl impl{edm::ParameterSet()};
    impl.eventSetup(setup.eventSetup());
    // Comparing bit patterns is stricter than comparing doubles, which would accept -0 for +0.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const uint32_t module : geometry->modules) {
      const GlobalPoint p = geometry->getModulePosition(module);
      auto [eta, phi] = vexel::etaPhiOf(p);
      // A phi of minus pi or below is moved up by a full turn, so the reference uses the range
      // that excludes minus pi and includes plus pi.
      if (phi <= -std::numbers::pi_v<float>)
        phi += 2.f * std::numbers::pi_v<float>;
      // The place is computed once and then used for all five pt values, so it must not depend on
      // the energy of the sum.
      const auto place = impl.placeOf(module);
      for (const double pt : {0., 0.75, 1e-3, 123.456, -2.5}) {
        const l1t::VexelTriggerSums plain(l1t::VexelTriggerSums::PolarLorentzVector(pt, eta, phi, 0.), 7, 0, 0, 0,
                                          module);
        std::vector<l1t::VexelTriggerSums> sums;
        const std::vector<l1t::VexelTriggerCell> cells = {cell(eeTC(0, 0), 1., 7, pt)};
        // The last list holds indices into cells, here just the first one; its hardware pt of 7
        // and the given pt must reach the sum unchanged.
        impl.doSumOfMembers(module, place, cells, std::vector<unsigned>{0}, sums);
        ASSERT_EQ(sums.size(), 1u);
        const auto& s = sums[0];
        EXPECT_EQ(bits(s.pt()), bits(plain.pt()));
        EXPECT_EQ(bits(s.eta()), bits(plain.eta()));
        EXPECT_EQ(bits(s.phi()), bits(plain.phi()));
        EXPECT_EQ(bits(s.mass()), bits(plain.mass()));
        EXPECT_EQ(bits(s.px()), bits(plain.px())) << module << " " << pt;
        EXPECT_EQ(bits(s.py()), bits(plain.py())) << module << " " << pt;
        EXPECT_EQ(bits(s.pz()), bits(plain.pz())) << module << " " << pt;
        EXPECT_EQ(bits(s.energy()), bits(plain.energy())) << module << " " << pt;
        EXPECT_EQ(s.hwPt(), 7);
        EXPECT_EQ(s.detId(), module);
        EXPECT_EQ(s.position(), p);
      }
    }
  }

  TEST(TrigSumsUse, NeedsAGeometry) {
    const VexelConcentratorTrigSumImpl impl{edm::ParameterSet()};
    std::vector<l1t::VexelTriggerSums> sums;
    // Without an event setup there is no module position to use, so a list with a cell in it must
    // throw.
    EXPECT_ANY_THROW(impl.doSum(1, {cell(eeTC(0, 0), 1.)}, sums));
  }

}  // namespace
