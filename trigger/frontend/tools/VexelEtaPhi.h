#ifndef TRIGGER_FRONTEND_TOOLS_VEXELETAPHI_H
#define TRIGGER_FRONTEND_TOOLS_VEXELETAPHI_H

// The direction of a position seen from the origin, in single precision as the trigger
// primitives carry it: eta = asinh(z / sqrt(x^2 + y^2)) and phi = atan2(y, x), in [-pi, pi].
// One definition for every step of the chain, so that trigger cells, modules, super trigger
// cells and clusters at the same position get the very same eta and phi.

#include <cmath>

#include "platform/dataformats/GlobalPoint.h"

namespace vexel {

  struct EtaPhi {
    float eta;
    float phi;
  };

  inline EtaPhi etaPhiOf(float x, float y, float z) {
    return {std::asinh(z / std::sqrt(x * x + y * y)), std::atan2(y, x)};
  }

  inline EtaPhi etaPhiOf(const GlobalPoint& p) { return etaPhiOf(p.x(), p.y(), p.z()); }

}  // namespace vexel

#endif
