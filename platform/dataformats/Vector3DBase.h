/*
 * Component-wise vector arithmetic on three scalars, where lengths and angles are computed on each
 * call and nothing is cached. The frame is only a template argument, so combining vectors of
 * different frames does not compile. The binary operators are built on the compound ones, and
 * eta() goes through a double-precision helper shared by every scalar type.
 */
#ifndef PLATFORM_DATAFORMATS_VECTOR3DBASE_H
#define PLATFORM_DATAFORMATS_VECTOR3DBASE_H

// A Cartesian 3-vector in a frame given by a tag type (GlobalTag: the detector frame, cm).

#include <cmath>
#include <ostream>

struct GlobalTag {};
struct LocalTag {};

namespace vexel_geom_detail {
  // Pseudorapidity of (x, y, z); 0 at the origin, +-inf on the beam axis.
  inline double etaOf(double perp, double z) {
    // Dividing by a zero perp would give NaN at the origin, so the axis is handled first and the
    // sign of z picks the infinity.
    if (perp == 0.0)
      return z == 0.0 ? 0.0 : (z > 0.0 ? HUGE_VAL : -HUGE_VAL);
    // Equals -ln(tan(theta/2)) without computing theta; z = perp gives asinh(1), about 0.881.
    return std::asinh(z / perp);
  }
}  // namespace vexel_geom_detail

template <typename T, typename Frame>
class Vector3DBase {
public:
  using ScalarType = T;

  constexpr Vector3DBase() : x_(0), y_(0), z_(0) {}
  constexpr Vector3DBase(T x, T y, T z) : x_(x), y_(y), z_(z) {}
  // Converts the scalar type only: Frame must match, and explicit keeps a narrowing from double to
  // float visible at the call.
  template <typename U>
  constexpr explicit Vector3DBase(const Vector3DBase<U, Frame>& o) : x_(T(o.x())), y_(T(o.y())), z_(T(o.z())) {}

  constexpr T x() const { return x_; }
  constexpr T y() const { return y_; }
  constexpr T z() const { return z_; }

  T mag2() const { return x_ * x_ + y_ * y_ + z_ * z_; }
  T mag() const { return std::sqrt(mag2()); }
  T perp2() const { return x_ * x_ + y_ * y_; }
  T perp() const { return std::sqrt(perp2()); }
  T transverse() const { return perp(); }
  // In radians from -pi to pi, and 0 for a zero vector.
  T phi() const { return std::atan2(y_, x_); }
  T theta() const { return std::atan2(perp(), z_); }
  T eta() const { return T(vexel_geom_detail::etaOf(double(perp()), double(z_))); }

  Vector3DBase unit() const {
    T m = mag();
    // A zero vector comes back unchanged, so the result does not always have length 1; (3, 0, 4)
    // has m = 5 and gives (0.6, 0, 0.8).
    return m == T(0) ? *this : Vector3DBase(x_ / m, y_ / m, z_ / m);
  }
  T dot(const Vector3DBase& o) const { return x_ * o.x_ + y_ * o.y_ + z_ * o.z_; }
  Vector3DBase cross(const Vector3DBase& o) const {
    return Vector3DBase(y_ * o.z_ - z_ * o.y_, z_ * o.x_ - x_ * o.z_, x_ * o.y_ - y_ * o.x_);
  }

  Vector3DBase& operator+=(const Vector3DBase& o) {
    x_ += o.x_;
    y_ += o.y_;
    z_ += o.z_;
    return *this;
  }
  Vector3DBase& operator-=(const Vector3DBase& o) {
    x_ -= o.x_;
    y_ -= o.y_;
    z_ -= o.z_;
    return *this;
  }
  Vector3DBase& operator*=(T s) {
    x_ *= s;
    y_ *= s;
    z_ *= s;
    return *this;
  }
  Vector3DBase& operator/=(T s) {
    x_ /= s;
    y_ /= s;
    z_ /= s;
    return *this;
  }
  Vector3DBase operator-() const { return Vector3DBase(-x_, -y_, -z_); }

  // The left operand is taken by value and serves as the result, so the caller's vector is
  // untouched.
  friend Vector3DBase operator+(Vector3DBase a, const Vector3DBase& b) { return a += b; }
  friend Vector3DBase operator-(Vector3DBase a, const Vector3DBase& b) { return a -= b; }
  friend Vector3DBase operator*(Vector3DBase a, T s) { return a *= s; }
  friend Vector3DBase operator*(T s, Vector3DBase a) { return a *= s; }
  friend Vector3DBase operator/(Vector3DBase a, T s) { return a /= s; }
  // Between two vectors * is the dot product, not a component-wise one.
  friend T operator*(const Vector3DBase& a, const Vector3DBase& b) { return a.dot(b); }
  // Exact comparison without tolerance, so rounding differences make vectors unequal.
  friend bool operator==(const Vector3DBase& a, const Vector3DBase& b) {
    return a.x_ == b.x_ && a.y_ == b.y_ && a.z_ == b.z_;
  }
  friend std::ostream& operator<<(std::ostream& os, const Vector3DBase& v) {
    return os << "(" << v.x_ << "," << v.y_ << "," << v.z_ << ")";
  }

private:
  T x_, y_, z_;
};

#endif
