#ifndef PLATFORM_MATH_PXPYPZE4D_H
#define PLATFORM_MATH_PXPYPZE4D_H

// Cartesian coordinates of a four-vector: px, py, pz, E.
//
// Derived quantities follow the conventions the candidate base relies on:
//   phi is 0 when px and py are both 0, theta is 0 for the null momentum;
//   eta of a vector on the z axis (pt = 0) encodes pz as pz +- etaMax, so that the polar form
//   keeps the longitudinal momentum (PtEtaPhiM4D decodes it again);
//   the mass of a space-like vector (E^2 < p^2) is negative: -sqrt(p^2 - E^2).

#include <cmath>

#include "platform/math/EtaConventions.h"

namespace math {

  template <class T>
  class PxPyPzE4D {
  public:
    using Scalar = T;

    constexpr PxPyPzE4D() = default;
    constexpr PxPyPzE4D(Scalar px, Scalar py, Scalar pz, Scalar e) : x_(px), y_(py), z_(pz), t_(e) {}

    // Built from any other coordinate system through its Cartesian components.
    template <class Coords>
    static PxPyPzE4D from(const Coords& c) {
      if constexpr (requires(Scalar & x, Scalar & y) { c.PxPy(x, y); }) {
        Scalar px, py;
        c.PxPy(px, py);
        return PxPyPzE4D(px, py, c.Pz(), c.E());
      } else {
        return PxPyPzE4D(c.Px(), c.Py(), c.Pz(), c.E());
      }
    }

    Scalar Px() const { return x_; }
    Scalar Py() const { return y_; }
    Scalar Pz() const { return z_; }
    Scalar E() const { return t_; }

    Scalar Perp2() const { return x_ * x_ + y_ * y_; }
    Scalar Pt() const { return std::sqrt(Perp2()); }
    Scalar P2() const { return Perp2() + z_ * z_; }
    Scalar P() const { return std::sqrt(P2()); }
    Scalar M2() const { return t_ * t_ - x_ * x_ - y_ * y_ - z_ * z_; }
    Scalar M() const {
      const Scalar mm = M2();
      return mm >= 0 ? std::sqrt(mm) : -std::sqrt(-mm);
    }
    Scalar Phi() const { return (x_ == 0 && y_ == 0) ? Scalar(0) : std::atan2(y_, x_); }
    Scalar Eta() const { return etaFromRhoZ<Scalar>(Pt(), z_); }
    Scalar Theta() const { return (x_ == 0 && y_ == 0 && z_ == 0) ? Scalar(0) : std::atan2(Pt(), z_); }
    Scalar Et2() const {
      const Scalar pt2 = Perp2();
      return pt2 == 0 ? Scalar(0) : t_ * t_ * pt2 / (pt2 + z_ * z_);
    }
    Scalar Et() const {
      const Scalar e = std::sqrt(Et2());
      return t_ < 0 ? -e : e;
    }
    Scalar Mt2() const { return t_ * t_ - z_ * z_; }
    Scalar Mt() const {
      const Scalar mm = Mt2();
      return mm >= 0 ? std::sqrt(mm) : -std::sqrt(-mm);
    }

    void SetPx(Scalar v) { x_ = v; }
    void SetPy(Scalar v) { y_ = v; }
    void SetPz(Scalar v) { z_ = v; }
    void SetE(Scalar v) { t_ = v; }

    bool operator==(const PxPyPzE4D& o) const { return x_ == o.x_ && y_ == o.y_ && z_ == o.z_ && t_ == o.t_; }

  private:
    Scalar x_ = 0;
    Scalar y_ = 0;
    Scalar z_ = 0;
    Scalar t_ = 0;
  };

}  // namespace math

#endif
