#ifndef PLATFORM_PROPAGATION_MAGNETICFIELD_H
#define PLATFORM_PROPAGATION_MAGNETICFIELD_H

// The magnetic field of the detector, the product of IdealMagneticFieldRecord. Points in cm,
// field in tesla.

#include <cmath>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/GlobalVector.h"

class MagneticField {
public:
  virtual ~MagneticField() = default;
  virtual GlobalVector inTesla(const GlobalPoint& point) const = 0;
  // Whether the field map covers the point (outside, inTesla answers 0).
  virtual bool isDefined(const GlobalPoint& point) const = 0;
};

// A solenoid field: uniform, along +z, inside a cylinder of the given radius and half length
// about the origin, and 0 outside it.
class SolenoidMagneticField : public MagneticField {
public:
  SolenoidMagneticField(float bz, float radius, float halfLength) : bz_(bz), radius_(radius), halfLength_(halfLength) {}

  GlobalVector inTesla(const GlobalPoint& point) const override {
    return isDefined(point) ? GlobalVector(0.f, 0.f, bz_) : GlobalVector(0.f, 0.f, 0.f);
  }
  bool isDefined(const GlobalPoint& point) const override {
    return point.perp2() <= radius_ * radius_ && std::abs(point.z()) <= halfLength_;
  }
  float bz() const { return bz_; }
  float radius() const { return radius_; }
  float halfLength() const { return halfLength_; }

private:
  float bz_, radius_, halfLength_;
};

#endif
