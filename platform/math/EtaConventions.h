#ifndef PLATFORM_MATH_ETACONVENTIONS_H
#define PLATFORM_MATH_ETACONVENTIONS_H

// Pseudorapidity from transverse and longitudinal components, and the encoding used for
// vectors without transverse component.
//
// A vector with rho = 0 has no finite pseudorapidity. Its eta is then set to z + etaMax (z > 0)
// or z - etaMax (z < 0), etaMax being larger than the eta of any vector with rho > 0 that
// doubles can represent; eta is 0 for the null vector. An eta beyond etaMax therefore always
// carries the z component of an axial vector, and zFromRhoEta recovers it.

#include <cmath>

namespace math {

  template <class T>
  constexpr T etaMax() {
    return T(22756.0);
  }

  template <class T>
  T etaFromRhoZ(T rho, T z) {
    if (rho > 0)
      return std::asinh(z / rho);
    if (z == 0)
      return T(0);
    return z > 0 ? z + etaMax<T>() : z - etaMax<T>();
  }

  // Inverse of etaFromRhoZ for the longitudinal component. For rho = 0 the z component is the
  // one encoded in eta, or 0 when eta is an ordinary direction (no longitudinal momentum).
  template <class T>
  T zFromRhoEta(T rho, T eta) {
    if (rho != 0)
      return rho * std::sinh(eta);
    if (eta > etaMax<T>())
      return eta - etaMax<T>();
    if (eta < -etaMax<T>())
      return eta + etaMax<T>();
    return T(0);
  }

  // Magnitude of the momentum of a vector given by rho and eta.
  template <class T>
  T pFromRhoEta(T rho, T eta) {
    if (rho != 0)
      return std::abs(rho) * std::cosh(eta);
    return std::abs(zFromRhoEta(rho, eta));
  }

}  // namespace math

#endif
