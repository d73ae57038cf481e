/*
 * Checks track propagation through a 3.8 T solenoid field to a pair of planes at plus and minus a
 * target z. Each test builds its own propagator on the shared constant field. Apart from the test
 * without a target, setPropagationTargetZ comes before propagate, which picks the plane by the
 * sign of pz, fills a Coordinates and returns whether the plane was reached. Expected values come
 * from straight lines, from comparing one call with another and from an analytic helix.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/propagation/MagneticField.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/ntuples/gen/SimpleTrackPropagator.h"

using Vexel_helpers::Coordinates;
using Vexel_helpers::SimpleTrackPropagator;

namespace {
  const SolenoidMagneticField kField(3.8f, 300.f, 650.f);

  // Zeros are expected after a failed call: the output is cleared, not left holding the previous
  // crossing.
  void expectZero(const Coordinates& c) {
    EXPECT_EQ(c.x, 0.f);
    EXPECT_EQ(c.y, 0.f);
    EXPECT_EQ(c.z, 0.f);
    EXPECT_EQ(c.eta, 0.f);
    EXPECT_EQ(c.phi, 0.f);
  }
  // Compares without a tolerance, so even a last-digit difference between two calls makes them
  // differ.
  bool same(const Coordinates& a, const Coordinates& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.eta == b.eta && a.phi == b.phi;
  }
}  // namespace

TEST(SimpleTrackPropagator, TargetsBothEndcapsByTheSignOfPz) {
  SimpleTrackPropagator propagator(&kField);
  // The sign of the target is dropped: -320 still puts the forward plane at +320.
  propagator.setPropagationTargetZ(-320.f);
  EXPECT_EQ(propagator.forwardPlane()->position().z(), 320.f);
  EXPECT_EQ(propagator.backwardPlane()->position().z(), -320.f);
  Coordinates c;
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, 0.f, c));
  EXPECT_FLOAT_EQ(c.x, 320.f);
  EXPECT_FLOAT_EQ(c.y, 0.f);
  EXPECT_FLOAT_EQ(c.z, 320.f);
  EXPECT_FLOAT_EQ(c.phi, 0.f);
  EXPECT_FLOAT_EQ(c.eta, std::asinh(1.f));
  // A neutral particle goes straight: z falls by 2 for each 1 in y, so at z = -320 y is 160.
  ASSERT_TRUE(propagator.propagate(0, 1, -2, 0, 0, 0, 0.f, c));
  EXPECT_FLOAT_EQ(c.z, -320.f);
  EXPECT_FLOAT_EQ(c.y, 160.f);
  EXPECT_FLOAT_EQ(c.phi, float(M_PI / 2));
  // pz = 0 goes to the backward plane, parallel to it: not reached.
  EXPECT_FALSE(propagator.propagate(1, 1, 0, 0, 0, 0, 1.f, c));
  expectZero(c);
  EXPECT_FALSE(propagator.propagate(1, 1, 0, 0, 0, 0, 0.f, c));
  expectZero(c);
  // A new target replaces both planes.
  propagator.setPropagationTargetZ(400.f);
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, 0.f, c));
  EXPECT_FLOAT_EQ(c.z, 400.f);
  EXPECT_EQ(propagator.backwardPlane()->position().z(), -400.f);
}

TEST(SimpleTrackPropagator, ChargeIsTruncatedTowardZero) {
  SimpleTrackPropagator propagator(&kField);
  propagator.setPropagationTargetZ(320.f);
  Coordinates neutral, half, minusOne, minus17, first, again;
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, 0.f, neutral));
  // 0.5 truncates to charge 0 and -1.7 to -1, so these calls must repeat the neutral and the -1
  // result exactly. Rounding would turn -1.7 into -2.
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, 0.5f, half));
  EXPECT_TRUE(same(neutral, half));
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, -1.f, minusOne));
  ASSERT_TRUE(propagator.propagate(1, 0, 1, 0, 0, 0, -1.7f, minus17));
  EXPECT_TRUE(same(minusOne, minus17));
  EXPECT_FALSE(same(neutral, minusOne));
  EXPECT_GT(minusOne.y, 0.f);  // a negative particle turns counter-clockwise in a field along +z
  // The same propagator answers the same call identically.
  ASSERT_TRUE(propagator.propagate(3, -2, 5, 0.1, 0.2, -1, 1.f, first));
  ASSERT_TRUE(propagator.propagate(3, -2, 5, 0.1, 0.2, -1, 1.f, again));
  EXPECT_TRUE(same(first, again));
}

// The crossing point of a charged particle in the uniform field against the analytic helix.
TEST(SimpleTrackPropagator, CrossingPointOnTheAnalyticHelix) {
  SimpleTrackPropagator propagator(&kField);
  propagator.setPropagationTargetZ(300.f);
  struct Case {
    double px, py, pz, q;
  };
  for (const Case& c : {Case{1, 0, 1, 1}, Case{-0.5, 0.8, -2, -1}, Case{5, 5, 30, 1}, Case{0.6, -0.3, -0.7, 1}}) {
    Coordinates at;
    ASSERT_TRUE(propagator.propagate(c.px, c.py, c.pz, 0, 0, 0, float(c.q), at));
    const double p = std::sqrt(c.px * c.px + c.py * c.py + c.pz * c.pz), pt = std::hypot(c.px, c.py);
    const double s = 300. * p / std::abs(c.pz);  // path length to |z| = 300
    // Turning angle per cm of path, the 1e-2 converting from metres; a positive charge turns
    // clockwise. In the first case w * s is about -3.42 rad, more than half a turn, so a
    // small-angle approximation would not pass.
    const double w = -0.299792458e-2 * c.q * 3.8 / p, phi0 = std::atan2(c.py, c.px);
    const double x = pt / p / w * (std::sin(phi0 + w * s) - std::sin(phi0));
    const double y = -pt / p / w * (std::cos(phi0 + w * s) - std::cos(phi0));
    EXPECT_NEAR(at.x, x, 1e-3) << c.px;  // 10 um
    EXPECT_NEAR(at.y, y, 1e-3) << c.px;
    EXPECT_FLOAT_EQ(at.z, c.pz > 0 ? 300.f : -300.f);
    EXPECT_FLOAT_EQ(at.phi, std::atan2(at.y, at.x));
  }
}

TEST(SimpleTrackPropagator, NoTargetYetOrNoFieldAreSafe) {
  const SimpleTrackPropagator propagator(&kField);
  Coordinates c;
  // A stale value that the failed call must overwrite.
  c.x = 7.f;
  EXPECT_FALSE(
      propagator.propagate(math::XYZTLorentzVectorD(1, 0, 1, 2), math::XYZTLorentzVectorD(0, 0, 0, 0), 1.f, c));
  expectZero(c);
  EXPECT_THROW_CATEGORY(SimpleTrackPropagator{nullptr}, "LogicError", "magnetic field");
}
