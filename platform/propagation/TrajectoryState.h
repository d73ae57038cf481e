#ifndef PLATFORM_PROPAGATION_TRAJECTORYSTATE_H
#define PLATFORM_PROPAGATION_TRAJECTORYSTATE_H

// The trajectory states handed to and returned by the propagator:
// - GlobalTrajectoryParameters: position (cm), momentum (GeV), integer charge and the field;
// - CurvilinearTrajectoryError: the 5 x 5 covariance of the curvilinear parameters (carried
//   along, not transported: the propagator applies no material effects);
// - FreeTrajectoryState: parameters plus error;
// - TrajectoryStateOnSurface: a free state on a plane, or an invalid state (default-built)
//   when no plane was reached.

#include <Eigen/Core>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/GlobalVector.h"
#include "platform/propagation/Plane.h"

class MagneticField;

using AlgebraicSymMatrix55 = Eigen::Matrix<double, 5, 5>;

class GlobalTrajectoryParameters {
public:
  GlobalTrajectoryParameters() = default;
  GlobalTrajectoryParameters(const GlobalPoint& position, const GlobalVector& momentum, int charge,
                             const MagneticField* field)
      : position_(position), momentum_(momentum), charge_(charge), field_(field) {}

  const GlobalPoint& position() const { return position_; }
  const GlobalVector& momentum() const { return momentum_; }
  int charge() const { return charge_; }
  const MagneticField& magneticField() const { return *field_; }
  const MagneticField* magneticFieldPointer() const { return field_; }

private:
  GlobalPoint position_;
  GlobalVector momentum_;
  int charge_ = 0;
  const MagneticField* field_ = nullptr;
};

class CurvilinearTrajectoryError {
public:
  CurvilinearTrajectoryError() : matrix_(AlgebraicSymMatrix55::Zero()) {}
  explicit CurvilinearTrajectoryError(const AlgebraicSymMatrix55& m) : matrix_(m) {}
  const AlgebraicSymMatrix55& matrix() const { return matrix_; }

private:
  AlgebraicSymMatrix55 matrix_;
};

class FreeTrajectoryState {
public:
  FreeTrajectoryState() = default;
  FreeTrajectoryState(const GlobalTrajectoryParameters& p, const CurvilinearTrajectoryError& e)
      : parameters_(p), error_(e) {}

  const GlobalTrajectoryParameters& parameters() const { return parameters_; }
  const CurvilinearTrajectoryError& curvilinearError() const { return error_; }
  GlobalPoint position() const { return parameters_.position(); }
  GlobalVector momentum() const { return parameters_.momentum(); }
  int charge() const { return parameters_.charge(); }

private:
  GlobalTrajectoryParameters parameters_;
  CurvilinearTrajectoryError error_;
};

class TrajectoryStateOnSurface {
public:
  TrajectoryStateOnSurface() = default;  // invalid
  TrajectoryStateOnSurface(const GlobalTrajectoryParameters& p, const CurvilinearTrajectoryError& e,
                           Plane::PlanePointer surface)
      : state_(p, e), surface_(std::move(surface)), valid_(true) {}

  bool isValid() const { return valid_; }
  GlobalPoint globalPosition() const { return state_.position(); }
  GlobalVector globalMomentum() const { return state_.momentum(); }
  const FreeTrajectoryState* freeState() const { return &state_; }
  const Plane::PlanePointer& surface() const { return surface_; }

private:
  FreeTrajectoryState state_;
  Plane::PlanePointer surface_;
  bool valid_ = false;
};

#endif
