#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITPRODUCTS_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITPRODUCTS_H

// Owners of the hit blocks (layout in VexRecHitSoA.h), allocated on a stream through vyr::cuda
// and handed back to it, ordered on that stream, when the owner dies:
// - VexRecHitGPUProduct: a calibrated block in device memory; event product inside
//   vyr::cuda::Product<VexRecHitGPUProduct>.
// - VexRecHitCPUProduct: a calibrated block in pinned host memory; event product as it is.
// - VexUncalibRecHitDevice: an uncalibrated block in device memory.
// With no hits nothing is allocated and the views point nowhere.

#include <cstddef>
#include <cstdint>

#include "platform/gpu/Memory.h"
#include "reconstruction/local/gpurechit/VexRecHitSoA.h"

namespace vexelgpu {

  template <template <typename> class Ptr>
  class HitBlock {
  public:
    HitBlock() = default;
    HitBlock(uint32_t nhits, uint32_t bytesPerHit, Ptr<std::byte[]> block)
        : block_(std::move(block)), nhits_(nhits), pad_(paddedLength(nhits)), nbytes_(bytesPerHit) {}

    uint32_t nHits() const { return nhits_; }
    uint32_t pad() const { return pad_; }
    uint32_t nBytes() const { return nbytes_; }
    std::size_t blockBytes() const { return std::size_t(nbytes_) * pad_; }
    std::byte* get() const { return block_.get(); }

  private:
    Ptr<std::byte[]> block_;
    uint32_t nhits_ = 0;
    uint32_t pad_ = 0;
    uint32_t nbytes_ = 0;
  };

  inline vyr::cuda::device_unique_ptr<std::byte[]> deviceBlock(uint32_t nhits, uint32_t bytesPerHit,
                                                               cudaStream_t stream) {
    if (nhits == 0)
      return {};
    return vyr::cuda::make_device_unique<std::byte[]>(std::size_t(bytesPerHit) * paddedLength(nhits), stream);
  }
  inline vyr::cuda::host_unique_ptr<std::byte[]> hostBlock(uint32_t nhits, uint32_t bytesPerHit, cudaStream_t stream) {
    if (nhits == 0)
      return {};
    return vyr::cuda::make_host_unique<std::byte[]>(std::size_t(bytesPerHit) * paddedLength(nhits), stream);
  }

}  // namespace vexelgpu

class VexRecHitGPUProduct : public vexelgpu::HitBlock<vyr::cuda::device_unique_ptr> {
public:
  VexRecHitGPUProduct() = default;
  VexRecHitGPUProduct(uint32_t nhits, cudaStream_t stream)
      : HitBlock(nhits, vexelgpu::kCalibBytesPerHit,
                 vexelgpu::deviceBlock(nhits, vexelgpu::kCalibBytesPerHit, stream)) {}
  VexRecHitSoA view() const { return vexelgpu::calibView(get(), nHits(), pad()); }
  ConstVexRecHitSoA constView() const { return vexelgpu::constCalibView(get(), pad()); }
};

class VexRecHitCPUProduct : public vexelgpu::HitBlock<vyr::cuda::host_unique_ptr> {
public:
  VexRecHitCPUProduct() = default;
  VexRecHitCPUProduct(uint32_t nhits, cudaStream_t stream)
      : HitBlock(nhits, vexelgpu::kCalibBytesPerHit, vexelgpu::hostBlock(nhits, vexelgpu::kCalibBytesPerHit, stream)) {}
  VexRecHitSoA view() const { return vexelgpu::calibView(get(), nHits(), pad()); }
  ConstVexRecHitSoA constView() const { return vexelgpu::constCalibView(get(), pad()); }
};

class VexUncalibRecHitDevice : public vexelgpu::HitBlock<vyr::cuda::device_unique_ptr> {
public:
  VexUncalibRecHitDevice() = default;
  VexUncalibRecHitDevice(uint32_t nhits, cudaStream_t stream)
      : HitBlock(nhits, vexelgpu::kUncalibBytesPerHit,
                 vexelgpu::deviceBlock(nhits, vexelgpu::kUncalibBytesPerHit, stream)) {}
  VexUncalibRecHitSoA view() const { return vexelgpu::uncalibView(get(), nHits(), pad()); }
};

#endif
