/*
 * Shapes are validated whenever dimensions are set through the public constructors or AddDim, so
 * num_elements can multiply without checks of its own. Tensor storage goes through
 * reuseOrAllocate, which decides between the present buffer and a new one and then updates type,
 * shape and element count together. Copies of a tensor share the buffer, and the reference count
 * is what keeps a resize from disturbing them.
 */
#include "platform/nn/Tensor.h"

#include "platform/framework/Exception.h"

#include <cstring>
#include <limits>

namespace tensorflow {

  TensorShape::TensorShape(std::initializer_list<int64_t> dims) : dims_(dims) { check(); }

  TensorShape::TensorShape(const std::vector<int64_t>& dims) : dims_(dims) { check(); }

  void TensorShape::check() const {
    int64_t n = 1;
    for (int64_t d : dims_) {
      if (d < 0)
        throw vyr::Exception("InvalidArgument") << "tensor shape " << DebugString() << " has a negative dimension";
      // Dividing first avoids the signed overflow it tests for: with {2^32, 2^31} the limit is
      // 2^32 - 1, below n, so the shape is refused. A zero dimension skips the division and leaves
      // n at 0.
      if (d > 0 && n > std::numeric_limits<int64_t>::max() / d)
        throw vyr::Exception("InvalidArgument") << "tensor shape " << DebugString() << " has too many elements";
      n *= d;
    }
  }

  int64_t TensorShape::dim_size(int d) const {
    if (d < 0 || d >= dims())
      throw vyr::Exception("InvalidArgument")
          << "dimension " << d << " requested of a tensor shape " << DebugString() << " of rank " << dims();
    return dims_[d];
  }

  int64_t TensorShape::num_elements() const {
    int64_t n = 1;
    for (int64_t d : dims_)
      n *= d;
    return n;
  }

  // The dimension is added before the check so that the error text shows it, and removed again on
  // failure, which leaves the shape as it was.
  void TensorShape::AddDim(int64_t size) {
    dims_.push_back(size);
    try {
      check();
    } catch (...) {
      dims_.pop_back();
      throw;
    }
  }

  std::string TensorShape::DebugString() const {
    std::string s = "[";
    for (std::size_t i = 0; i < dims_.size(); ++i) {
      if (i)
        s += ',';
      s += std::to_string(dims_[i]);
    }
    return s + "]";
  }

  std::size_t dataTypeSize(DataType dtype) {
    switch (dtype) {
      case DT_FLOAT:
        return sizeof(float);
      case DT_INT32:
        return sizeof(int32_t);
      case DT_INT64:
        return sizeof(int64_t);
      default:
        return 0;
    }
  }

  std::string dataTypeName(DataType dtype) {
    if (DataType_IsValid(dtype))
      return DataType_Name(dtype);
    return "DataType(" + std::to_string(static_cast<int>(dtype)) + ")";
  }

  Tensor::Tensor(DataType dtype, const TensorShape& shape) {
    if (dataTypeSize(dtype) == 0)
      throw vyr::Exception("InvalidArgument")
          << "tensors of type " << dataTypeName(dtype) << " are not supported (DT_FLOAT, DT_INT32 and DT_INT64 are)";
    void* p = reuseOrAllocate(dtype, shape);
    // A new byte array is uninitialised, so the promised zeros come from here.
    std::memset(p, 0, elements_ * dataTypeSize(dtype));
  }

  // Guards the reinterpret_cast in flat. Types must match exactly, and a default-constructed
  // tensor refuses all three element types.
  void Tensor::checkType(DataType requested) const {
    if (requested != dtype_)
      throw vyr::Exception("InvalidArgument") << "elements of type " << dataTypeName(requested)
                                              << " requested of a tensor of type " << dataTypeName(dtype_);
  }

  void* Tensor::reuseOrAllocate(DataType dtype, const TensorShape& shape) {
    return reuseOrAllocate(dtype, shape.dims_.data(), shape.dims());
  }

  void* Tensor::reuseOrAllocate(DataType dtype, const int64_t* dims, int rank) {
    int64_t elements = 1;
    for (int d = 0; d < rank; ++d)
      elements *= dims[d];
    const std::size_t bytes = static_cast<std::size_t>(elements) * dataTypeSize(dtype);
    // A buffer shared with a copy is left to that copy. A tensor alone on 64 bytes keeps them when
    // it shrinks from 16 floats to 8, and capacity_ stays 64 for later growth.
    if (!data_ || data_.use_count() != 1 || capacity_ < bytes) {
      // At least one byte, so that the data of an empty tensor is not null.
      const std::size_t allocated = bytes > 0 ? bytes : 1;
      data_ = std::shared_ptr<std::byte[]>(new std::byte[allocated]);
      capacity_ = allocated;
    }
    dtype_ = dtype;
    // dims may point into this tensor's own shape, and a vector must not be assigned from its own
    // elements.
    if (shape_.dims_.data() != dims)
      shape_.dims_.assign(dims, dims + rank);
    elements_ = elements;
    return data_.get();
  }

}  // namespace tensorflow
