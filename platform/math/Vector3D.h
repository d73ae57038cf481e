/*
 * Holds three components and works out every length, angle and product from them on demand, so no
 * cached value can go stale after SetXYZ or a compound assignment. Lengths build on Mag2 and
 * Perp2, the angles on Rho, and the binary operators on the compound ones. The type is a plain
 * value, and its element type sets the precision of the results.
 */
#ifndef PLATFORM_MATH_VECTOR3D_H
#define PLATFORM_MATH_VECTOR3D_H

// A Cartesian three-vector (displacement, momentum, velocity). Polar accessors follow the
// four-vector conventions: phi is 0 on the z axis, eta encodes z there (EtaConventions.h).

#include <cmath>
#include <ostream>

#include "platform/math/EtaConventions.h"

namespace math {

  template <class T>
  class Vector3D {
  public:
    using Scalar = T;

    constexpr Vector3D() = default;
    constexpr Vector3D(Scalar x, Scalar y, Scalar z) : x_(x), y_(y), z_(z) {}
    // Changing precision, as from double to float, has to be written out because it may round. The
    // public accessors are used since Vector3D<U> is a different class whose fields are private
    // here.
    template <class U>
    constexpr explicit Vector3D(const Vector3D<U>& o) : x_(Scalar(o.X())), y_(Scalar(o.Y())), z_(Scalar(o.Z())) {}

    constexpr Scalar X() const { return x_; }
    constexpr Scalar Y() const { return y_; }
    constexpr Scalar Z() const { return z_; }
    constexpr Scalar x() const { return x_; }
    constexpr Scalar y() const { return y_; }
    constexpr Scalar z() const { return z_; }

    Scalar Mag2() const { return x_ * x_ + y_ * y_ + z_ * z_; }
    Scalar Mag() const { return std::sqrt(Mag2()); }
    Scalar R() const { return Mag(); }
    Scalar Perp2() const { return x_ * x_ + y_ * y_; }
    Scalar Rho() const { return std::sqrt(Perp2()); }
    Scalar Perp() const { return Rho(); }
    Scalar Phi() const { return (x_ == 0 && y_ == 0) ? Scalar(0) : std::atan2(y_, x_); }
    Scalar Eta() const { return etaFromRhoZ<Scalar>(Rho(), z_); }
    // The result lies in [0, pi]: (0, 0, 2) gives 0, (0, 0, -2) gives pi and (1, 0, 0) gives pi/2.
    Scalar Theta() const { return (x_ == 0 && y_ == 0 && z_ == 0) ? Scalar(0) : std::atan2(Rho(), z_); }

    // The vector scaled to length 1; the null vector stays null.
    Vector3D Unit() const {
      // The zero test avoids 0/0, which would turn the null vector into NaNs. For (3, 0, 4) the
      // length is 5 and the result (0.6, 0, 0.8).
      const Scalar m = Mag();
      return m == 0 ? *this : Vector3D(x_ / m, y_ / m, z_ / m);
    }
    Scalar Dot(const Vector3D& o) const { return x_ * o.x_ + y_ * o.y_ + z_ * o.z_; }
    Vector3D Cross(const Vector3D& o) const {
      return Vector3D(y_ * o.z_ - z_ * o.y_, z_ * o.x_ - x_ * o.z_, x_ * o.y_ - y_ * o.x_);
    }

    void SetXYZ(Scalar x, Scalar y, Scalar z) {
      x_ = x;
      y_ = y;
      z_ = z;
    }

    Vector3D& operator+=(const Vector3D& o) {
      x_ += o.x_;
      y_ += o.y_;
      z_ += o.z_;
      return *this;
    }
    Vector3D& operator-=(const Vector3D& o) {
      x_ -= o.x_;
      y_ -= o.y_;
      z_ -= o.z_;
      return *this;
    }
    Vector3D& operator*=(Scalar a) {
      x_ *= a;
      y_ *= a;
      z_ *= a;
      return *this;
    }
    Vector3D& operator/=(Scalar a) {
      x_ /= a;
      y_ /= a;
      z_ /= a;
      return *this;
    }
    // The left operand is taken by value, so the compound operator changes a copy and the caller's
    // vector stays as it was.
    friend Vector3D operator+(Vector3D a, const Vector3D& b) { return a += b; }
    friend Vector3D operator-(Vector3D a, const Vector3D& b) { return a -= b; }
    friend Vector3D operator*(Vector3D a, Scalar s) { return a *= s; }
    friend Vector3D operator*(Scalar s, Vector3D a) { return a *= s; }
    friend Vector3D operator/(Vector3D a, Scalar s) { return a /= s; }
    Vector3D operator-() const { return Vector3D(-x_, -y_, -z_); }
    bool operator==(const Vector3D& o) const { return x_ == o.x_ && y_ == o.y_ && z_ == o.z_; }

    friend std::ostream& operator<<(std::ostream& os, const Vector3D& v) {
      return os << "(" << v.x_ << ", " << v.y_ << ", " << v.z_ << ")";
    }

  private:
    Scalar x_ = 0;
    Scalar y_ = 0;
    Scalar z_ = 0;
  };

  using XYZVectorD = Vector3D<double>;
  using XYZVectorF = Vector3D<float>;
  using XYZVector = XYZVectorD;

}  // namespace math

#endif
