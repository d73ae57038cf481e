#ifndef PLATFORM_GEOMETRY_CALOCELLGEOMETRY_H
#define PLATFORM_GEOMETRY_CALOCELLGEOMETRY_H

// The geometry of one calorimeter cell, a small value: its reference point (the centre of its
// front face, cm), its pseudorapidity and azimuth, and the points behind it along the cell's
// axis: the line from the origin through the reference point unless the cell gives its own
// (TruncatedPyramid).

#include <cmath>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/GlobalVector.h"

class CaloCellGeometry {
public:
  CaloCellGeometry() = default;
  explicit CaloCellGeometry(const GlobalPoint& ref)
      : ref_(ref), axis_(radial(ref)), eta_(ref.eta()), phi_(ref.phi()), valid_(true) {}

  bool valid() const { return valid_; }
  explicit operator bool() const { return valid_; }

  const GlobalPoint& getPosition() const { return ref_; }
  // The point at `depth` (cm) behind the reference point along the cell's axis.
  GlobalPoint getPosition(float depth) const { return ref_ + axis_ * depth; }
  // Unit vector along the cell's axis (zero for a cell at the origin).
  const GlobalVector& axis() const { return axis_; }
  float etaPos() const { return eta_; }
  float phiPos() const { return phi_; }
  float rhoPos() const { return ref_.perp(); }

protected:
  CaloCellGeometry(const GlobalPoint& ref, const GlobalVector& axis)
      : ref_(ref), axis_(axis), eta_(ref.eta()), phi_(ref.phi()), valid_(true) {}

private:
  static GlobalVector radial(const GlobalPoint& p) {
    const float m = p.mag();
    return m == 0.f ? GlobalVector(0.f, 0.f, 0.f) : GlobalVector(p.x() / m, p.y() / m, p.z() / m);
  }
  GlobalPoint ref_;
  GlobalVector axis_;
  float eta_ = 0, phi_ = 0;
  bool valid_ = false;
};

#endif
