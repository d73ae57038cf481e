#ifndef PLATFORM_PROPAGATION_RKMAGVOLUME_H
#define PLATFORM_PROPAGATION_RKMAGVOLUME_H

// The field seen by the Runge-Kutta propagator.
// - defaultRKPropagator::TrivialFieldProvider answers with a MagneticField (borrowed), at any
//   point given in the global frame.
// - defaultRKPropagator::RKMagVolume: a magnetic volume placed at a position with a rotation,
//   holding (not owning) a field provider and a scale factor. It has no faces: every point
//   counts as inside it, so a propagation never leaves it.

#include <Eigen/Core>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/propagation/MagneticField.h"

namespace defaultRKPropagator {

  class TrivialFieldProvider {
  public:
    explicit TrivialFieldProvider(const MagneticField* field) : field_(field) {}
    GlobalVector inTesla(const GlobalPoint& point) const { return field_->inTesla(point); }
    const MagneticField* field() const { return field_; }

  private:
    const MagneticField* field_;
  };

  class RKMagVolume {
  public:
    RKMagVolume(const GlobalPoint& position, const Eigen::Matrix3d& rotation, const TrivialFieldProvider* provider,
                double scale = 1.)
        : position_(position), rotation_(rotation), provider_(provider), scale_(scale) {}

    // The field (tesla) at a global point.
    Eigen::Vector3d inTesla(const Eigen::Vector3d& point) const {
      const GlobalVector b = provider_->inTesla(GlobalPoint(float(point.x()), float(point.y()), float(point.z())));
      return scale_ * Eigen::Vector3d(b.x(), b.y(), b.z());
    }
    bool inside(const GlobalPoint&) const { return true; }
    const GlobalPoint& position() const { return position_; }
    const Eigen::Matrix3d& rotation() const { return rotation_; }
    double scaleFactor() const { return scale_; }

  private:
    GlobalPoint position_;
    Eigen::Matrix3d rotation_;
    const TrivialFieldProvider* provider_;
    double scale_;
  };

}  // namespace defaultRKPropagator

#endif
