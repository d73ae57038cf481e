#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_KERNELMANAGERVEXELRECHIT_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_KERNELMANAGERVEXELRECHIT_H

// Moves the hit blocks of one event and launches a section's kernel, all on the event's stream;
// nothing is waited for on the host. It owns no memory: the blocks must outlive the work.
// - Producers: built from the pinned uncalibrated view and the device uncalibrated and calibrated
//   views; run_kernels copies the uncalibrated block to the device and launches the kernel.
// - Device-to-host: built from the pinned calibrated view and the device view;
//   transfer_soa_to_host copies the calibrated block back.
// Launch shape: blocks of 1024 threads, (pad_ + 1023) / 1024 blocks.

#include <cstdint>

#include "platform/gpu/Cuda.h"
#include "reconstruction/local/gpurechit/VexRecHitConstantData.h"
#include "reconstruction/local/gpurechit/VexRecHitSoA.h"

class KernelManagerVexelRecHit {
public:
  KernelManagerVexelRecHit(const VexUncalibRecHitSoA& h_uncalibSoA, const VexUncalibRecHitSoA& d_uncalibSoA,
                           const VexRecHitSoA& d_calibSoA);
  KernelManagerVexelRecHit(const VexRecHitSoA& h_calibSoA, const ConstVexRecHitSoA& d_calibConstSoA);
  ~KernelManagerVexelRecHit() = default;

  void run_kernels(const KernelConstantData<VexeeUncalibRecHitConstantData>* kcdata, const cudaStream_t& stream);
  void run_kernels(const KernelConstantData<VexhefUncalibRecHitConstantData>* kcdata, const cudaStream_t& stream);
  void run_kernels(const KernelConstantData<VexhebUncalibRecHitConstantData>* kcdata, const cudaStream_t& stream);
  void transfer_soa_to_host(const cudaStream_t& stream);

  // Bytes of the block each direction copies (0 for the direction a manager does not serve).
  uint32_t nbytes_host() const { return nbytes_host_; }
  uint32_t nbytes_device() const { return nbytes_device_; }
  const dim3& blocks() const { return nb_rechits_; }
  const dim3& threads() const { return nt_rechits_; }

private:
  void transfer_soa_to_device_(const cudaStream_t& stream);
  void check_launch_();

  uint32_t nhits_ = 0;
  uint32_t pad_ = 0;
  uint32_t nbytes_host_ = 0;
  uint32_t nbytes_device_ = 0;
  VexUncalibRecHitSoA h_uncalibSoA_{};
  VexUncalibRecHitSoA d_uncalibSoA_{};
  VexRecHitSoA h_calibSoA_{};
  VexRecHitSoA d_calibSoA_{};
  ConstVexRecHitSoA d_calibConstSoA_{};
  dim3 nb_rechits_{0, 1, 1};
  dim3 nt_rechits_{1024, 1, 1};
};

#endif
