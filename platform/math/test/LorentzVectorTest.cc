/*
 * Checks the polar and Cartesian four-vectors against each other: tables of values drive the
 * conversions in both directions, and single tests cover round trips, mass clamping, derived
 * quantities, boosts and sums. Edge cases get the most attention, namely vectors on the z axis,
 * null vectors, space-like masses and phi at the ends of its interval. The last test compares sine
 * and cosine bit by bit, where the others mostly allow a small tolerance.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/math/LorentzVector.h"
#include "platform/math/SinCos.h"

namespace {

  using math::PtEtaPhiMLorentzVector;
  using math::XYZTLorentzVector;
  constexpr double kPi = std::numbers::pi;

  // One row holds the polar input (pt, eta, phi, m) and the Cartesian components expected from it.
  struct PolarToCartesianCase {
    std::string name;
    double pt, eta, phi, m;
    double px, py, pz, e;
  };

  class PolarToCartesian : public testing::TestWithParam<PolarToCartesianCase> {};

  // The implicit conversion in the initialization is what is under test. Pz and E get a wider
  // tolerance than Px and Py, since the axial rows add etaMax to pz and take it off again, which
  // can round away low digits.
  TEST_P(PolarToCartesian, Components) {
    const auto& c = GetParam();
    const XYZTLorentzVector v = PtEtaPhiMLorentzVector(c.pt, c.eta, c.phi, c.m);
    EXPECT_NEAR(v.Px(), c.px, 1e-12);
    EXPECT_NEAR(v.Py(), c.py, 1e-12);
    EXPECT_NEAR(v.Pz(), c.pz, 1e-9);
    EXPECT_NEAR(v.E(), c.e, 1e-9);
  }

  const double kP3 = 3 * std::cosh(0.5);  // momentum of pt 3 at eta 0.5

  // The momentum kP3 is about 3.38, so its square is about 11.4. Mass -1 leaves E^2 near 10.4,
  // while mass -10 would make it about -88.6, and E is then expected to be 0. The axial rows pass
  // 7 + etaMax as eta and expect pz = 7 back, with the sign of eta giving the direction.
  INSTANTIATE_TEST_SUITE_P(
      Cases, PolarToCartesian,
      testing::Values(
          PolarToCartesianCase{"Massless", 3, 0.5, 0, 0, 3, 0, 3 * std::sinh(0.5), kP3},
          PolarToCartesianCase{"Massive", 3, 0.5, kPi / 2, 4, 0, 3, 3 * std::sinh(0.5), std::sqrt(kP3* kP3 + 16)},
          // A negative mass is space-like: E^2 = p^2 - m^2 ...
          PolarToCartesianCase{"SpaceLike", 3, 0.5, 0, -1, 3, 0, 3 * std::sinh(0.5), std::sqrt(kP3* kP3 - 1)},
          // ... and 0 when that is not positive.
          PolarToCartesianCase{"SpaceLikeBeyondMomentum", 3, 0.5, 0, -10, 3, 0, 3 * std::sinh(0.5), 0},
          // No transverse momentum and an ordinary eta: no longitudinal momentum either.
          PolarToCartesianCase{"ZeroPtOrdinaryEta", 0, 2.0, 1.0, 0, 0, 0, 0, 0},
          PolarToCartesianCase{"ZeroPtMassive", 0, 2.0, 1.0, 5, 0, 0, 0, 5},
          // No transverse momentum and an eta carrying an axial momentum.
          PolarToCartesianCase{"AxialForward", 0, 7.0 + math::etaMax<double>(), 0, 0, 0, 0, 7, 7},
          PolarToCartesianCase{"AxialBackward", 0, -7.0 - math::etaMax<double>(), 0, 0, 0, 0, -7, 7}),
      [](const auto& info) { return info.param.name; });

  struct CartesianToPolarCase {
    std::string name;
    double px, py, pz, e;
    double pt, eta, phi, m;
  };

  class CartesianToPolar : public testing::TestWithParam<CartesianToPolarCase> {};

  TEST_P(CartesianToPolar, Components) {
    const auto& c = GetParam();
    const PtEtaPhiMLorentzVector v = XYZTLorentzVector(c.px, c.py, c.pz, c.e);
    EXPECT_NEAR(v.Pt(), c.pt, 1e-12);
    EXPECT_NEAR(v.Eta(), c.eta, 1e-9);
    EXPECT_NEAR(v.Phi(), c.phi, 1e-12);
    EXPECT_NEAR(v.M(), c.m, 1e-9);
  }

  // In Ordinary, p^2 is 9 + 16 + 144 = 169 and E^2 is 196, so the mass is sqrt(27). In NearAxis,
  // pt^2 is 1e-18, too small to change 1e6 in double arithmetic, so the mass comes out as 0. PhiPi
  // has py = +0 and px = -1, for which atan2 gives +pi.
  INSTANTIATE_TEST_SUITE_P(
      Cases, CartesianToPolar,
      testing::Values(CartesianToPolarCase{"Ordinary", 3, 4, 12, 14, 5, std::asinh(12. / 5.), std::atan2(4., 3.),
                                           std::sqrt(196. - 169.)},
                      // Phi is 0 when px and py are both 0; eta encodes pz on the axis.
                      CartesianToPolarCase{"AxialForward", 0, 0, 5, 6, 0, 5 + math::etaMax<double>(), 0,
                                           std::sqrt(11.)},
                      CartesianToPolarCase{"AxialBackward", 0, 0, -5, 5, 0, -5 - math::etaMax<double>(), 0, 0},
                      CartesianToPolarCase{"Null", 0, 0, 0, 0, 0, 0, 0, 0},
                      // E^2 < p^2: negative mass -sqrt(p^2 - E^2).
                      CartesianToPolarCase{"SpaceLike", 3, 4, 0, 3, 5, 0, std::atan2(4., 3.), -4},
                      // Very large pz/pt keeps an accurate eta.
                      CartesianToPolarCase{"NearAxis", 1e-9, 0, 1e3, 1e3, 1e-9, std::asinh(1e12), 0, 0},
                      CartesianToPolarCase{"NegativePhi", 1, -1, 0, 2, std::sqrt(2.), 0, -kPi / 4, std::sqrt(2.)},
                      CartesianToPolarCase{"PhiPi", -1, 0, 0, 1, 1, 0, kPi, 0}),
      [](const auto& info) { return info.param.name; });

  struct PhiWrapCase {
    std::string name;
    double in, out;
  };

  class PhiWrap : public testing::TestWithParam<PhiWrapCase> {};

  // The strict lower and inclusive upper bounds are tested apart from the value, because a result
  // a rounding step outside the interval would still pass the tolerance. An input of -pi must come
  // out as +pi. For 100, the nearest whole number of turns is 16 (32 pi, about 100.53), leaving
  // about -0.53.
  TEST_P(PhiWrap, IntoMinusPiPi) {
    const auto& c = GetParam();
    const PtEtaPhiMLorentzVector v(1, 0, c.in, 0);
    EXPECT_NEAR(v.Phi(), c.out, 1e-12);
    EXPECT_GT(v.Phi(), -kPi);
    EXPECT_LE(v.Phi(), kPi);
  }

  INSTANTIATE_TEST_SUITE_P(
      Cases, PhiWrap,
      testing::Values(PhiWrapCase{"Inside", 1.0, 1.0}, PhiWrapCase{"Pi", kPi, kPi}, PhiWrapCase{"MinusPi", -kPi, kPi},
                      PhiWrapCase{"ThreeHalvesPi", 1.5 * kPi, -0.5 * kPi}, PhiWrapCase{"ThreePi", 3 * kPi, kPi},
                      PhiWrapCase{"Seven", 7.0, 7.0 - 2 * kPi}, PhiWrapCase{"MinusSeven", -7.0, -7.0 + 2 * kPi},
                      PhiWrapCase{"ManyTurns", 100.0, 100.0 - 32 * kPi}),
      [](const auto& info) { return info.param.name; });

  // With pt = 0 an ordinary eta could not carry pz, so it travels as -3 - etaMax. The mass is
  // sqrt(16 - 9) = sqrt(7), from which the way back recovers E = sqrt(9 + 7) = 4.
  TEST(LorentzVector, AxialVectorSurvivesRoundTrip) {
    const XYZTLorentzVector axial(0, 0, -3, 4);
    const PtEtaPhiMLorentzVector polar = axial;
    const XYZTLorentzVector back = polar;
    EXPECT_EQ(back.Px(), 0);
    EXPECT_EQ(back.Py(), 0);
    EXPECT_NEAR(back.Pz(), -3, 1e-9);
    EXPECT_NEAR(back.E(), 4, 1e-9);
  }

  TEST(LorentzVector, RoundTripOfOrdinaryVector) {
    const XYZTLorentzVector v(1.5, -2.5, 30, 40);
    const XYZTLorentzVector back = PtEtaPhiMLorentzVector(v);
    EXPECT_NEAR(back.Px(), 1.5, 1e-12);
    EXPECT_NEAR(back.Py(), -2.5, 1e-12);
    EXPECT_NEAR(back.Pz(), 30, 1e-11);
    EXPECT_NEAR(back.E(), 40, 1e-11);
  }

  // The momentum is about 3.38: mass -2 is within it and kept exactly, while -100 is limited to
  // minus the momentum, where E^2 = p^2 - m^2 reaches 0. The second vector has no momentum, so a
  // negative mass becomes 0, but a positive one is unaffected.
  TEST(LorentzVector, SetMassClampsSpaceLikeMassToMomentum) {
    PtEtaPhiMLorentzVector v(3, 0.5, 0, 0);
    v.SetM(-2);
    EXPECT_EQ(v.M(), -2);
    v.SetM(-100);
    EXPECT_NEAR(v.M(), -3 * std::cosh(0.5), 1e-12);
    PtEtaPhiMLorentzVector still(0, 1.0, 0, 0);
    still.SetM(-1);
    EXPECT_EQ(still.M(), 0);
    still.SetM(2);
    EXPECT_EQ(still.M(), 2);
  }

  TEST(LorentzVector, DerivedQuantities) {
    const XYZTLorentzVector v(3, 4, 12, 14);
    EXPECT_DOUBLE_EQ(v.P(), 13);
    EXPECT_DOUBLE_EQ(v.Theta(), std::atan2(5., 12.));
    // Et2 is E^2 pt^2 / p^2, here with E = 14, pt = 5 and p = 13. The rapidity below is half the
    // log of (E + pz) / (E - pz), that is 26 / 2.
    EXPECT_DOUBLE_EQ(v.Et2(), 196. * 25. / 169.);
    EXPECT_DOUBLE_EQ(v.Et(), std::sqrt(196. * 25. / 169.));
    EXPECT_DOUBLE_EQ(v.Rapidity(), 0.5 * std::log(26. / 2.));
    EXPECT_EQ(XYZTLorentzVector().Theta(), 0);
    // Negative energy gives a negative transverse energy.
    EXPECT_DOUBLE_EQ(XYZTLorentzVector(3, 4, 0, -5).Et(), -5);
    // On the z axis the transverse energy is 0 whatever E is.
    EXPECT_EQ(XYZTLorentzVector(0, 0, 3, 5).Et(), 0);
  }

  // The boost is -p / E, so (1, 2, 3) with E = 10 gives tenths. A null four-vector would lead to
  // 0/0 and must give the zero boost instead.
  TEST(LorentzVector, BoostToCM) {
    const auto b = XYZTLorentzVector(1, 2, 3, 10).BoostToCM();
    EXPECT_DOUBLE_EQ(b.X(), -0.1);
    EXPECT_DOUBLE_EQ(b.Y(), -0.2);
    EXPECT_DOUBLE_EQ(b.Z(), -0.3);
    const auto null = XYZTLorentzVector().BoostToCM();
    EXPECT_EQ(null, math::XYZVector(0, 0, 0));
  }

  // Masses and angles do not add, so the sum of two polar vectors has to match the sum of their
  // Cartesian forms. The difference sum - sum is checked through Pt alone, with a tolerance for
  // rounding in the conversions.
  TEST(LorentzVector, AdditionIsCartesianInEitherSystem) {
    const PtEtaPhiMLorentzVector a(10, 0.5, 0.1, 0), b(5, -1.0, 3.0, 1);
    const XYZTLorentzVector ca = a, cb = b;
    const PtEtaPhiMLorentzVector sum = a + b;
    const XYZTLorentzVector csum = ca + cb;
    EXPECT_NEAR(sum.Px(), csum.Px(), 1e-12);
    EXPECT_NEAR(sum.Py(), csum.Py(), 1e-12);
    EXPECT_NEAR(sum.Pz(), csum.Pz(), 1e-12);
    EXPECT_NEAR(sum.E(), csum.E(), 1e-12);
    EXPECT_NEAR(csum.Px(), ca.Px() + cb.Px(), 1e-12);
    const PtEtaPhiMLorentzVector zero = sum - sum;
    EXPECT_NEAR(zero.Pt(), 0, 1e-12);
    const XYZTLorentzVector scaled = 2.0 * ca;
    EXPECT_DOUBLE_EQ(scaled.E(), 2 * ca.E());
  }

  // The conversions take the sine and cosine of phi in one call; outputs stored before rely on
  // those being the bits of std::sin and std::cos. Angles of every range, both reductions of the
  // library, signed zeros and values near multiples of pi/2.
  TEST(LorentzVector, SineCosinePairHasTheBitsOfTheSeparateFunctions) {
    std::vector<double> angles = {0.,     -0.,  kPi,  -kPi,  kPi / 2, -kPi / 2,          1e-300,
                                  5e-324, 1e22, -1e9, 1e300, 3e-8,    0.785398163397448, 2.35619449019234};
    // The fixed seed gives the same angles on each run with a given library. One draw in four
    // comes from the wide range, which exercises angles many turns from zero; the rest lie within
    // one turn.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> phi(-kPi, kPi), wide(-1e6, 1e6);
    for (int i = 0; i < 200000; ++i)
      angles.push_back(i % 4 == 0 ? wide(rng) : phi(rng));
    for (const double x : angles) {
      double s, c;
      math::sinCos(x, s, c);
      // Comparing bit patterns tells -0 from +0, which == would not, and allows no rounding
      // difference. ASSERT stops at the first mismatch and prints its angle, rather than reporting
      // up to 200014 of them.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(s), std::bit_cast<std::uint64_t>(std::sin(x))) << x;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(c), std::bit_cast<std::uint64_t>(std::cos(x))) << x;
      // PxPy must also agree with the separate Px and Py, because PxPyPzE4D::from picks PxPy
      // whenever the source type offers it.
      const math::PtEtaPhiM4D<double> v(2.5, 0.3, x, 0.);
      double px, py;
      v.PxPy(px, py);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(px), std::bit_cast<std::uint64_t>(v.Px())) << x;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(py), std::bit_cast<std::uint64_t>(v.Py())) << x;
    }
  }

}  // namespace
