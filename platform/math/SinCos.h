#ifndef PLATFORM_MATH_SINCOS_H
#define PLATFORM_MATH_SINCOS_H

// The sine and cosine of one angle in one call. With the GNU C library the pair comes from the
// same argument reduction and polynomials as std::sin and std::cos, so the bits are theirs (a
// test checks it); elsewhere the two functions are called.

#include <cmath>

namespace math {

  inline void sinCos(double x, double& s, double& c) {
#if defined(__GLIBC__)
    ::sincos(x, &s, &c);
#else
    s = std::sin(x);
    c = std::cos(x);
#endif
  }

}  // namespace math

#endif
