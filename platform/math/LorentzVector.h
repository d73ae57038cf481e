#ifndef PLATFORM_MATH_LORENTZVECTOR_H
#define PLATFORM_MATH_LORENTZVECTOR_H

// A four-vector stored in one coordinate system (PxPyPzE4D or PtEtaPhiM4D). Every quantity
// can be read from either; a vector converts implicitly to the other system. Arithmetic is
// done on the Cartesian components, the result stored back in the vector's own system.
//
//   math::PtEtaPhiMLorentzVector polar(10., 1.2, 0.3, 0.);
//   math::XYZTLorentzVector cartesian = polar;         // px, py, pz, E
//   double dr = reco::deltaR(polar, cartesian);

#include <cmath>
#include <ostream>
#include <type_traits>

#include "platform/math/PtEtaPhiM4D.h"
#include "platform/math/PxPyPzE4D.h"
#include "platform/math/Vector3D.h"

namespace math {

  template <class Coords>
  class LorentzVector {
  public:
    using CoordinateType = Coords;
    using Scalar = typename Coords::Scalar;

    constexpr LorentzVector() = default;
    // The four components in the order of the coordinate system (px, py, pz, E or
    // pt, eta, phi, mass).
    LorentzVector(Scalar a, Scalar b, Scalar c, Scalar d) : coords_(a, b, c, d) {}
    explicit LorentzVector(const Coords& c) : coords_(c) {}
    template <class Other>
    LorentzVector(const LorentzVector<Other>& o) : coords_(Coords::from(o.Coordinates())) {}

    const Coords& Coordinates() const { return coords_; }

    Scalar Px() const { return coords_.Px(); }
    Scalar Py() const { return coords_.Py(); }
    Scalar Pz() const { return coords_.Pz(); }
    Scalar E() const { return coords_.E(); }
    Scalar Pt() const { return coords_.Pt(); }
    Scalar Perp2() const { return coords_.Perp2(); }
    Scalar Eta() const { return coords_.Eta(); }
    Scalar Phi() const { return coords_.Phi(); }
    Scalar M() const { return coords_.M(); }
    Scalar M2() const { return coords_.M2(); }
    Scalar P() const { return coords_.P(); }
    Scalar P2() const { return coords_.P2(); }
    Scalar Theta() const { return coords_.Theta(); }
    Scalar Et() const { return coords_.Et(); }
    Scalar Et2() const { return coords_.Et2(); }
    Scalar Mt() const { return coords_.Mt(); }
    Scalar Mt2() const { return coords_.Mt2(); }
    // 0.5 ln((E + pz) / (E - pz)) of the vector's own E and pz.
    Scalar Rapidity() const {
      const Scalar e = E();
      const Scalar z = Pz();
      return Scalar(0.5) * std::log((e + z) / (e - z));
    }

    Vector3D<Scalar> Vect() const { return Vector3D<Scalar>(Px(), Py(), Pz()); }

    // Velocity of the frame in which the vector is at rest, with opposite sign: (-p / E).
    // The null vector gives the null boost; a vector of zero energy and non-zero momentum has
    // no rest frame and gives infinite components.
    Vector3D<Scalar> BoostToCM() const {
      const Scalar e = E();
      if (e == 0 && P2() == 0)
        return Vector3D<Scalar>(0, 0, 0);
      return Vector3D<Scalar>(-Px() / e, -Py() / e, -Pz() / e);
    }

    // Lower-case spellings of the same quantities.
    Scalar px() const { return Px(); }
    Scalar py() const { return Py(); }
    Scalar pz() const { return Pz(); }
    Scalar e() const { return E(); }
    Scalar energy() const { return E(); }
    Scalar pt() const { return Pt(); }
    Scalar eta() const { return Eta(); }
    Scalar phi() const { return Phi(); }
    Scalar mass() const { return M(); }
    Scalar theta() const { return Theta(); }

    void SetPxPyPzE(Scalar px, Scalar py, Scalar pz, Scalar e) {
      coords_ = Coords::from(PxPyPzE4D<Scalar>(px, py, pz, e));
    }
    void SetPtEtaPhiM(Scalar pt, Scalar eta, Scalar phi, Scalar m) {
      coords_ = Coords::from(PtEtaPhiM4D<Scalar>(pt, eta, phi, m));
    }
    // Setters of the components of the vector's own system.
    void SetPx(Scalar v) requires requires(Coords c) { c.SetPx(v); }
    { coords_.SetPx(v); }
    void SetPy(Scalar v) requires requires(Coords c) { c.SetPy(v); }
    { coords_.SetPy(v); }
    void SetPz(Scalar v) requires requires(Coords c) { c.SetPz(v); }
    { coords_.SetPz(v); }
    void SetE(Scalar v) requires requires(Coords c) { c.SetE(v); }
    { coords_.SetE(v); }
    void SetPt(Scalar v) requires requires(Coords c) { c.SetPt(v); }
    { coords_.SetPt(v); }
    void SetEta(Scalar v) requires requires(Coords c) { c.SetEta(v); }
    { coords_.SetEta(v); }
    void SetPhi(Scalar v) requires requires(Coords c) { c.SetPhi(v); }
    { coords_.SetPhi(v); }
    void SetM(Scalar v) requires requires(Coords c) { c.SetM(v); }
    { coords_.SetM(v); }

    template <class Other>
    LorentzVector& operator+=(const LorentzVector<Other>& o) {
      SetPxPyPzE(Px() + o.Px(), Py() + o.Py(), Pz() + o.Pz(), E() + o.E());
      return *this;
    }
    template <class Other>
    LorentzVector& operator-=(const LorentzVector<Other>& o) {
      SetPxPyPzE(Px() - o.Px(), Py() - o.Py(), Pz() - o.Pz(), E() - o.E());
      return *this;
    }
    LorentzVector& operator*=(Scalar a) {
      SetPxPyPzE(a * Px(), a * Py(), a * Pz(), a * E());
      return *this;
    }
    LorentzVector& operator/=(Scalar a) {
      SetPxPyPzE(Px() / a, Py() / a, Pz() / a, E() / a);
      return *this;
    }
    template <class Other>
    LorentzVector operator+(const LorentzVector<Other>& o) const {
      LorentzVector r(*this);
      return r += o;
    }
    template <class Other>
    LorentzVector operator-(const LorentzVector<Other>& o) const {
      LorentzVector r(*this);
      return r -= o;
    }
    LorentzVector operator*(Scalar a) const {
      LorentzVector r(*this);
      return r *= a;
    }
    friend LorentzVector operator*(Scalar a, const LorentzVector& v) { return v * a; }
    LorentzVector operator/(Scalar a) const {
      LorentzVector r(*this);
      return r /= a;
    }
    LorentzVector operator-() const { return *this * Scalar(-1); }

    // Component-wise equality in the vector's own system.
    bool operator==(const LorentzVector& o) const { return coords_ == o.coords_; }

    friend std::ostream& operator<<(std::ostream& os, const LorentzVector& v) {
      const Coords& c = v.coords_;
      if constexpr (std::is_same_v<Coords, PtEtaPhiM4D<Scalar>>)
        return os << "(pt " << c.Pt() << ", eta " << c.Eta() << ", phi " << c.Phi() << ", m " << c.M() << ")";
      else
        return os << "(" << c.Px() << ", " << c.Py() << ", " << c.Pz() << ", " << c.E() << ")";
    }

  private:
    Coords coords_;
  };

  using XYZTLorentzVectorD = LorentzVector<PxPyPzE4D<double>>;
  using XYZTLorentzVectorF = LorentzVector<PxPyPzE4D<float>>;
  using XYZTLorentzVector = XYZTLorentzVectorD;
  using PtEtaPhiMLorentzVectorD = LorentzVector<PtEtaPhiM4D<double>>;
  using PtEtaPhiMLorentzVectorF = LorentzVector<PtEtaPhiM4D<float>>;
  using PtEtaPhiMLorentzVector = PtEtaPhiMLorentzVectorD;

}  // namespace math

#endif
