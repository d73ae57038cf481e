#ifndef PLATFORM_DATAFORMATS_VERTEX_H
#define PLATFORM_DATAFORMATS_VERTEX_H

// A reconstructed vertex: position (cm) with its fit quality. Collections are
// std::vector<reco::Vertex>, the primary vertex first.

#include "platform/math/Point3D.h"

namespace reco {

  class Vertex {
  public:
    using Point = math::XYZPoint;

    Vertex() = default;
    explicit Vertex(const Point& position, double chi2 = 0, double ndof = 0, bool valid = true)
        : position_(position), chi2_(chi2), ndof_(ndof), valid_(valid) {}

    const Point& position() const { return position_; }
    double x() const { return position_.x(); }
    double y() const { return position_.y(); }
    double z() const { return position_.z(); }
    double chi2() const { return chi2_; }
    double ndof() const { return ndof_; }
    bool isValid() const { return valid_; }

  private:
    Point position_;
    double chi2_ = 0;
    double ndof_ = 0;
    bool valid_ = false;
  };

}  // namespace reco

#endif
