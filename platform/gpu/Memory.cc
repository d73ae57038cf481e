#include "platform/gpu/Memory.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vyr::cuda::detail {

  namespace {
    // Pinned blocks dropped while their stream may still use them: freed once the event recorded
    // behind that work has completed (checked at each pinned allocation and release).
    // What is still pending when the process ends is freed then (errors ignored: the runtime
    // may already be shutting down).
    struct Pending {
      std::mutex lock;
      std::vector<std::pair<void*, cudaEvent_t>> blocks;
      ~Pending() {
        for (auto& [block, event] : blocks) {
          (void)cudaEventSynchronize(event);
          (void)cudaEventDestroy(event);
          (void)cudaFreeHost(block);
        }
      }
    };
    Pending& pending() {
      static Pending p;
      return p;
    }

    void sweepPending() {
      Pending& p = pending();
      std::lock_guard<std::mutex> lock(p.lock);
      auto& blocks = p.blocks;
      std::size_t kept = 0;
      for (auto& [block, event] : blocks) {
        const cudaError_t state = cudaEventQuery(event);
        if (state == cudaErrorNotReady) {
          blocks[kept++] = {block, event};
          continue;
        }
        cudaCheck(state);
        cudaCheck(cudaEventDestroy(event));
        cudaCheck(cudaFreeHost(block));
      }
      blocks.resize(kept);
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
      Pending& list = pending();
      std::lock_guard<std::mutex> lock(list.lock);
      list.blocks.emplace_back(p, event);
    }
    sweepPending();
  }

}  // namespace vyr::cuda::detail
