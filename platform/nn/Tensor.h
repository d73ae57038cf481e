#ifndef PLATFORM_NN_TENSOR_H
#define PLATFORM_NN_TENSOR_H

// A dense, row-major tensor of float, int32 or int64 elements.
//
//   tensorflow::Tensor input(tensorflow::DT_FLOAT, tensorflow::TensorShape({1, 4, 4, 3}));
//   auto values = input.flat<float>();
//   for (int64_t i = 0; i < values.size(); ++i) values(i) = ...;
//
// A new tensor is zero-filled. Copies share the element buffer (copying is cheap, as when a
// tensor is put into a list of named inputs); a change through one copy shows in the others.

#include "platform/nn/GraphDef.pb.h"
#include "platform/nn/TensorShape.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tensorflow {

  class Session;

  // The flat view of a tensor's elements: values(i), values[i], values.data(), values.size().
  template <typename T>
  class TensorFlat {
  public:
    TensorFlat(T* data, int64_t size) : data_(data), size_(size) {}
    T& operator()(int64_t i) const { return data_[i]; }
    T& operator[](int64_t i) const { return data_[i]; }
    T* data() const { return data_; }
    int64_t size() const { return size_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }

  private:
    T* data_;
    int64_t size_;
  };

  // The element type of a tensor for a C++ type (float, int32_t, int64_t).
  template <typename T>
  constexpr DataType dataTypeOf();
  template <>
  constexpr DataType dataTypeOf<float>() {
    return DT_FLOAT;
  }
  template <>
  constexpr DataType dataTypeOf<int32_t>() {
    return DT_INT32;
  }
  template <>
  constexpr DataType dataTypeOf<int64_t>() {
    return DT_INT64;
  }

  // Bytes per element of a supported element type, 0 for the others.
  std::size_t dataTypeSize(DataType dtype);
  // "DT_FLOAT", or "DataType(42)" for a value outside the known list.
  std::string dataTypeName(DataType dtype);

  class Tensor {
  public:
    // An empty tensor (no type, no element), as placed in an output list before a run fills it.
    Tensor() = default;
    // A zero-filled tensor; the type must be DT_FLOAT, DT_INT32 or DT_INT64.
    Tensor(DataType dtype, const TensorShape& shape);

    DataType dtype() const { return dtype_; }
    const TensorShape& shape() const { return shape_; }
    int dims() const { return shape_.dims(); }
    int64_t dim_size(int d) const { return shape_.dim_size(d); }
    int64_t NumElements() const { return elements_; }
    bool IsInitialized() const { return dtype_ != DT_INVALID; }

    template <typename T>
    TensorFlat<T> flat() {
      checkType(dataTypeOf<T>());
      return TensorFlat<T>(reinterpret_cast<T*>(data_.get()), elements_);
    }
    template <typename T>
    TensorFlat<const T> flat() const {
      checkType(dataTypeOf<T>());
      return TensorFlat<const T>(reinterpret_cast<const T*>(data_.get()), elements_);
    }

    // The raw element bytes (NumElements() times the element size).
    const void* rawData() const { return data_.get(); }

  private:
    friend class Session;
    void checkType(DataType requested) const;
    // Makes this tensor hold `dtype` elements of `shape`, keeping the present buffer when it is
    // this tensor's alone and large enough (the contents are then left as they were).
    void* reuseOrAllocate(DataType dtype, const TensorShape& shape);
    void* reuseOrAllocate(DataType dtype, const int64_t* dims, int rank);

    DataType dtype_ = DT_INVALID;
    TensorShape shape_;
    int64_t elements_ = 0;
    std::size_t capacity_ = 0;  // bytes
    std::shared_ptr<std::byte[]> data_;
  };

}  // namespace tensorflow

#endif
