/*
 * Turns a start point, momentum and charge into a trajectory state, carries it through the field
 * to one of two planes and converts the crossing point to x, y, z, eta and phi.
 * setPropagationTargetZ must run first, since propagate only picks between the planes built there.
 * The constructor wires field, volume and propagator together once for all later calls.
 */
#include "trigger/ntuples/gen/SimpleTrackPropagator.h"

#include <cmath>

#include "platform/framework/Exception.h"

namespace Vexel_helpers {

  namespace {
    const MagneticField* checkedField(const MagneticField* field) {
      if (!field)
        throw vyr::Exception("LogicError") << "SimpleTrackPropagator needs a magnetic field";
      return field;
    }

    // atan2 result brought into (-pi, pi]: beyond +-2 pi reduced modulo 2 pi first.
    float normalizedPhi(float phi) {
      constexpr double kTwoPi = 2 * M_PI;
      double p = phi;
      // 7 is reduced here to 0.717, which is already in range; 4 passes unchanged and becomes 4 -
      // 2 pi = -2.283 below.
      if (std::abs(p) > kTwoPi)
        p = std::fmod(p, kTwoPi);
      if (p <= -M_PI)
        p += kTwoPi;
      // The float nearest pi, 3.1415927, lies just above the double M_PI, so it wraps to about
      // -3.1415925.
      if (p > M_PI)
        p -= kTwoPi;
      return float(p);
    }
  }  // namespace

  SimpleTrackPropagator::SimpleTrackPropagator(const MagneticField* field)
      : bField_(checkedField(field)),
        // The identity times a single-precision 0.001.
        errorFTS_(AlgebraicSymMatrix55::Identity() * double(0.001f)),
        paramField_(bField_),
        magVolume_(GlobalPoint(0, 0, 0), Eigen::Matrix3d::Identity(), &paramField_, 1.),
        propagator_(magVolume_, alongMomentum, 5.e-5) {}

  void SimpleTrackPropagator::setPropagationTargetZ(const float& z) {
    const float a = std::abs(z);
    targetPlaneForward_ = Plane::build(GlobalPoint(0, 0, a), Eigen::Matrix3d::Identity());
    targetPlaneBackward_ = Plane::build(GlobalPoint(0, 0, -a), Eigen::Matrix3d::Identity());
  }

  bool SimpleTrackPropagator::propagate(double px, double py, double pz, double x, double y, double z, float charge,
                                        Coordinates& output) const {
    // Reset before any return, so a caller that reuses one output does not see the previous
    // crossing after a failure.
    output = Coordinates();
    const Plane::PlanePointer& target = pz > 0 ? targetPlaneForward_ : targetPlaneBackward_;
    if (!target)
      return false;  // no target set yet
    const GlobalPoint start{float(x), float(y), float(z)};
    const GlobalVector momentum{float(px), float(py), float(pz)};
    const GlobalTrajectoryParameters parameters(start, momentum, int(charge), bField_);
    const FreeTrajectoryState state(parameters, errorFTS_);
    const auto [end, path] = propagator_.propagateWithPath(state, *target);
    if (!end.isValid())
      return false;
    const GlobalPoint at = end.globalPosition();
    output.x = at.x();
    output.y = at.y();
    output.z = at.z();
    output.phi = normalizedPhi(std::atan2(at.y(), at.x()));
    // A crossing at z = 300 and radius 30 gives asinh(10), about 3.0.
    output.eta = std::asinh(at.z() / std::sqrt(at.x() * at.x() + at.y() * at.y()));
    return true;
  }

}  // namespace Vexel_helpers
