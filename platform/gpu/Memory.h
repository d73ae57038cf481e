#ifndef PLATFORM_GPU_MEMORY_H
#define PLATFORM_GPU_MEMORY_H

// Device and pinned host memory owned by unique pointers whose release is ordered on a stream:
// a block dropped while work on its stream may still read it is freed only after that work.
//
//   auto d = vyr::cuda::make_device_unique<float[]>(n, stream);
//   auto h = vyr::cuda::make_host_unique<float[]>(n, stream);
//   vyr::cuda::copyAsync(d, h, n, stream);
//
// The stream must outlive the pointer (streams of the stream cache live to the end of the job).

#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/gpu/Cuda.h"

namespace vyr::cuda {

  namespace detail {
    struct DeviceDeleter {
      cudaStream_t stream = nullptr;
      void operator()(void* p) const;
    };
    struct HostDeleter {
      cudaStream_t stream = nullptr;
      void operator()(void* p) const;
    };
    void* allocateDevice(std::size_t bytes, cudaStream_t stream);
    void* allocateHost(std::size_t bytes, cudaStream_t stream);
  }  // namespace detail

  template <typename T>
  using device_unique_ptr = std::unique_ptr<T, detail::DeviceDeleter>;
  template <typename T>
  using host_unique_ptr = std::unique_ptr<T, detail::HostDeleter>;

  template <typename T>
  device_unique_ptr<T> make_device_unique(cudaStream_t stream) {
    static_assert(std::is_trivially_copyable_v<T>, "device memory holds plain data");
    return device_unique_ptr<T>(static_cast<T*>(detail::allocateDevice(sizeof(T), stream)), {stream});
  }
  template <typename T>
  device_unique_ptr<T> make_device_unique(std::size_t n, cudaStream_t stream) {
    using E = std::remove_extent_t<T>;
    static_assert(std::is_array_v<T> && std::is_trivially_copyable_v<E>, "device memory holds plain data");
    return device_unique_ptr<T>(static_cast<E*>(detail::allocateDevice(n * sizeof(E), stream)), {stream});
  }
  template <typename T>
  host_unique_ptr<T> make_host_unique(cudaStream_t stream) {
    static_assert(std::is_trivially_copyable_v<T>, "pinned memory holds plain data");
    return host_unique_ptr<T>(static_cast<T*>(detail::allocateHost(sizeof(T), stream)), {stream});
  }
  template <typename T>
  host_unique_ptr<T> make_host_unique(std::size_t n, cudaStream_t stream) {
    using E = std::remove_extent_t<T>;
    static_assert(std::is_array_v<T> && std::is_trivially_copyable_v<E>, "pinned memory holds plain data");
    return host_unique_ptr<T>(static_cast<E*>(detail::allocateHost(n * sizeof(E), stream)), {stream});
  }

  // Asynchronous copy of `bytes` bytes on the stream.
  inline void copyAsyncBytes(void* dst, const void* src, std::size_t bytes, cudaStream_t stream) {
    cudaCheck(cudaMemcpyAsync(dst, src, bytes, cudaMemcpyDefault, stream));
  }
  template <typename D, typename S>
  void copyAsync(D& dst, const S& src, std::size_t n, cudaStream_t stream) {
    using E = std::remove_extent_t<typename D::element_type>;
    copyAsyncBytes(dst.get(), src.get(), n * sizeof(E), stream);
  }

}  // namespace vyr::cuda

#endif
