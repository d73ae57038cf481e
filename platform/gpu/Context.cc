/*
 * Ties host-side contexts to reused CUDA streams and events. A context first picks its device and
 * makes it current, because the caches choose their free list by the current device; then it draws
 * a stream and, for produce, an event. The handles travel in shared pointers whose deleter puts
 * them back, so products and contexts can share them. The produce context records the product's
 * event when it closes, and an acquiring context looks at that event to decide whether its stream
 * must wait.
 */
#include "platform/gpu/Context.h"

#include <mutex>
#include <vector>

namespace vyr::cuda {

  namespace {
    // Free streams or events of each device; handed out in shared pointers that give them back.
    template <typename H>
    class Pool {
    public:
      template <typename Make>
      std::shared_ptr<H> get(Make make) {
        const int device = currentDevice();
        H* handle = nullptr;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (free_.size() <= std::size_t(device))
            free_.resize(device + 1);
          if (!free_[device].empty()) {
            handle = free_[device].back();
            free_[device].pop_back();
          }
        }
        // A new handle is made after the lock is released, so a slow runtime call does not hold up
        // other threads.
        if (!handle)
          handle = make();
        // The device is captured because the last holder may let go while another device is
        // current; the handle must return to the list it came from.
        return std::shared_ptr<H>(handle, [this, device](H* h) {
          std::lock_guard<std::mutex> lock(mutex_);
          free_[device].push_back(h);
        });
      }

    private:
      std::mutex mutex_;
      std::vector<std::vector<H*>> free_;
    };

    Pool<CUstream_st>& streamPool() {
      // Deleters keep a pointer to the pool, so it must outlive handles released during static
      // destruction.
      static auto* pool = new Pool<CUstream_st>;  // lives to the end of the process
      return *pool;
    }
    Pool<CUevent_st>& eventPool() {
      static auto* pool = new Pool<CUevent_st>;
      return *pool;
    }

    int deviceFor(edm::StreamID id) {
      const int n = deviceCount();
      // The check ends the process here, so the modulo below does not see zero.
      if (n <= 0)
        cudaCheck(cudaErrorInvalidDevice, "no GPU device for this event");
      const int device = int(id.value() % unsigned(n));
      cudaCheck(cudaSetDevice(device));
      return device;
    }
  }  // namespace

  int deviceCount() {
    int n = 0;
    if (cudaGetDeviceCount(&n) != cudaSuccess) {
      (void)cudaGetLastError();
      return 0;
    }
    return n;
  }

  int currentDevice() {
    int device = 0;
    cudaCheck(cudaGetDevice(&device));
    return device;
  }

  SharedStreamPtr StreamCache::get() {
    return streamPool().get([] {
      cudaStream_t s = nullptr;
      cudaCheck(cudaStreamCreateWithFlags(&s, cudaStreamNonBlocking));
      return s;
    });
  }

  SharedEventPtr EventCache::get() {
    return eventPool().get([] {
      cudaEvent_t e = nullptr;
      cudaCheck(cudaEventCreateWithFlags(&e, cudaEventDisableTiming));
      return e;
    });
  }

  StreamCache& getStreamCache() {
    static StreamCache cache;
    return cache;
  }
  EventCache& getEventCache() {
    static EventCache cache;
    return cache;
  }

  bool ProductBase::isAvailable() const {
    if (!event_)
      return false;
    const cudaError_t state = cudaEventQuery(event_.get());
    // Not ready is a normal answer; any other error is fatal.
    if (state == cudaErrorNotReady)
      return false;
    cudaCheck(state);
    return true;
  }

  ScopedContextProduce::ScopedContextProduce(edm::StreamID streamID)
      : device_(deviceFor(streamID)), stream_(getStreamCache().get()), event_(getEventCache().get()) {}

  ScopedContextProduce::~ScopedContextProduce() { cudaCheck(cudaEventRecord(event_.get(), stream_.get())); }

  ScopedContextAcquire::ScopedContextAcquire(edm::StreamID streamID, edm::WaitingTaskWithArenaHolder holder)
      : device_(deviceFor(streamID)), stream_(getStreamCache().get()), holder_(holder) {}

  void ScopedContextAcquire::synchronizeWith(const ProductBase& product) {
    if (product.device() != device_) {
      device_ = product.device();
      cudaCheck(cudaSetDevice(device_));
      stream_ = getStreamCache().get();
      enqueued_ = false;
    }
    if (product.stream() == stream_.get())
      return;
    // The order matters: a context that has already taken on a product must not use up this
    // product's single chance of handing over its stream.
    if (!enqueued_ && product.mayReuseStream()) {
      stream_ = product.streamPtr();
    } else if (!product.isAvailable()) {
      cudaCheck(cudaStreamWaitEvent(stream_.get(), product.event(), 0));
    }
    enqueued_ = true;
  }

  // The framework's waiting task stands for work done when acquire returns: wait here for the
  // stream, then release the task.
  ScopedContextAcquire::~ScopedContextAcquire() noexcept(false) {
    cudaCheck(cudaStreamSynchronize(stream_.get()));
    holder_.doneWaiting(nullptr);
  }

}  // namespace vyr::cuda
