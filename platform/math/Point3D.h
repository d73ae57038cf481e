/*
 * Holds the position as one Vector3D and passes reads, changes, comparison and printing on to it,
 * so the numerical behaviour is that of the vector. The compound operators change the stored
 * vector in place, and the binary ones with a displacement reuse them. There is no sum of two
 * points, and building a point from a vector has to be written out, so a displacement does not
 * silently become a position.
 */
#ifndef PLATFORM_MATH_POINT3D_H
#define PLATFORM_MATH_POINT3D_H

// A Cartesian point. Point - point is a vector, point +- vector a point; the polar accessors
// are those of the point's position vector.

#include <ostream>

#include "platform/math/Vector3D.h"

namespace math {

  template <class T>
  class Point3D {
  public:
    using Scalar = T;
    using VectorType = Vector3D<T>;

    constexpr Point3D() = default;
    constexpr Point3D(Scalar x, Scalar y, Scalar z) : v_(x, y, z) {}
    constexpr explicit Point3D(const VectorType& v) : v_(v) {}
    // Casts each component to this point's scalar type; going from double to float can lose
    // precision, hence explicit.
    template <class U>
    constexpr explicit Point3D(const Point3D<U>& o) : v_(Scalar(o.X()), Scalar(o.Y()), Scalar(o.Z())) {}

    constexpr Scalar X() const { return v_.X(); }
    constexpr Scalar Y() const { return v_.Y(); }
    constexpr Scalar Z() const { return v_.Z(); }
    constexpr Scalar x() const { return v_.X(); }
    constexpr Scalar y() const { return v_.Y(); }
    constexpr Scalar z() const { return v_.Z(); }

    Scalar Mag2() const { return v_.Mag2(); }
    Scalar R() const { return v_.R(); }
    Scalar Perp2() const { return v_.Perp2(); }
    Scalar Rho() const { return v_.Rho(); }
    Scalar Phi() const { return v_.Phi(); }
    Scalar Eta() const { return v_.Eta(); }
    Scalar Theta() const { return v_.Theta(); }

    // The position vector of the point.
    const VectorType& Vect() const { return v_; }

    void SetXYZ(Scalar x, Scalar y, Scalar z) { v_.SetXYZ(x, y, z); }

    Point3D& operator+=(const VectorType& d) {
      v_ += d;
      return *this;
    }
    Point3D& operator-=(const VectorType& d) {
      v_ -= d;
      return *this;
    }
    // The point is taken by value, so += changes a copy and the caller's point stays as it was.
    friend Point3D operator+(Point3D p, const VectorType& d) { return p += d; }
    friend Point3D operator+(const VectorType& d, Point3D p) { return p += d; }
    friend Point3D operator-(Point3D p, const VectorType& d) { return p -= d; }
    // Gives the displacement from b to a: (5, 1, 0) - (2, 1, 0) is (3, 0, 0).
    friend VectorType operator-(const Point3D& a, const Point3D& b) { return a.v_ - b.v_; }
    bool operator==(const Point3D& o) const { return v_ == o.v_; }

    friend std::ostream& operator<<(std::ostream& os, const Point3D& p) { return os << p.v_; }

  private:
    VectorType v_;
  };

  using XYZPointD = Point3D<double>;
  using XYZPointF = Point3D<float>;
  using XYZPoint = XYZPointD;

}  // namespace math

#endif
