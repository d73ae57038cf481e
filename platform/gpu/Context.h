#ifndef PLATFORM_GPU_CONTEXT_H
#define PLATFORM_GPU_CONTEXT_H

// Binding a module's GPU work to the event's device stream.
//
// - deviceCount(): devices of the machine (0 when the runtime has none).
// - getStreamCache(), getEventCache(): reused streams and events of each device; a stream or an
//   event goes back to its cache when its last holder lets go.
// - Product<T>: an event product whose data T was made on a device stream; it carries the
//   device, the stream and the event recorded after the work that fills it.
// - ScopedContextProduce(streamID): for produce; picks the event's device (stream id modulo the
//   device count), takes a stream from the cache, `emplace` puts a Product<T>, and the event
//   is recorded on the stream when the context closes.
// - ScopedContextAcquire(streamID, holder): for acquire of external-work modules; `get`
//   returns the data of a Product<T>, taking over the product's stream when this is its first
//   reader, else making the context's stream wait for the product's event. When the context
//   closes, the waiting task is released once the stream's work has completed.

#include <atomic>
#include <memory>
#include <utility>

#include "platform/framework/Event.h"
#include "platform/framework/EventID.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/gpu/Cuda.h"

namespace vyr::cuda {

  int deviceCount();
  int currentDevice();

  using SharedStreamPtr = std::shared_ptr<CUstream_st>;
  using SharedEventPtr = std::shared_ptr<CUevent_st>;

  class StreamCache {
  public:
    // A non-blocking stream of the current device.
    SharedStreamPtr get();
  };
  class EventCache {
  public:
    // An event (without timing) of the current device.
    SharedEventPtr get();
  };
  StreamCache& getStreamCache();
  EventCache& getEventCache();

  class ProductBase {
  public:
    ProductBase() = default;
    ProductBase(int device, SharedStreamPtr stream, SharedEventPtr event)
        : stream_(std::move(stream)), event_(std::move(event)), device_(device) {}
    ProductBase(ProductBase&& other) noexcept
        : stream_(std::move(other.stream_)),
          event_(std::move(other.event_)),
          device_(other.device_),
          mayReuseStream_(other.mayReuseStream_.load()) {}
    ProductBase& operator=(ProductBase&&) = delete;

    bool isValid() const { return stream_ != nullptr; }
    // Whether the work that fills the product has completed.
    bool isAvailable() const;
    int device() const { return device_; }
    cudaStream_t stream() const { return stream_.get(); }
    cudaEvent_t event() const { return event_.get(); }

  protected:
    friend class ScopedContextAcquire;
    const SharedStreamPtr& streamPtr() const { return stream_; }
    // True for the first caller only: that reader may go on on the product's own stream.
    bool mayReuseStream() const {
      bool expected = true;
      return mayReuseStream_.compare_exchange_strong(expected, false);
    }

  private:
    SharedStreamPtr stream_;
    SharedEventPtr event_;
    int device_ = -1;
    mutable std::atomic<bool> mayReuseStream_{true};
  };

  template <typename T>
  class Product : public ProductBase {
  public:
    Product(Product&&) noexcept = default;

  private:
    friend class ScopedContextProduce;
    friend class ScopedContextAcquire;
    template <typename... Args>
    Product(int device, SharedStreamPtr stream, SharedEventPtr event, Args&&... args)
        : ProductBase(device, std::move(stream), std::move(event)), data_(std::forward<Args>(args)...) {}
    T data_;
  };

  class ScopedContextProduce {
  public:
    explicit ScopedContextProduce(edm::StreamID streamID);
    ~ScopedContextProduce();
    ScopedContextProduce(const ScopedContextProduce&) = delete;
    ScopedContextProduce& operator=(const ScopedContextProduce&) = delete;

    int device() const { return device_; }
    cudaStream_t stream() const { return stream_.get(); }

    template <typename T, typename... Args>
    void emplace(edm::Event& event, edm::EDPutTokenT<Product<T>> token, Args&&... args) {
      event.put(token,
                std::unique_ptr<Product<T>>(new Product<T>(device_, stream_, event_, std::forward<Args>(args)...)));
    }

  private:
    int device_;
    SharedStreamPtr stream_;
    SharedEventPtr event_;
  };

  class ScopedContextAcquire {
  public:
    ScopedContextAcquire(edm::StreamID streamID, edm::WaitingTaskWithArenaHolder holder);
    ~ScopedContextAcquire() noexcept(false);
    ScopedContextAcquire(const ScopedContextAcquire&) = delete;
    ScopedContextAcquire& operator=(const ScopedContextAcquire&) = delete;

    int device() const { return device_; }
    cudaStream_t stream() const { return stream_.get(); }

    template <typename T>
    const T& get(const Product<T>& product) {
      synchronizeWith(product);
      return product.data_;
    }

  private:
    void synchronizeWith(const ProductBase& product);

    int device_;
    SharedStreamPtr stream_;
    edm::WaitingTaskWithArenaHolder holder_;
    bool enqueued_ = false;
  };

}  // namespace vyr::cuda

#endif
