#ifndef PLATFORM_MATH_PTETAPHIM4D_H
#define PLATFORM_MATH_PTETAPHIM4D_H

// Polar coordinates of a four-vector: pt, eta, phi, mass.
//
//   px = pt cos(phi), py = pt sin(phi), pz = pt sinh(eta);
//   E  = sqrt(p^2 + m |m|) when that is positive, else 0 (a negative mass is space-like);
//   phi is brought into (-pi, pi] whenever it is set.
// A vector with pt = 0 has pz = 0 and p = 0, except when eta carries the encoded longitudinal
// momentum of an axial vector (see EtaConventions.h), which then gives pz and p back.

#include <cmath>
#include <numbers>
#include <type_traits>

#include "platform/math/EtaConventions.h"
#include "platform/math/SinCos.h"

namespace math {

  // phi brought into (-pi, pi].
  template <class T>
  T restrictPhi(T phi) {
    constexpr T pi = std::numbers::pi_v<T>;
    if (phi > -pi && phi <= pi)
      return phi;
    phi = phi - std::floor(phi / (2 * pi) + T(0.5)) * 2 * pi;
    // The formula gives [-pi, pi); -pi is the same direction as pi.
    if (phi <= -pi)
      phi += 2 * pi;
    return phi;
  }

  template <class T>
  class PtEtaPhiM4D {
  public:
    using Scalar = T;

    constexpr PtEtaPhiM4D() = default;
    PtEtaPhiM4D(Scalar pt, Scalar eta, Scalar phi, Scalar mass)
        : pt_(pt), eta_(eta), phi_(restrictPhi(phi)), m_(mass) {}

    // Built from any other coordinate system through its polar components.
    template <class Coords>
    static PtEtaPhiM4D from(const Coords& c) {
      return PtEtaPhiM4D(c.Pt(), c.Eta(), c.Phi(), c.M());
    }

    Scalar Pt() const { return pt_; }
    Scalar Eta() const { return eta_; }
    Scalar Phi() const { return phi_; }
    Scalar M() const { return m_; }

    // No trigonometry for a vector without transverse momentum (empty towers, cells).
    Scalar Px() const { return pt_ == 0 ? Scalar(0) : pt_ * std::cos(phi_); }
    Scalar Py() const { return pt_ == 0 ? Scalar(0) : pt_ * std::sin(phi_); }
    Scalar Pz() const { return zFromRhoEta(pt_, eta_); }
    // Px() and Py() together, one sine-cosine call for both.
    void PxPy(Scalar& px, Scalar& py) const {
      if constexpr (std::is_same_v<Scalar, double>) {
        if (pt_ != 0) {
          double s, c;
          sinCos(phi_, s, c);
          px = pt_ * c;
          py = pt_ * s;
          return;
        }
      }
      px = Px();
      py = Py();
    }
    Scalar Perp2() const { return pt_ * pt_; }
    Scalar P() const { return pFromRhoEta(pt_, eta_); }
    Scalar P2() const {
      const Scalar p = P();
      return p * p;
    }
    // Signed square of the mass: negative for a space-like vector.
    Scalar M2() const { return m_ >= 0 ? m_ * m_ : -m_ * m_; }
    Scalar E2() const {
      const Scalar e2 = P2() + M2();
      return e2 > 0 ? e2 : Scalar(0);
    }
    Scalar E() const { return std::sqrt(E2()); }
    Scalar Theta() const {
      if (pt_ == 0) {
        const Scalar z = Pz();
        return z >= 0 ? Scalar(0) : std::numbers::pi_v<Scalar>;
      }
      return 2 * std::atan(std::exp(-eta_));
    }
    Scalar Mt2() const { return pt_ * pt_ + M2(); }
    Scalar Mt() const {
      const Scalar mm = Mt2();
      return mm >= 0 ? std::sqrt(mm) : -std::sqrt(-mm);
    }
    Scalar Et2() const {
      const Scalar pt2 = Perp2();
      const Scalar z = Pz();
      return pt2 == 0 ? Scalar(0) : E2() * pt2 / (pt2 + z * z);
    }
    Scalar Et() const { return std::sqrt(Et2()); }

    void SetPt(Scalar v) { pt_ = v; }
    void SetEta(Scalar v) { eta_ = v; }
    void SetPhi(Scalar v) { phi_ = restrictPhi(v); }
    // A negative (space-like) mass whose square exceeds p^2 has no real energy; it is replaced
    // by minus the momentum magnitude, the most space-like vector of that momentum.
    void SetM(Scalar v) {
      m_ = v;
      if (m_ < 0) {
        const Scalar p = P();
        if (m_ * m_ > p * p)
          m_ = -p;
      }
    }

    bool operator==(const PtEtaPhiM4D& o) const {
      return pt_ == o.pt_ && eta_ == o.eta_ && phi_ == o.phi_ && m_ == o.m_;
    }

  private:
    Scalar pt_ = 0;
    Scalar eta_ = 0;
    Scalar phi_ = 0;
    Scalar m_ = 0;
  };

}  // namespace math

#endif
