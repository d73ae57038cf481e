/*
 * Holds a single vector and forwards coordinate, polar and arithmetic work to it, so the numerical
 * behaviour is that of Vector3DBase. The binary operators with a displacement reuse the compound
 * ones. Frame is part of the type, and no constructor here converts a point from one frame to
 * another.
 */
#ifndef PLATFORM_DATAFORMATS_POINT3DBASE_H
#define PLATFORM_DATAFORMATS_POINT3DBASE_H

// A Cartesian point in a frame given by a tag type. Point - point gives a vector, point +- vector
// a point; the polar accessors (perp, eta, phi, mag) are those of the point's position vector.

#include <ostream>

#include "platform/dataformats/Vector3DBase.h"

template <typename T, typename Frame>
class Point3DBase {
public:
  using ScalarType = T;
  using VectorType = Vector3DBase<T, Frame>;

  constexpr Point3DBase() : v_() {}
  constexpr Point3DBase(T x, T y, T z) : v_(x, y, z) {}
  // Explicit, so that a displacement is not silently accepted where a position is expected.
  constexpr explicit Point3DBase(const VectorType& v) : v_(v) {}
  // Changes the scalar type only, since Frame is the same on both sides; going from double to
  // float rounds each coordinate.
  template <typename U>
  constexpr explicit Point3DBase(const Point3DBase<U, Frame>& o) : v_(T(o.x()), T(o.y()), T(o.z())) {}

  constexpr T x() const { return v_.x(); }
  constexpr T y() const { return v_.y(); }
  constexpr T z() const { return v_.z(); }

  T mag2() const { return v_.mag2(); }
  T mag() const { return v_.mag(); }
  T perp2() const { return v_.perp2(); }
  T perp() const { return v_.perp(); }
  T transverse() const { return v_.perp(); }
  T phi() const { return v_.phi(); }
  T theta() const { return v_.theta(); }
  T eta() const { return v_.eta(); }

  const VectorType& basicVector() const { return v_; }

  Point3DBase& operator+=(const VectorType& d) {
    v_ += d;
    return *this;
  }
  Point3DBase& operator-=(const VectorType& d) {
    v_ -= d;
    return *this;
  }

  // The point is taken by value, so the compound operator changes a copy and the caller's point
  // stays as it was.
  friend Point3DBase operator+(Point3DBase p, const VectorType& d) { return p += d; }
  friend Point3DBase operator+(const VectorType& d, Point3DBase p) { return p += d; }
  friend Point3DBase operator-(Point3DBase p, const VectorType& d) { return p -= d; }
  friend VectorType operator-(const Point3DBase& a, const Point3DBase& b) { return a.v_ - b.v_; }
  friend bool operator==(const Point3DBase& a, const Point3DBase& b) { return a.v_ == b.v_; }
  friend std::ostream& operator<<(std::ostream& os, const Point3DBase& p) { return os << p.v_; }

private:
  VectorType v_;
};

#endif
