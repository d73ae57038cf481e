#ifndef PLATFORM_GEOMETRY_TRUNCATEDPYRAMID_H
#define PLATFORM_GEOMETRY_TRUNCATEDPYRAMID_H

// A crystal cell: a truncated pyramid given by the centres of its front and back faces. Its
// reference point is the front-face centre and its axis runs from there to the back-face
// centre, so getPosition(depth) is the point `depth` cm into the crystal along its axis.

#include "platform/geometry/CaloCellGeometry.h"

class TruncatedPyramid : public CaloCellGeometry {
public:
  TruncatedPyramid(const GlobalPoint& front, const GlobalPoint& back)
      : CaloCellGeometry(front, unit(back - front)), length_((back - front).mag()) {}

  float length() const { return length_; }

private:
  static GlobalVector unit(const GlobalVector& v) {
    const float m = v.mag();
    return m == 0.f ? GlobalVector(0.f, 0.f, 0.f) : v / m;
  }
  float length_;
};

#endif
