#ifndef PLATFORM_MATH_SYMMATRIX3D_H
#define PLATFORM_MATH_SYMMATRIX3D_H

// A symmetric 3x3 matrix of doubles (covariance of a point). Six elements are stored;
// m(i, j) and m(j, i) are the same element. Starts as the zero matrix.

#include <array>
#include <stdexcept>
#include <string>

namespace math {

  class SymMatrix3D {
  public:
    static constexpr unsigned kRows = 3;

    constexpr SymMatrix3D() : e_{} {}

    double operator()(unsigned i, unsigned j) const { return e_[index(i, j)]; }
    double& operator()(unsigned i, unsigned j) { return e_[index(i, j)]; }

    bool operator==(const SymMatrix3D& o) const { return e_ == o.e_; }

  private:
    static unsigned index(unsigned i, unsigned j) {
      if (i >= kRows || j >= kRows)
        throw std::out_of_range("SymMatrix3D: element (" + std::to_string(i) + ", " + std::to_string(j) +
                                ") outside a 3x3 matrix");
      return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
    }

    std::array<double, 6> e_;
  };

}  // namespace math

#endif
