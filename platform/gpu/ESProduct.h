#ifndef PLATFORM_GPU_ESPRODUCT_H
#define PLATFORM_GPU_ESPRODUCT_H

// Event-setup data with one copy per GPU device, filled once per device: the first stream that
// asks on a device runs the filling step on itself and records the slot's event behind it;
// streams that arrive while that work is still in flight wait on the event instead of filling
// again; once the event has completed the slot is marked filled and read without the lock.
//
//   const GPUData& d = gpuData_.dataForCurrentDeviceAsync(stream, [&](GPUData& data, cudaStream_t s) { ... });

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/gpu/Context.h"
#include "platform/gpu/Cuda.h"

namespace vyr::cuda {

  template <typename T>
  class ESProduct {
  public:
    ESProduct() : count_(deviceCount()), slots_(new Slot[std::size_t(count_ > 0 ? count_ : 0)]) {
      const int before = count_ > 0 ? currentDevice() : 0;
      for (int d = 0; d < count_; ++d) {
        cudaCheck(cudaSetDevice(d));
        slots_[d].event = getEventCache().get();
      }
      if (count_ > 0)
        cudaCheck(cudaSetDevice(before));
    }
    ESProduct(const ESProduct&) = delete;
    ESProduct& operator=(const ESProduct&) = delete;

    int deviceSlots() const { return count_; }

    template <typename F>
    const T& dataForCurrentDeviceAsync(cudaStream_t stream, F transferAsync) const {
      const int device = currentDevice();
      if (device >= count_)
        cudaCheck(cudaErrorInvalidDevice, "the device has no event-setup slot");
      Slot& slot = slots_[device];
      if (slot.filled.load())
        return slot.data;
      std::scoped_lock<std::mutex> lock(slot.mutex);
      if (slot.filled.load())
        return slot.data;
      if (slot.fillingStream != nullptr) {
        const cudaError_t state = cudaEventQuery(slot.event.get());
        if (state == cudaSuccess) {
          slot.filled = true;
        } else {
          if (state != cudaErrorNotReady)
            cudaCheck(state);
          if (slot.fillingStream != stream)
            cudaCheck(cudaStreamWaitEvent(stream, slot.event.get(), 0));
        }
        return slot.data;
      }
      transferAsync(slot.data, stream);
      cudaCheck(cudaEventRecord(slot.event.get(), stream));
      slot.fillingStream = stream;
      return slot.data;
    }

  private:
    struct Slot {
      std::mutex mutex;
      SharedEventPtr event;
      cudaStream_t fillingStream = nullptr;
      std::atomic<bool> filled{false};
      T data;
    };
    int count_;
    std::unique_ptr<Slot[]> slots_;
  };

}  // namespace vyr::cuda

#endif
