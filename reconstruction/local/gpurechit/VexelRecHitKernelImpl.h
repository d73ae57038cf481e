#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITKERNELIMPL_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITKERNELIMPL_H

// Host-side launchers of the three calibration kernels (ee_to_rechit, hef_to_rechit,
// heb_to_rechit): each enqueues its kernel on the stream with the given grid and block; the
// constant record travels by value in the launch parameters.

#include <cstdint>

#include "platform/gpu/Cuda.h"
#include "reconstruction/local/gpurechit/VexRecHitConstantData.h"
#include "reconstruction/local/gpurechit/VexRecHitSoA.h"

namespace vexelgpu {

  void launch_ee_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                           VexUncalibRecHitSoA src, const VexeeUncalibRecHitConstantData& cdata, int n);
  void launch_hef_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                            VexUncalibRecHitSoA src, const VexhefUncalibRecHitConstantData& cdata, int n);
  void launch_heb_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                            VexUncalibRecHitSoA src, const VexhebUncalibRecHitConstantData& cdata, int n);

  // The encoded signal over noise of a hit, as the kernels store it (for readers and tests).
  uint8_t encodeSignalOverNoise(float s);

}  // namespace vexelgpu

#endif
