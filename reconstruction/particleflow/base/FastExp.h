#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_FASTEXP_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_FASTEXP_H

// Single-precision exponential of the Gaussian weights: a range reduction by ln 2 in two parts
// and a degree-6 polynomial, every operation in single precision, so that the result is the
// same bit for bit on every platform. +inf above 88.72283935546875, 0 below −88.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pfclustering {

  inline float fastExpf(float x) {
    if (x > 88.72283935546875f)
      return std::numeric_limits<float>::infinity();
    if (x < -88.f)
      return 0.f;
    const float t = 1.4426950216293335f * x + 0.5f;
    int n = int(t);
    if (std::signbit(t))
      n -= 1;
    const float nf = float(n);
    float r = x - nf * 0.693359375f;
    r = r + nf * 0.00021219444170128554f;
    const float r2 = r * r;
    float p = 1.9875691214110702e-4f;
    p = p * r + 1.398199936375022e-3f;
    p = p * r + 8.333452045917511e-3f;
    p = p * r + 4.166579619050026e-2f;
    p = p * r + 0.1666666567325592f;
    p = p * r + 0.5f;
    p = p * r2 + (r + 1.f);
    const float scale = std::bit_cast<float>(uint32_t(n + 127) << 23);
    return p * scale;
  }

}  // namespace pfclustering

#endif
