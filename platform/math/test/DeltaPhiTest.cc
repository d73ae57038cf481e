/*
 * Checks that azimuthal differences land in (-pi, pi] and that deltaR and deltaR2 use the wrapped
 * difference, both for plain numbers and for objects with eta() and phi().
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "platform/math/LorentzVector.h"
#include "platform/math/deltaR.h"

namespace {

  constexpr double kPi = std::numbers::pi;

  struct DeltaPhiCase {
    std::string name;
    double phi1, phi2, expected;
  };

  class DeltaPhi : public testing::TestWithParam<DeltaPhiCase> {};

  TEST_P(DeltaPhi, Value) {
    const auto& c = GetParam();
    EXPECT_NEAR(reco::deltaPhi(c.phi1, c.phi2), c.expected, 1e-12);
  }

  // Opposite directions give +pi in either order, because -pi lies outside the interval. In
  // ManyTurns, 50 is nearest to 8 full turns (16 pi, about 50.27), which leaves about -0.27.
  INSTANTIATE_TEST_SUITE_P(Cases, DeltaPhi,
                           testing::Values(DeltaPhiCase{"Small", 0.3, 0.1, 0.2},
                                           DeltaPhiCase{"AcrossPi", 3.0, -3.0, 6.0 - 2 * kPi},
                                           DeltaPhiCase{"AcrossMinusPi", -3.0, 3.0, 2 * kPi - 6.0},
                                           DeltaPhiCase{"Opposite", kPi / 2, -kPi / 2, kPi},
                                           DeltaPhiCase{"OppositeReversed", -kPi / 2, kPi / 2, kPi},
                                           DeltaPhiCase{"ManyTurns", 50.0, 0.0, 50.0 - 16 * kPi}),
                           [](const auto& info) { return info.param.name; });

  TEST(DeltaPhi, NonFiniteGivesNaNWithoutHanging) {
    EXPECT_TRUE(std::isnan(reco::deltaPhi(std::numeric_limits<double>::infinity(), 0.)));
    EXPECT_TRUE(std::isnan(reco::deltaPhi(std::nan(""), 0.)));
  }

  TEST(DeltaR, ValuesAndObjects) {
    // Here deltaEta is -4 and the raw phi difference 2 pi - 3, about 3.28, which wraps to -3, so
    // the distance is sqrt(16 + 9) = 5. Without wrapping it would be larger.
    EXPECT_DOUBLE_EQ(reco::deltaR(0.0, 0.5, 4.0, 0.5 + 3.0 - 2 * kPi), 5.0);
    EXPECT_DOUBLE_EQ(reco::deltaR2(1.0, 3.0, 1.5, -3.0), 0.25 + std::pow(6.0 - 2 * kPi, 2));
    const math::PtEtaPhiMLorentzVector a(1, 0.5, 3.0, 0), b(2, -0.5, -3.0, 0);
    EXPECT_NEAR(reco::deltaR2(a, b), 1.0 + std::pow(6.0 - 2 * kPi, 2), 1e-12);
    EXPECT_NEAR(reco::deltaPhi(a, b), 6.0 - 2 * kPi, 1e-12);
  }

}  // namespace
