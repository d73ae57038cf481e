#ifndef PLATFORM_PROPAGATION_RKPROPAGATORINS_H
#define PLATFORM_PROPAGATION_RKPROPAGATORINS_H

// A fourth-order Runge-Kutta propagator of charged particles through a magnetic volume, with the
// path length s as the free variable: dx/ds = t, dt/ds = (k q / |p|) t x B(x), with t the unit
// direction and k = 0.299792458e-2 GeV / (T cm). Steps adapt by step doubling so that the
// position error of a step stays below the tolerance (cm); the result of the two half steps is
// kept. Near the target plane the step is cut to the straight-line distance, and the last
// steps correct onto the plane to 1e-7 cm. Neutral particles go in a straight line.
//
// propagateWithPath gives the state on the plane and the path length (cm), or an invalid state
// and 0 when the plane is not reached in the propagation direction within the maximum path
// (a particle parallel to the plane or moving away from it, or a looper that takes longer).
// anyDirection lets a neutral particle go backwards; a charged one is followed along its momentum.

#include <utility>

#include <Eigen/Core>

#include "platform/propagation/Plane.h"
#include "platform/propagation/RKMagVolume.h"
#include "platform/propagation/TrajectoryState.h"

enum PropagationDirection { oppositeToMomentum, alongMomentum, anyDirection };

class RKPropagatorInS {
public:
  static constexpr double kMaxPath = 2000.;  // cm

  explicit RKPropagatorInS(const defaultRKPropagator::RKMagVolume& volume, PropagationDirection dir = alongMomentum,
                           double tolerance = 5.e-5, double maxPath = kMaxPath)
      : volume_(&volume), direction_(dir), tolerance_(tolerance), maxPath_(maxPath) {}

  std::pair<TrajectoryStateOnSurface, double> propagateWithPath(const FreeTrajectoryState& start,
                                                                const Plane& plane) const;
  TrajectoryStateOnSurface propagate(const FreeTrajectoryState& start, const Plane& plane) const {
    return propagateWithPath(start, plane).first;
  }

  PropagationDirection propagationDirection() const { return direction_; }

private:
  struct Point {
    Eigen::Vector3d x, t;  // position (cm), unit direction of motion
  };
  Point rk4(const Point& p, double h, double k) const;
  // One step of at most h with error control; returns the step taken (h shrinks on failure).
  double adaptiveStep(Point& p, double h, double k, double& next) const;
  bool straightLine(Point& p, const Plane& plane, double& path) const;
  bool curved(Point& p, const Plane& plane, double k, double& path) const;

  const defaultRKPropagator::RKMagVolume* volume_;
  PropagationDirection direction_;
  double tolerance_;
  double maxPath_;
};

#endif
