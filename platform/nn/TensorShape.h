#ifndef PLATFORM_NN_TENSORSHAPE_H
#define PLATFORM_NN_TENSORSHAPE_H

// The dimensions of a tensor, outermost first: TensorShape({1, 4, 4, 3}). A shape with no
// dimension is a scalar (one element).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tensorflow {

  class Tensor;

  class TensorShape {
  public:
    TensorShape() = default;
    TensorShape(std::initializer_list<int64_t> dims);
    explicit TensorShape(const std::vector<int64_t>& dims);

    int dims() const { return static_cast<int>(dims_.size()); }
    int64_t dim_size(int d) const;
    int64_t num_elements() const;
    const std::vector<int64_t>& dim_sizes() const { return dims_; }

    void AddDim(int64_t size);

    bool operator==(const TensorShape& other) const { return dims_ == other.dims_; }
    bool operator!=(const TensorShape& other) const { return dims_ != other.dims_; }

    // "[1,4,4,3]"
    std::string DebugString() const;

  private:
    friend class Tensor;
    void check() const;
    std::vector<int64_t> dims_;
  };

}  // namespace tensorflow

#endif
