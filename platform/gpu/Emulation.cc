// The host emulation of the CUDA runtime (see Cuda.h). One lock serialises the emulated device:
// work of every stream runs under it, in stream order.

#include "platform/gpu/Cuda.h"

#if VYR_CUDA_EMULATED

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <set>

// runGrid sets these on the host thread that runs the work, and kernels read them there.
thread_local uint3 threadIdx{0, 0, 0};
thread_local uint3 blockIdx{0, 0, 0};
thread_local dim3 blockDim{1, 1, 1};
thread_local dim3 gridDim{1, 1, 1};

// An event is pending while completed is below recorded. A new event has 0 and 0 and so counts as
// complete.
struct CUevent_st {
  uint64_t recorded = 0;   // records made
  uint64_t completed = 0;  // records that the stream has reached
};

struct CUstream_st {
  struct Step {
    std::function<void()> work;  // empty for a wait
    CUevent_st* event = nullptr;
    uint64_t until = 0;  // a wait holds the stream until event->completed reaches this
  };
  int device = 0;
  bool held = false;
  std::deque<Step> queue;
};

namespace {

  // Work runs with this lock held, so it must be recursive for work that calls the runtime again
  // on the same thread.
  std::recursive_mutex gLock;
  // Streams made by cudaStreamCreateWithFlags; the default stream is not in the set and is drained
  // separately.
  std::set<CUstream_st*> gStreams;
  CUstream_st gDefaultStream;
  std::atomic<int> gDeviceCount{1};
  thread_local int tCurrentDevice = 0;
  // Set by setLastError, as for a rejected launch; the runtime functions below return their own
  // errors without storing them here.
  thread_local cudaError_t tLastError = cudaSuccess;
  // Allocation and release must name the same alignment, so both use this constant.
  constexpr std::size_t kAlignment = 256;

  CUstream_st* resolve(cudaStream_t s) { return s ? s : &gDefaultStream; }

  // Runs the stream's queue as far as it can go; true when it emptied.
  bool drain(CUstream_st* s) {
    while (!s->held && !s->queue.empty()) {
      CUstream_st::Step& step = s->queue.front();
      if (!step.work) {
        // The wait stays at the front and blocks what is behind it. With until at 1, it passes
        // once completed is 1, even if the event has been recorded again since.
        if (step.event->completed < step.until)
          return false;
        s->queue.pop_front();
        continue;
      }
      // The step is moved out and popped before it runs: work may enqueue on this same stream, and
      // the nested drain would otherwise meet the running step again.
      auto work = std::move(step.work);
      s->queue.pop_front();
      work();
    }
    return s->queue.empty();
  }

  // Completing an event may free streams that wait for it.
  void drainAll() {
    // One pass is not enough, since a stream visited early may wait for an event that a later one
    // completes. Passes repeat until no queue changes its length.
    bool progress = true;
    while (progress) {
      progress = false;
      for (CUstream_st* s : gStreams) {
        const std::size_t before = s->queue.size();
        drain(s);
        progress = progress || s->queue.size() != before;
      }
      const std::size_t before = gDefaultStream.queue.size();
      drain(&gDefaultStream);
      progress = progress || gDefaultStream.queue.size() != before;
    }
  }

}  // namespace

namespace vyr::cuda::emulation {

  void setDeviceCount(int count) { gDeviceCount = count < 0 ? 0 : count; }

  void holdStream(cudaStream_t stream) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    resolve(stream)->held = true;
  }

  void releaseStream(cudaStream_t stream) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    resolve(stream)->held = false;
    // The released stream may complete events that others wait for, so the drain covers them too.
    drainAll();
  }

  void enqueue(cudaStream_t stream, std::function<void()> work) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    CUstream_st* s = resolve(stream);
    // The work must hold a callable, because drain takes an empty function for a wait and would
    // then read the null event.
    s->queue.push_back({std::move(work), nullptr, 0});
    drain(s);
  }

  void setLastError(cudaError_t error) { tLastError = error; }

  // Calls the thread function once per thread of each block, with x running fastest: a grid of 2
  // blocks of 4 threads gives 8 calls.
  void runGrid(const dim3& grid, const dim3& block, const std::function<void()>& thread) {
    gridDim = grid;
    blockDim = block;
    for (unsigned int bz = 0; bz < grid.z; ++bz)
      for (unsigned int by = 0; by < grid.y; ++by)
        for (unsigned int bx = 0; bx < grid.x; ++bx) {
          blockIdx = {bx, by, bz};
          for (unsigned int tz = 0; tz < block.z; ++tz)
            for (unsigned int ty = 0; ty < block.y; ++ty)
              for (unsigned int tx = 0; tx < block.x; ++tx) {
                threadIdx = {tx, ty, tz};
                thread();
              }
        }
  }

}  // namespace vyr::cuda::emulation

// The count is written even when it is 0, though the result is then an error.
cudaError_t cudaGetDeviceCount(int* count) {
  *count = gDeviceCount;
  return gDeviceCount > 0 ? cudaSuccess : cudaErrorInvalidDevice;
}

cudaError_t cudaGetDevice(int* device) {
  *device = tCurrentDevice;
  return cudaSuccess;
}

cudaError_t cudaSetDevice(int device) {
  if (device < 0 || device >= gDeviceCount)
    return cudaErrorInvalidDevice;
  tCurrentDevice = device;
  return cudaSuccess;
}

// Reading clears the stored error, so a second call returns success; cudaPeekAtLastError leaves it
// in place.
cudaError_t cudaGetLastError() {
  const cudaError_t e = tLastError;
  tLastError = cudaSuccess;
  return e;
}

cudaError_t cudaPeekAtLastError() { return tLastError; }

const char* cudaGetErrorName(cudaError_t error) {
  switch (error) {
    case cudaSuccess:
      return "cudaSuccess";
    case cudaErrorInvalidValue:
      return "cudaErrorInvalidValue";
    case cudaErrorMemoryAllocation:
      return "cudaErrorMemoryAllocation";
    case cudaErrorInvalidConfiguration:
      return "cudaErrorInvalidConfiguration";
    case cudaErrorInvalidDevice:
      return "cudaErrorInvalidDevice";
    case cudaErrorInvalidResourceHandle:
      return "cudaErrorInvalidResourceHandle";
    case cudaErrorNotReady:
      return "cudaErrorNotReady";
    case cudaErrorIllegalState:
      return "cudaErrorIllegalState";
  }
  // Reached for a value outside the enumerators.
  return "cudaErrorUnknown";
}

const char* cudaGetErrorString(cudaError_t error) {
  switch (error) {
    case cudaSuccess:
      return "no error";
    case cudaErrorInvalidValue:
      return "invalid argument";
    case cudaErrorMemoryAllocation:
      return "out of memory";
    case cudaErrorInvalidConfiguration:
      return "invalid configuration argument";
    case cudaErrorInvalidDevice:
      return "invalid device ordinal";
    case cudaErrorInvalidResourceHandle:
      return "invalid resource handle";
    case cudaErrorNotReady:
      return "device not ready";
    case cudaErrorIllegalState:
      return "operation not permitted while a stream is held";
  }
  return "unknown error";
}

cudaError_t cudaDeviceSynchronize() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  drainAll();
  for (CUstream_st* s : gStreams)
    if (!s->queue.empty())
      return cudaErrorIllegalState;
  return cudaSuccess;
}

cudaError_t cudaStreamCreateWithFlags(cudaStream_t* stream, unsigned int) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  auto* s = new CUstream_st;
  s->device = tCurrentDevice;
  // Registration lets drainAll reach the stream and cudaStreamDestroy recognise it.
  gStreams.insert(s);
  *stream = s;
  return cudaSuccess;
}

cudaError_t cudaStreamDestroy(cudaStream_t stream) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (!stream || !gStreams.count(stream))
    return cudaErrorInvalidResourceHandle;
  // Work still queued completes first, as on a device.
  stream->held = false;
  drainAll();
  gStreams.erase(stream);
  delete stream;
  return cudaSuccess;
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  drainAll();
  // A held stream would never finish: waiting for it would hang, so say so instead.
  return resolve(stream)->queue.empty() ? cudaSuccess : cudaErrorIllegalState;
}

// Only looks at the queue: unlike cudaStreamSynchronize, it runs nothing.
cudaError_t cudaStreamQuery(cudaStream_t stream) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  return resolve(stream)->queue.empty() ? cudaSuccess : cudaErrorNotReady;
}

cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int) {
  if (!event)
    return cudaErrorInvalidResourceHandle;
  std::lock_guard<std::recursive_mutex> lock(gLock);
  // An event that is complete, or was not recorded at all, needs no wait step.
  if (event->completed >= event->recorded)
    return cudaSuccess;
  CUstream_st* s = resolve(stream);
  // The target is the count at this moment, so later records of the event do not lengthen the
  // wait.
  s->queue.push_back({{}, event, event->recorded});
  return cudaSuccess;
}

cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int) {
  *event = new CUevent_st;
  return cudaSuccess;
}

// Queued steps hold bare pointers to the event, so it must outlive them.
cudaError_t cudaEventDestroy(cudaEvent_t event) {
  delete event;
  return cudaSuccess;
}

cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream) {
  if (!event)
    return cudaErrorInvalidResourceHandle;
  std::lock_guard<std::recursive_mutex> lock(gLock);
  // This record's number, which the queued step reports once the stream gets there.
  const uint64_t n = ++event->recorded;
  CUstream_st* s = resolve(stream);
  s->queue.push_back({[event, n] {
                        // The count does not go back: if record 2 completes on one stream before
                        // record 1 on another, it stays at 2.
                        if (event->completed < n)
                          event->completed = n;
                      },
                      nullptr, 0});
  // An emptied queue means this record was reached, so streams waiting for it may go on. Otherwise
  // the record stays pending until a later drain.
  if (drain(s))
    drainAll();
  return cudaSuccess;
}

cudaError_t cudaEventQuery(cudaEvent_t event) {
  if (!event)
    return cudaErrorInvalidResourceHandle;
  std::lock_guard<std::recursive_mutex> lock(gLock);
  // Measured against the latest record: with 2 recorded and 1 completed the event is not ready.
  return event->completed >= event->recorded ? cudaSuccess : cudaErrorNotReady;
}

cudaError_t cudaEventSynchronize(cudaEvent_t event) {
  if (!event)
    return cudaErrorInvalidResourceHandle;
  std::lock_guard<std::recursive_mutex> lock(gLock);
  drainAll();
  return event->completed >= event->recorded ? cudaSuccess : cudaErrorIllegalState;
}

// A request for zero bytes still takes one, so success comes with a non-null pointer. The nothrow
// form turns exhaustion into an error code.
cudaError_t cudaMalloc(void** ptr, std::size_t bytes) {
  *ptr = ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(kAlignment), std::nothrow);
  return *ptr ? cudaSuccess : cudaErrorMemoryAllocation;
}

cudaError_t cudaFree(void* ptr) {
  ::operator delete(ptr, std::align_val_t(kAlignment));
  return cudaSuccess;
}

// Memory is handed out at once, without waiting for the stream's queued work.
cudaError_t cudaMallocAsync(void** ptr, std::size_t bytes, cudaStream_t) { return cudaMalloc(ptr, bytes); }

// The release is queued, so work enqueued earlier on this stream can still use the memory.
cudaError_t cudaFreeAsync(void* ptr, cudaStream_t stream) {
  vyr::cuda::emulation::enqueue(stream, [ptr] { cudaFree(ptr); });
  return cudaSuccess;
}

cudaError_t cudaMallocHost(void** ptr, std::size_t bytes) { return cudaMalloc(ptr, bytes); }
cudaError_t cudaHostAlloc(void** ptr, std::size_t bytes, unsigned int) { return cudaMalloc(ptr, bytes); }
cudaError_t cudaFreeHost(void* ptr) { return cudaFree(ptr); }

cudaError_t cudaMemcpy(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  // Queued work that can run goes first, so the copy sees its results. The direction is ignored,
  // as both sides are host memory.
  drainAll();
  if (bytes)
    std::memcpy(dst, src, bytes);
  return cudaSuccess;
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, std::size_t bytes, cudaMemcpyKind, cudaStream_t stream) {
  // Null pointers are refused at the call, not when the step runs; with zero bytes they are
  // accepted.
  if (bytes && (!dst || !src))
    return cudaErrorInvalidValue;
  // The source is read when the step runs, so on a held or waiting stream both buffers must stay
  // alive, and the source unchanged, until then.
  vyr::cuda::emulation::enqueue(stream, [dst, src, bytes] {
    if (bytes)
      std::memcpy(dst, src, bytes);
  });
  return cudaSuccess;
}

cudaError_t cudaMemsetAsync(void* dst, int value, std::size_t bytes, cudaStream_t stream) {
  // memset fills bytes, not elements: value 1 over 4-byte integers gives 0x01010101 in each.
  vyr::cuda::emulation::enqueue(stream, [dst, value, bytes] { std::memset(dst, value, bytes); });
  return cudaSuccess;
}

#endif
