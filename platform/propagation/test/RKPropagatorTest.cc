/*
 * Checks the propagator against results that can be worked out independently: the closed-form
 * helix in a uniform field, straight lines for neutral particles and field-free regions, and
 * invalid states for planes that are not reached. A small fixture builds the chain from field to
 * propagator, and its helper starts one particle and returns the state on a plane of constant z
 * together with the path length. The last test obtains the field through a configured job instead.
 * Lengths are in cm, momenta in GeV and fields in tesla.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "platform/framework/Records.h"
#include "platform/propagation/MagneticField.h"
#include "platform/propagation/RKPropagatorInS.h"
#include "platform/testing/JobHarness.h"

namespace {

  struct Rig {
    explicit Rig(float bz = 3.8f)
        : field(bz, 300.f, 650.f),
          provider(&field),
          volume(GlobalPoint(0, 0, 0), Eigen::Matrix3d::Identity(), &provider),
          rk(volume) {}
    // Declaration order is construction order: the provider is given the address of the field, and
    // the volume that of the provider.
    SolenoidMagneticField field;
    defaultRKPropagator::TrivialFieldProvider provider;
    defaultRKPropagator::RKMagVolume volume;
    RKPropagatorInS rk;

    std::pair<TrajectoryStateOnSurface, double> to(double z, const GlobalPoint& x, const GlobalVector& p, int q) const {
      // The identity rotation leaves the plane's normal along z, so z alone fixes the plane.
      const auto plane = Plane::build(GlobalPoint(0, 0, float(z)), Eigen::Matrix3d::Identity());
      return rk.propagateWithPath(
          FreeTrajectoryState(GlobalTrajectoryParameters(x, p, q, &field), CurvilinearTrajectoryError()), *plane);
    }
  };

  // Position on the helix of a particle in a uniform field along z, after reaching z.
  Eigen::Vector3d helix(const Eigen::Vector3d& x0, const Eigen::Vector3d& p0, int q, double bz, double z) {
    const double p = p0.norm(), pt = std::hypot(p0.x(), p0.y());
    const double s = (z - x0.z()) * p / p0.z();
    // Needs a charged particle and a nonzero field, because the result divides by w. For q = 1,
    // 3.8 T and p = (1, 0, 1), w is about -0.00806 rad/cm; reaching z = 300 takes s = 424.3 cm, a
    // turn of about -3.42 rad.
    const double w = -0.299792458e-2 * q * bz / p;  // dphi/ds
    const double phi0 = std::atan2(p0.y(), p0.x()), sinTheta = pt / p;
    const double phi = phi0 + w * s;
    return {x0.x() + sinTheta / w * (std::sin(phi) - std::sin(phi0)),
            x0.y() - sinTheta / w * (std::cos(phi) - std::cos(phi0)), z};
  }

}  // namespace

TEST(RKPropagatorInS, FollowsTheAnalyticHelixWithin10Micrometres) {
  const Rig rig;
  struct Case {
    GlobalPoint x;
    GlobalVector p;
    int q;
    double z;
  };
  // The cases cover both charges and both z directions, and their helices stay inside the 300 cm
  // radius, where the uniform-field formula holds.
  for (const Case& c : {Case{{0, 0, 0}, {1, 0, 1}, 1, 300}, Case{{0.1f, -0.2f, 3}, {-0.7f, 0.5f, -1.2f}, -1, -300},
                        Case{{0, 0, 0}, {2, 3, 20}, 1, 320}, Case{{0, 0, 0}, {0.45f, 0.1f, 0.9f}, -1, 300}}) {
    const auto [state, path] = rig.to(c.z, c.x, c.p, c.q);
    ASSERT_TRUE(state.isValid()) << c.p;
    const Eigen::Vector3d expected = helix({c.x.x(), c.x.y(), c.x.z()}, {c.p.x(), c.p.y(), c.p.z()}, c.q, 3.8, c.z);
    const GlobalPoint got = state.globalPosition();
    EXPECT_NEAR(got.x(), expected.x(), 1e-3) << c.p;
    EXPECT_NEAR(got.y(), expected.y(), 1e-3) << c.p;
    EXPECT_NEAR(got.z(), c.z, 1e-4);
    // A magnetic field does no work, so the magnitude of the momentum must survive the steps.
    EXPECT_NEAR(state.globalMomentum().mag(), c.p.mag(), 1e-5 * c.p.mag());
    // pz is constant in a field along z, so the path is |dz| p / |pz| even on a helix.
    EXPECT_NEAR(path, std::abs(c.z - c.x.z()) * c.p.mag() / std::abs(c.p.z()), 1e-3);
  }
}

// The looper at the end would need 320 x 0.3015 / 0.03, about 3216 cm of path.
TEST(RKPropagatorInS, NeutralGoesStraightAndUnreachablePlanesGiveInvalidStates) {
  const Rig rig;
  const auto [straight, path] = rig.to(320, {0, 0, 0}, {1, 0, 1}, 0);
  ASSERT_TRUE(straight.isValid());
  EXPECT_FLOAT_EQ(straight.globalPosition().x(), 320.f);
  EXPECT_FLOAT_EQ(straight.globalPosition().z(), 320.f);
  EXPECT_NEAR(path, 320 * std::sqrt(2.), 1e-9);
  EXPECT_FALSE(rig.to(-320, {0, 0, 0}, {1, 0, 1}, 0).first.isValid());   // moving away
  EXPECT_FALSE(rig.to(-320, {0, 0, 0}, {1, 0, 0}, 0).first.isValid());   // parallel
  EXPECT_FALSE(rig.to(-320, {0, 0, 0}, {1, 0, 1}, 1).first.isValid());   // charged, moving away
  EXPECT_FALSE(rig.to(-320, {0, 0, 0}, {1, 0, 0}, -1).first.isValid());  // curls in the transverse plane
  EXPECT_FALSE(rig.to(320, {0, 0, 0}, {0, 0, 0}, 1).first.isValid());    // no momentum
  // A looper whose path to the plane exceeds the maximum path.
  EXPECT_FALSE(rig.to(320, {0, 0, 0}, {0.3f, 0, 0.03f}, 1).first.isValid());
}

TEST(RKPropagatorInS, StraightLineOutsideTheSolenoid) {
  const Rig rig;
  EXPECT_EQ(rig.field.inTesla(GlobalPoint(0, 0, 0)).z(), 3.8f);
  EXPECT_EQ(rig.field.inTesla(GlobalPoint(301, 0, 0)).z(), 0.f);
  EXPECT_EQ(rig.field.inTesla(GlobalPoint(0, 0, -651)).z(), 0.f);
  // Starting beyond the solenoid's end, a charged particle keeps its direction.
  const auto [state, path] = rig.to(800, {10, 0, 700}, {1, 1, 1}, 1);
  // Covering 100 cm in z along (1, 1, 1) adds 100 cm to x and to y.
  ASSERT_TRUE(state.isValid());
  EXPECT_NEAR(state.globalPosition().x(), 110, 1e-3);
  EXPECT_NEAR(state.globalPosition().y(), 100, 1e-3);
}

// The configuration gives no parameters, so the expected values rest on the producer's defaults: z
// = 320 lies within the half length of 650, z = 700 beyond it.
TEST(UniformMagneticFieldESProducer, ProvidesTheSolenoidField) {
  auto runner = edm::test::JobHarness(R"({"process": "T", "maxEvents": 1, "source": {"@type": "EmptySource"},
      "eventSetup": {"field": {"@type": "UniformMagneticFieldESProducer"}}, "modules": {}, "path": []})")
                    .build();
  edm::ESHandle<MagneticField> field;
  runner->eventSetup().eventSetup().get<IdealMagneticFieldRecord>().get(field);
  EXPECT_EQ(field->inTesla(GlobalPoint(0, 0, 320)).z(), 3.8f);
  EXPECT_EQ(field->inTesla(GlobalPoint(0, 0, 700)).z(), 0.f);
}
