// Built only with nvcc present: links the nvcc builds of the GPU units against the CUDA runtime.
// On a machine with a GPU it calibrates one EE hit on the device and checks the result; without
// one it reports that the device code was compiled and linked but not run.

#include <cmath>
#include <cstdio>

#include "platform/gpu/Context.h"
#include "platform/gpu/Memory.h"
#include "reconstruction/local/gpuconditions/KernelManagerVexelCellPositions.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"
#include "reconstruction/local/gpurechit/VexelRecHitKernelImpl.h"

namespace {

  int runOneHit() {
    cudaStream_t stream = nullptr;
    cudaCheck(cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking));
    VexeeUncalibRecHitConstantData c{};
    for (int i = 0; i < 3; ++i)
      c.fCPerMIP_[i] = c.cce_[i] = c.noise_fC_[i] = c.rcorr_[i] = 1.0;
    for (double& w : c.weights_)
      w = 10.0;
    c.xmin_ = 10.f, c.xmax_ = 10000.f, c.aterm_ = 2.5f, c.cterm_ = 0.02f;
    auto host = vexelgpu::hostBlock(1, vexelgpu::kUncalibBytesPerHit, stream);
    const VexUncalibRecHitSoA h = vexelgpu::uncalibView(host.get(), 1, 32);
    h.amplitude_[0] = 20.f;
    h.jitter_[0] = 1.f;
    h.id_[0] = (8u << 28) | (3u << 20);
    VexUncalibRecHitDevice uncalib(1, stream);
    VexRecHitGPUProduct calib(1, stream);
    vyr::cuda::copyAsyncBytes(uncalib.get(), host.get(), uncalib.blockBytes(), stream);
    vexelgpu::launch_ee_to_rechit(dim3(1), dim3(1024), stream, calib.view(), uncalib.view(), c, 1);
    cudaCheck(cudaGetLastError());
    float energy = 0;
    vyr::cuda::copyAsyncBytes(&energy, calib.get(), sizeof(float), stream);
    cudaCheck(cudaStreamSynchronize(stream));
    const bool good = energy == (20.f * 10.f) * 0.001f;
    std::printf("ee_to_rechit on the device: energy %g (%s)\n", energy, good ? "as expected" : "WRONG");
    return good ? 0 : 1;
  }

}  // namespace

int main() {
  std::printf(
      "GPU units compiled by nvcc %s for %s: ee_to_rechit, hef_to_rechit, heb_to_rechit, "
      "fill_positions_from_detids, test, print_positions_from_detids\n",
      VEXEL_NVCC_VERSION, VEXEL_CUDA_ARCHITECTURES);
  // Linked: the launchers resolve in the nvcc-built libraries.
  const void* launchers[] = {reinterpret_cast<const void*>(&vexelgpu::launch_ee_to_rechit),
                             reinterpret_cast<const void*>(&vexelgpu::launch_hef_to_rechit),
                             reinterpret_cast<const void*>(&vexelgpu::launch_heb_to_rechit),
                             reinterpret_cast<const void*>(&vexelgpu::positions::launch_fill_positions_from_detids),
                             reinterpret_cast<const void*>(&vexelgpu::positions::launch_test)};
  for (const void* l : launchers)
    if (!l)
      return 1;
  int devices = 0;
  const cudaError_t e = cudaGetDeviceCount(&devices);
  if (e != cudaSuccess || devices == 0) {
    std::printf("no CUDA device here (%s: %s): device code compiled and linked, not run\n", cudaGetErrorName(e),
                cudaGetErrorString(e));
    return 0;
  }
  std::printf("%d CUDA device(s)\n", devices);
  return runOneHit();
}
