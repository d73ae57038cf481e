#ifndef PLATFORM_PROPAGATION_PLANE_H
#define PLATFORM_PROPAGATION_PLANE_H

// A positioned plane surface: a point on it and a rotation whose third row is its normal.
// Planes are shared through reference-counted pointers (Plane::PlanePointer), whose counts are
// atomic, so that states on a plane may outlive the code that built it.

#include <memory>

#include <Eigen/Core>

#include "platform/dataformats/GlobalPoint.h"

class Plane : public std::enable_shared_from_this<Plane> {
public:
  using PlanePointer = std::shared_ptr<const Plane>;
  using RotationType = Eigen::Matrix3d;

  Plane(const GlobalPoint& position, const RotationType& rotation)
      : position_(position), rotation_(rotation), normal_(rotation.row(2).transpose().normalized()) {}

  static PlanePointer build(const GlobalPoint& position, const RotationType& rotation) {
    return std::make_shared<const Plane>(position, rotation);
  }

  const GlobalPoint& position() const { return position_; }
  const RotationType& rotation() const { return rotation_; }
  // Unit normal, in the global frame.
  const Eigen::Vector3d& normal() const { return normal_; }

  // Signed distance of a point from the plane along the normal (cm).
  double localZ(const Eigen::Vector3d& point) const {
    return normal_.dot(point - Eigen::Vector3d(position_.x(), position_.y(), position_.z()));
  }

private:
  GlobalPoint position_;
  RotationType rotation_;
  Eigen::Vector3d normal_;
};

#endif
