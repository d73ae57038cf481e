#ifndef PLATFORM_GEOMETRY_CALOCELLGEOMETRY_H
#define PLATFORM_GEOMETRY_CALOCELLGEOMETRY_H

// The geometry of one calorimeter cell, a small value: its reference point (the centre of its
// front face, cm), its pseudorapidity and azimuth, and the points behind it along the line from
// the origin through the reference point.

#include <cmath>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/GlobalVector.h"

class CaloCellGeometry {
public:
  CaloCellGeometry() = default;
  explicit CaloCellGeometry(const GlobalPoint& ref) : ref_(ref), eta_(ref.eta()), phi_(ref.phi()), valid_(true) {}

  bool valid() const { return valid_; }
  explicit operator bool() const { return valid_; }

  const GlobalPoint& getPosition() const { return ref_; }
  // The point at `depth` (cm) behind the reference point along the cell's axis.
  GlobalPoint getPosition(float depth) const {
    const float m = ref_.mag();
    if (m == 0.f)
      return ref_;
    return ref_ + GlobalVector(ref_.x() / m, ref_.y() / m, ref_.z() / m) * depth;
  }
  float etaPos() const { return eta_; }
  float phiPos() const { return phi_; }
  float rhoPos() const { return ref_.perp(); }

private:
  GlobalPoint ref_;
  float eta_ = 0, phi_ = 0;
  bool valid_ = false;
};

#endif
