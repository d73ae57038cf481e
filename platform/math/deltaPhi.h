#ifndef PLATFORM_MATH_DELTAPHI_H
#define PLATFORM_MATH_DELTAPHI_H

// Azimuthal differences, brought into (-pi, pi].
//
//   double d = reco::deltaPhi(a.phi(), b.phi());
//   double d = reco::deltaPhi(candidateA, candidateB);   // anything with phi()

#include <cmath>
#include <numbers>

namespace math {

  // phi brought into (-pi, pi]; values of any size (a non-finite value gives NaN).
  inline double normalizedPhi(double phi) {
    constexpr double pi = std::numbers::pi;
    if (phi > -pi && phi <= pi)
      return phi;
    double r = std::remainder(phi, 2 * pi);
    if (r <= -pi)
      r += 2 * pi;
    return r;
  }

}  // namespace math

namespace reco {

  inline double deltaPhi(double phi1, double phi2) { return math::normalizedPhi(phi1 - phi2); }

  template <class T1, class T2>
  requires requires(const T1& a, const T2& b) {
    a.phi();
    b.phi();
  }
  double deltaPhi(const T1& a, const T2& b) { return deltaPhi(double(a.phi()), double(b.phi())); }

}  // namespace reco

#endif
