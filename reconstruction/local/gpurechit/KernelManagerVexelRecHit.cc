/*
 * Enqueues the block copies and kernel launches that calibrate one collection of hits. The
 * run_kernels overloads differ only in the launcher picked by the type of the constant record.
 * Copy and launch go on the same stream in that order, so the kernel reads the new data without
 * the host waiting. The constructor used decides what may be called, since the views of the other
 * direction stay null.
 */
#include "reconstruction/local/gpurechit/KernelManagerVexelRecHit.h"

#include "reconstruction/local/gpurechit/VexelRecHitKernelImpl.h"

namespace {
  // Rounds up to whole blocks of 1024 threads: a pad of 1024 gives 1 block, 1056 gives 2, and 0
  // gives 0.
  dim3 gridFor(uint32_t pad) { return dim3((pad + 1023) / 1024, 1, 1); }
}  // namespace

// The copy size includes the padding: 33 hits have pad 64, so 64 * 36 = 2304 bytes.
KernelManagerVexelRecHit::KernelManagerVexelRecHit(const VexUncalibRecHitSoA& h_uncalibSoA,
                                                   const VexUncalibRecHitSoA& d_uncalibSoA,
                                                   const VexRecHitSoA& d_calibSoA)
    : nhits_(h_uncalibSoA.nhits_),
      pad_(h_uncalibSoA.pad_),
      nbytes_device_(h_uncalibSoA.pad_ * d_uncalibSoA.nbytes_),
      h_uncalibSoA_(h_uncalibSoA),
      d_uncalibSoA_(d_uncalibSoA),
      d_calibSoA_(d_calibSoA),
      nb_rechits_(gridFor(h_uncalibSoA.pad_)) {}

KernelManagerVexelRecHit::KernelManagerVexelRecHit(const VexRecHitSoA& h_calibSoA,
                                                   const ConstVexRecHitSoA& d_calibConstSoA)
    : nhits_(h_calibSoA.nhits_),
      pad_(h_calibSoA.pad_),
      nbytes_host_(h_calibSoA.pad_ * h_calibSoA.nbytes_),
      h_calibSoA_(h_calibSoA),
      d_calibConstSoA_(d_calibConstSoA),
      nb_rechits_(gridFor(h_calibSoA.pad_)) {}

// amplitude_ is the first array, so its address is the start of the block and one copy carries all
// nine arrays. Both blocks must have the same pad.
void KernelManagerVexelRecHit::transfer_soa_to_device_(const cudaStream_t& stream) {
  cudaCheck(cudaMemcpyAsync(d_uncalibSoA_.amplitude_, h_uncalibSoA_.amplitude_, nbytes_device_, cudaMemcpyHostToDevice,
                            stream));
}

void KernelManagerVexelRecHit::transfer_soa_to_host(const cudaStream_t& stream) {
  cudaCheck(
      cudaMemcpyAsync(h_calibSoA_.energy_, d_calibConstSoA_.energy_, nbytes_host_, cudaMemcpyDeviceToHost, stream));
}

// The launchers return nothing, so a failed launch shows only in the runtime's last error, which
// this call also clears.
void KernelManagerVexelRecHit::check_launch_() { cudaCheck(cudaGetLastError()); }

void KernelManagerVexelRecHit::run_kernels(const KernelConstantData<VexeeUncalibRecHitConstantData>* kcdata,
                                           const cudaStream_t& stream) {
  transfer_soa_to_device_(stream);
  // The kernel gets the real hit count, not the padded length that sized the copy and the grid.
  vexelgpu::launch_ee_to_rechit(nb_rechits_, nt_rechits_, stream, d_calibSoA_, d_uncalibSoA_, kcdata->data_,
                                int(nhits_));
  check_launch_();
}

void KernelManagerVexelRecHit::run_kernels(const KernelConstantData<VexhefUncalibRecHitConstantData>* kcdata,
                                           const cudaStream_t& stream) {
  transfer_soa_to_device_(stream);
  vexelgpu::launch_hef_to_rechit(nb_rechits_, nt_rechits_, stream, d_calibSoA_, d_uncalibSoA_, kcdata->data_,
                                 int(nhits_));
  check_launch_();
}

void KernelManagerVexelRecHit::run_kernels(const KernelConstantData<VexhebUncalibRecHitConstantData>* kcdata,
                                           const cudaStream_t& stream) {
  transfer_soa_to_device_(stream);
  vexelgpu::launch_heb_to_rechit(nb_rechits_, nt_rechits_, stream, d_calibSoA_, d_uncalibSoA_, kcdata->data_,
                                 int(nhits_));
  check_launch_();
}
