#include "platform/gpu/Memory.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vyr::cuda::detail {

  namespace {
    // Pinned blocks dropped while their stream may still use them: freed once the event recorded
    // behind that work has completed (checked at each pinned allocation and release).
    std::mutex gPendingLock;
    std::vector<std::pair<void*, cudaEvent_t>> gPending;

    void sweepPending() {
      std::lock_guard<std::mutex> lock(gPendingLock);
      std::size_t kept = 0;
      for (auto& [block, event] : gPending) {
        const cudaError_t state = cudaEventQuery(event);
        if (state == cudaErrorNotReady) {
          gPending[kept++] = {block, event};
          continue;
        }
        cudaCheck(state);
        cudaCheck(cudaEventDestroy(event));
        cudaCheck(cudaFreeHost(block));
      }
      gPending.resize(kept);
    }
  }  // namespace

  void* allocateDevice(std::size_t bytes, cudaStream_t stream) {
    void* p = nullptr;
    cudaCheck(cudaMallocAsync(&p, bytes, stream));
    return p;
  }

  void* allocateHost(std::size_t bytes, cudaStream_t) {
    sweepPending();
    void* p = nullptr;
    cudaCheck(cudaMallocHost(&p, bytes));
    return p;
  }

  void DeviceDeleter::operator()(void* p) const {
    if (p)
      cudaCheck(cudaFreeAsync(p, stream));
  }

  void HostDeleter::operator()(void* p) const {
    if (!p)
      return;
    cudaEvent_t event = nullptr;
    cudaCheck(cudaEventCreateWithFlags(&event, cudaEventDisableTiming));
    cudaCheck(cudaEventRecord(event, stream));
    {
      std::lock_guard<std::mutex> lock(gPendingLock);
      gPending.emplace_back(p, event);
    }
    sweepPending();
  }

}  // namespace vyr::cuda::detail
