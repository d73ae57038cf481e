#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_TEST_GPURECHITTESTSUPPORT_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_TEST_GPURECHITTESTSUPPORT_H

// Runs one section kernel through the kernel manager on the host emulation, the way the
// producers and the device-to-host module do, and brings the calibrated block back.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dataformats/VexUncalibratedRecHit.h"
#include "platform/gpu/Context.h"
#include "reconstruction/local/gpurechit/KernelManagerVexelRecHit.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"

namespace gpurechittest {

  struct KernelRun {
    VexRecHitCPUProduct calibrated;
    dim3 blocks;
  };

  // The device calibrated block is filled with the byte 0xAB first, so elements no thread wrote
  // can be told apart.
  template <typename T>
  KernelRun runKernel(const KernelConstantData<T>& constants, const std::vector<VexUncalibratedRecHit>& hits) {
    auto stream = vyr::cuda::getStreamCache().get();
    const uint32_t n = uint32_t(hits.size());
    const uint32_t pad = vexelgpu::paddedLength(n);
    auto hostBlock = vexelgpu::hostBlock(n, vexelgpu::kUncalibBytesPerHit, stream.get());
    const VexUncalibRecHitSoA h = vexelgpu::uncalibView(hostBlock.get(), n, pad);
    for (uint32_t i = 0; i < n; ++i) {
      h.amplitude_[i] = hits[i].amplitude();
      h.pedestal_[i] = hits[i].pedestal();
      h.jitter_[i] = hits[i].jitter();
      h.chi2_[i] = hits[i].chi2();
      h.OOTamplitude_[i] = hits[i].outOfTimeEnergy();
      h.OOTchi2_[i] = hits[i].outOfTimeChi2();
      h.flags_[i] = hits[i].flags();
      h.aux_[i] = 0;
      h.id_[i] = hits[i].id().rawId();
    }
    VexUncalibRecHitDevice uncalib(n, stream.get());
    VexRecHitGPUProduct device(n, stream.get());
    cudaCheck(cudaMemsetAsync(device.get(), 0xAB, device.blockBytes(), stream.get()));
    KernelManagerVexelRecHit km(h, uncalib.view(), device.view());
    km.run_kernels(&constants, stream.get());
    KernelRun run{VexRecHitCPUProduct(n, stream.get()), km.blocks()};
    KernelManagerVexelRecHit back(run.calibrated.view(), device.constView());
    back.transfer_soa_to_host(stream.get());
    cudaCheck(cudaStreamSynchronize(stream.get()));
    return run;
  }

  inline bool untouched(const VexRecHitCPUProduct& p, uint32_t i) {
    const VexRecHitSoA v = p.view();
    uint32_t word;
    std::memcpy(&word, &v.energy_[i], 4);
    return word == 0xABABABABu && v.son_[i] == 0xAB && v.id_[i] == 0xABABABABu;
  }

}  // namespace gpurechittest

#endif
