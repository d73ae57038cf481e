/*
 * Follows a particle from a start state to a plane and returns the state there with the signed
 * path length. propagateWithPath splits the momentum into a size, which stays fixed, and a unit
 * direction, then hands over to straightLine for neutral particles or curved for charged ones.
 * curved repeats adaptiveStep until the point is on the plane, and adaptiveStep compares results
 * of rk4 to choose the step. These methods advance the Point they are given in place, so its
 * content matters only when they report success.
 */
#include "platform/propagation/RKPropagatorInS.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

namespace {
  constexpr double kFieldConstant = 0.299792458e-2;  // GeV / (T cm)
  constexpr double kOnPlane = 1.e-7;                 // cm
  constexpr double kCorrection = 1.e-2;              // cm: residual a backward correction may fix
  constexpr double kMinStep = 1.e-4;                 // cm
  constexpr double kMaxStep = 50.;                   // cm
  constexpr int kMaxSteps = 100000;
}  // namespace

// The slopes k1 to k4 are changes of direction per cm, taken at the start, twice at the middle and
// at the end. The two middle ones use the same position and differ only in the direction.
RKPropagatorInS::Point RKPropagatorInS::rk4(const Point& p, double h, double k) const {
  auto dt = [&](const Eigen::Vector3d& x, const Eigen::Vector3d& t) -> Eigen::Vector3d {
    return k * t.cross(volume_->inTesla(x));
  };
  const Eigen::Vector3d k1 = dt(p.x, p.t);
  const Eigen::Vector3d t2 = p.t + 0.5 * h * k1;
  const Eigen::Vector3d k2 = dt(p.x + 0.5 * h * p.t + 0.125 * h * h * k1, t2);
  const Eigen::Vector3d t3 = p.t + 0.5 * h * k2;
  const Eigen::Vector3d k3 = dt(p.x + 0.5 * h * p.t + 0.125 * h * h * k1, t3);
  const Eigen::Vector3d t4 = p.t + h * k3;
  const Eigen::Vector3d k4 = dt(p.x + h * p.t + 0.5 * h * h * k3, t4);
  // Runge-Kutta-Nystroem form for the second-order equation x'' = k t x B.
  Point out;
  out.x = p.x + h * p.t + h * h / 6. * (k1 + k2 + k3);
  // Rounding and the finite step let the length of t drift from 1. It is set back because s is a
  // path length only while t is a unit vector.
  out.t = (p.t + h / 6. * (k1 + 2. * k2 + 2. * k3 + k4)).normalized();
  return out;
}

double RKPropagatorInS::adaptiveStep(Point& p, double h, double k, double& next) const {
  for (;;) {
    const Point full = rk4(p, h, k);
    const Point half = rk4(rk4(p, 0.5 * h, k), 0.5 * h, k);
    // The change in direction is multiplied by the step length, so both terms are in cm and can be
    // held against one tolerance.
    const double err = (half.x - full.x).norm() + std::abs(h) * (half.t - full.t).norm();
    // A step at the minimum is accepted whatever its error, or the loop might never end where the
    // field jumps.
    if (err <= tolerance_ || std::abs(h) <= kMinStep) {
      p = half;
      // The power 0.2 fits a local error that goes as the fifth power of the step. With err at
      // 1/32 of the tolerance the ratio gives 2, and the margin of 0.9 makes the next step 1.8
      // times as long. An err of 0 would divide by zero, so it takes the largest growth, 4.
      const double grow = err > 0 ? std::min(4., 0.9 * std::pow(tolerance_ / err, 0.2)) : 4.;
      next = std::clamp(std::abs(h) * grow, kMinStep, kMaxStep);
      return h;
    }
    // The factor is positive, so a negative h stays negative. An err of 32 times the tolerance
    // gives 0.9 * 0.5, which cuts 10 cm to 4.5 cm.
    h *= std::max(0.1, 0.9 * std::pow(tolerance_ / err, 0.2));
  }
}

bool RKPropagatorInS::straightLine(Point& p, const Plane& plane, double& path) const {
  const double d = plane.localZ(p.x);
  const double v = plane.normal().dot(p.t);
  // Tested before v, so that a particle already on the plane succeeds with path 0 even when it
  // moves parallel to it.
  if (d == 0.) {
    path = 0.;
    return true;
  }
  if (v == 0.)
    return false;
  // At d = -10 cm and v = 0.5 this gives 20 cm forward. A negative s means the plane lies behind.
  const double s = -d / v;
  const bool allowed = direction_ == anyDirection || (direction_ == alongMomentum ? s > 0 : s < 0);
  if (!allowed || std::abs(s) > maxPath_)
    return false;
  p.x += s * p.t;
  path = s;
  return true;
}

bool RKPropagatorInS::curved(Point& p, const Plane& plane, double k, double& path) const {
  const double sign = direction_ == oppositeToMomentum ? -1. : 1.;
  double h = 10., s = 0.;
  for (int i = 0; i < kMaxSteps; ++i) {
    const double d = plane.localZ(p.x);
    if (std::abs(d) < kOnPlane) {
      path = s;
      return true;
    }
    const double v = plane.normal().dot(p.t);
    // Straight-line distance to the plane along the propagation direction.
    const double sLin = v != 0. ? -d / (sign * v) : std::numeric_limits<double>::infinity();
    double step = h;
    if (sLin > 0. && sLin < h)
      step = sLin;
    else if (s > 0. && std::abs(d) < kCorrection && std::abs(v) > 1.e-6)
      step = sLin;  // a small correction back onto the plane after an overshoot
    if (std::abs(s + step) > maxPath_)
      return false;
    s += sign * adaptiveStep(p, sign * step, k, h);
  }
  return false;
}

std::pair<TrajectoryStateOnSurface, double> RKPropagatorInS::propagateWithPath(const FreeTrajectoryState& start,
                                                                               const Plane& plane) const {
  const GlobalPoint& x0 = start.position();
  const GlobalVector& p0 = start.momentum();
  const double p = std::sqrt(double(p0.x()) * p0.x() + double(p0.y()) * p0.y() + double(p0.z()) * p0.z());
  // Written as a negation so that a NaN momentum is refused along with zero.
  if (!(p > 0.))
    return {TrajectoryStateOnSurface(), 0.};
  Point state{Eigen::Vector3d(x0.x(), x0.y(), x0.z()), Eigen::Vector3d(p0.x(), p0.y(), p0.z()) / p};
  double path = 0.;
  // A magnetic field does not change the size of the momentum, so k is constant along the path.
  // For charge 1 and 1 GeV in 4 T, k times the field is about 0.012 per cm, a radius of about 83
  // cm across the field.
  const bool reached = start.charge() == 0 ? straightLine(state, plane, path)
                                           : curved(state, plane, kFieldConstant * start.charge() / p, path);
  if (!reached)
    return {TrajectoryStateOnSurface(), 0.};
  const Eigen::Vector3d mom = p * state.t;
  GlobalTrajectoryParameters end(GlobalPoint(float(state.x.x()), float(state.x.y()), float(state.x.z())),
                                 GlobalVector(float(mom.x()), float(mom.y()), float(mom.z())), start.charge(),
                                 start.parameters().magneticFieldPointer());
  // The state shares ownership of a plane that is held by a shared pointer. For a plane on the
  // stack, lock gives null.
  return {TrajectoryStateOnSurface(end, start.curvilinearError(), plane.weak_from_this().lock()), path};
}
