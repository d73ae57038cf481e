#ifndef PLATFORM_GPU_CUDA_H
#define PLATFORM_GPU_CUDA_H

// The CUDA runtime as the GPU code of this project sees it. Under nvcc (or with VYR_CUDA_RUNTIME
// defined, for host code built against the toolkit) this is the real runtime. Otherwise it is a
// host emulation with the same names: streams, events, device and pinned allocation, copies and
// kernel launches, so that kernel sources compile and run unchanged on a machine without a GPU.
//
// Emulated execution: work enqueued on a stream runs in stream order on the calling thread, at
// once unless the stream waits for an event that has not completed (or a test holds the stream,
// see emulation::holdStream). A kernel launch runs its blocks one after another and, inside a
// block, its threads one after another, each to the end of the kernel. __syncthreads is then a
// no-op, which is exact for kernels whose barriers only close the kernel or separate phases
// that share no block memory (as every kernel of this project does): a thread that reaches the
// barrier has nothing left that another thread of the block could still change for it.
//
// Kernels are launched with VYR_CUDA_LAUNCH(kernel, grid, block, sharedBytes, stream, args...).

#if defined(__CUDACC__) || defined(VYR_CUDA_RUNTIME)

#include <cuda_runtime.h>

#define VYR_CUDA_EMULATED 0
#define VYR_CUDA_LAUNCH(kernel, grid, block, shared, stream, ...) kernel<<<grid, block, shared, stream>>>(__VA_ARGS__)

#else

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#define VYR_CUDA_EMULATED 1
#define __global__
#define __device__
#define __host__
#define __constant__
#define __forceinline__ inline

struct CUstream_st;
struct CUevent_st;
using cudaStream_t = CUstream_st*;
using cudaEvent_t = CUevent_st*;

enum cudaError_t {
  cudaSuccess = 0,
  cudaErrorInvalidValue = 1,
  cudaErrorMemoryAllocation = 2,
  cudaErrorInvalidConfiguration = 9,
  cudaErrorInvalidDevice = 101,
  cudaErrorInvalidResourceHandle = 400,
  cudaErrorNotReady = 600,
  cudaErrorIllegalState = 401,
};
using cudaError = cudaError_t;

enum cudaMemcpyKind {
  cudaMemcpyHostToHost = 0,
  cudaMemcpyHostToDevice = 1,
  cudaMemcpyDeviceToHost = 2,
  cudaMemcpyDeviceToDevice = 3,
  cudaMemcpyDefault = 4
};

constexpr unsigned int cudaStreamDefault = 0;
constexpr unsigned int cudaStreamNonBlocking = 1;
constexpr unsigned int cudaEventDefault = 0;
constexpr unsigned int cudaEventDisableTiming = 2;
constexpr unsigned int cudaHostAllocDefault = 0;

struct uint3 {
  unsigned int x, y, z;
};
struct dim3 {
  unsigned int x, y, z;
  constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
};

// Built-in indices of the running emulated thread.
extern thread_local uint3 threadIdx;
extern thread_local uint3 blockIdx;
extern thread_local dim3 blockDim;
extern thread_local dim3 gridDim;

inline void __syncthreads() {}

cudaError_t cudaGetDeviceCount(int* count);
cudaError_t cudaGetDevice(int* device);
cudaError_t cudaSetDevice(int device);
cudaError_t cudaGetLastError();
cudaError_t cudaPeekAtLastError();
const char* cudaGetErrorName(cudaError_t error);
const char* cudaGetErrorString(cudaError_t error);
cudaError_t cudaDeviceSynchronize();

cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, unsigned int flags);
cudaError_t cudaStreamDestroy(cudaStream_t stream);
cudaError_t cudaStreamSynchronize(cudaStream_t stream);
cudaError_t cudaStreamQuery(cudaStream_t stream);
cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags = 0);

cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags);
cudaError_t cudaEventDestroy(cudaEvent_t event);
cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream = nullptr);
cudaError_t cudaEventQuery(cudaEvent_t event);
cudaError_t cudaEventSynchronize(cudaEvent_t event);

cudaError_t cudaMalloc(void** ptr, std::size_t bytes);
cudaError_t cudaFree(void* ptr);
cudaError_t cudaMallocAsync(void** ptr, std::size_t bytes, cudaStream_t stream);
cudaError_t cudaFreeAsync(void* ptr, cudaStream_t stream);
cudaError_t cudaMallocHost(void** ptr, std::size_t bytes);
cudaError_t cudaHostAlloc(void** ptr, std::size_t bytes, unsigned int flags);
cudaError_t cudaFreeHost(void* ptr);
cudaError_t cudaMemcpy(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind kind);
cudaError_t cudaMemcpyAsync(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind kind,
                            cudaStream_t stream = nullptr);
cudaError_t cudaMemsetAsync(void* dst, int value, std::size_t bytes, cudaStream_t stream = nullptr);

template <typename T>
cudaError_t cudaMalloc(T** ptr, std::size_t bytes) {
  return cudaMalloc(reinterpret_cast<void**>(ptr), bytes);
}
template <typename T>
cudaError_t cudaMallocAsync(T** ptr, std::size_t bytes, cudaStream_t stream) {
  return cudaMallocAsync(reinterpret_cast<void**>(ptr), bytes, stream);
}
template <typename T>
cudaError_t cudaMallocHost(T** ptr, std::size_t bytes) {
  return cudaMallocHost(reinterpret_cast<void**>(ptr), bytes);
}

namespace vyr::cuda::emulation {

  // Number of devices the emulated runtime reports (default 1); tests set 2 to see per-device work.
  void setDeviceCount(int count);

  // A held stream queues its work until released (for tests of work still in flight).
  void holdStream(cudaStream_t stream);
  void releaseStream(cudaStream_t stream);

  // Appends work to a stream: it runs now, or later in stream order.
  void enqueue(cudaStream_t stream, std::function<void()> work);
  // Sets the error that the next cudaGetLastError returns.
  void setLastError(cudaError_t error);

  // Runs every block and, in each, every thread of a launch.
  void runGrid(const dim3& grid, const dim3& block, const std::function<void()>& thread);

  template <typename... Params, typename... Args>
  void launch(void (*kernel)(Params...), dim3 grid, dim3 block, std::size_t, cudaStream_t stream, Args&&... args) {
    if (grid.x * grid.y * grid.z == 0 || block.x * block.y * block.z == 0 || block.x * block.y * block.z > 1024) {
      setLastError(cudaErrorInvalidConfiguration);
      return;
    }
    // Arguments are copied at launch, as the device takes them.
    std::tuple<std::decay_t<Params>...> params(std::forward<Args>(args)...);
    enqueue(stream, [kernel, grid, block, params]() { runGrid(grid, block, [&] { std::apply(kernel, params); }); });
  }

}  // namespace vyr::cuda::emulation

#define VYR_CUDA_LAUNCH(kernel, grid, block, shared, stream, ...) \
  ::vyr::cuda::emulation::launch(kernel, grid, block, shared, stream, __VA_ARGS__)

#endif

namespace vyr::cuda {

  // Reports a failed runtime call (where, which call, the error's name and text) on standard
  // error and ends the process: a GPU error leaves the device state unknown.
  [[noreturn]] void abortOnCudaError(const char* file, int line, const char* call, cudaError_t error,
                                     const char* description);

  inline void cudaCheck_(const char* file, int line, const char* call, cudaError_t result,
                         const char* description = nullptr) {
    if (result != cudaSuccess)
      abortOnCudaError(file, line, call, result, description);
  }

}  // namespace vyr::cuda

#define cudaCheck(ARG, ...) ::vyr::cuda::cudaCheck_(__FILE__, __LINE__, #ARG, (ARG)__VA_OPT__(, ) __VA_ARGS__)

#endif
