// The calibration kernels: one thread per hit in a grid-stride loop, uncalibrated block in,
// calibrated block out, single-precision arithmetic as below.
//
// A hit the constant tables cannot serve (sensor type 3, or a layer index above 50) is written
// with its id and time, energy 0, signal over noise 0, time error -1 and no flag bits, instead of
// being looked up past the arrays.

#include <math.h>

#include "reconstruction/local/gpurechit/VexelRecHitKernelImpl.h"

// Masks of the k lowest bits, k = 0 to 32. Kept beside the kernels, read by none of them.
__constant__ uint32_t calo_rechit_masks[] = {
    0x00000000u, 0x00000001u, 0x00000003u, 0x00000007u, 0x0000000fu, 0x0000001fu, 0x0000003fu, 0x0000007fu, 0x000000ffu,
    0x000001ffu, 0x000003ffu, 0x000007ffu, 0x00000fffu, 0x00001fffu, 0x00003fffu, 0x00007fffu, 0x0000ffffu, 0x0001ffffu,
    0x0003ffffu, 0x0007ffffu, 0x000fffffu, 0x001fffffu, 0x003fffffu, 0x007fffffu, 0x00ffffffu, 0x01ffffffu, 0x03ffffffu,
    0x07ffffffu, 0x0fffffffu, 0x1fffffffu, 0x3fffffffu, 0x7fffffffu, 0xffffffffu};

namespace {

  constexpr int kMaxLayerIndex = 50;
  constexpr int kSensorTypes = 3;

  __device__ __forceinline__ float get_weight_from_layer(const int& layer, const double (&weights)[51]) {
    return (float)weights[layer];
  }
  __device__ __forceinline__ float get_thickness_correction(const int& type, const double (&rcorr)[3]) {
    return 1.f / (float)rcorr[type];
  }
  __device__ __forceinline__ float get_noise(const int& type, const double (&noise_fC)[3]) {
    return (float)noise_fC[type];
  }
  __device__ __forceinline__ float get_cce_correction(const int& type, const double (&cce)[3]) {
    return (float)cce[type];
  }
  __device__ __forceinline__ float get_fCPerMIP(const int& type, const double (&fCPerMIP)[3]) {
    return (float)fCPerMIP[type];
  }

  // min(32, s) / 32 in 0..255, halves away from zero; NaN and negative values give 0.
  __host__ __device__ __forceinline__ uint8_t encode_son(float s) {
    if (!(s > 0.f))
      return 0;
    return (uint8_t)llroundf((fminf(32.f, s) * 0.03125f) * 255.f);
  }

  __device__ __forceinline__ void make_rechit_silicon(uint32_t i, VexRecHitSoA& dst, const VexUncalibRecHitSoA& src,
                                                      const float& weight, const float& rcorr, const float& cce,
                                                      const float& sigmaNoiseGeV, const float& xmin, const float& xmax,
                                                      const float& aterm, const float& cterm) {
    dst.id_[i] = src.id_[i];
    dst.energy_[i] = ((src.amplitude_[i] * weight) * 0.001f) * (rcorr / cce);
    dst.time_[i] = src.jitter_[i];
    dst.flagBits_[i] = 1;
    const float s = dst.energy_[i] / sigmaNoiseGeV;
    dst.son_[i] = encode_son(s);
    if (dst.time_[i] < 0.f) {
      dst.timeError_[i] = -1.f;
    } else {
      const float x = fminf(fmaxf(s, xmin), xmax);
      const float a = aterm / x;
      dst.timeError_[i] = sqrtf(a * a + cterm * cterm);
    }
  }

  __device__ __forceinline__ void make_rechit_scintillator(uint32_t i, VexRecHitSoA& dst,
                                                           const VexUncalibRecHitSoA& src, const float& weight,
                                                           const float& sigmaNoiseGeV) {
    dst.id_[i] = src.id_[i];
    dst.energy_[i] = (src.amplitude_[i] * weight) * 0.001f;
    dst.time_[i] = src.jitter_[i];
    dst.flagBits_[i] = 1;
    dst.son_[i] = encode_son(dst.energy_[i] / sigmaNoiseGeV);
    dst.timeError_[i] = -1.f;
  }

  __device__ __forceinline__ void make_rechit_unserved(uint32_t i, VexRecHitSoA& dst, const VexUncalibRecHitSoA& src) {
    dst.id_[i] = src.id_[i];
    dst.energy_[i] = 0.f;
    dst.time_[i] = src.jitter_[i];
    dst.flagBits_[i] = 0;
    dst.son_[i] = 0;
    dst.timeError_[i] = -1.f;
  }

  __device__ __forceinline__ bool served(int layer, int type) {
    return layer >= 0 && layer <= kMaxLayerIndex && type < kSensorTypes;
  }

}  // namespace

__global__ void ee_to_rechit(VexRecHitSoA dst, VexUncalibRecHitSoA src, VexeeUncalibRecHitConstantData cdata, int n) {
  for (uint32_t i = blockIdx.x * blockDim.x + threadIdx.x; i < (uint32_t)n; i += blockDim.x * gridDim.x) {
    const uint32_t id = src.id_[i];
    const int layer = (int)((id >> 20) & 31);
    const int t = (int)((id >> 26) & 3);
    if (!served(layer, t)) {
      make_rechit_unserved(i, dst, src);
      continue;
    }
    const float weight = get_weight_from_layer(layer, cdata.weights_);
    const float rcorr = get_thickness_correction(t, cdata.rcorr_);
    const float noise = get_noise(t, cdata.noise_fC_);
    const float cce = get_cce_correction(t, cdata.cce_);
    const float fCPerMIP = get_fCPerMIP(t, cdata.fCPerMIP_);
    const float sigmaNoiseGeV = (float)(((double)weight * 0.001) * (double)rcorr * (double)(noise / fCPerMIP));
    make_rechit_silicon(i, dst, src, weight, rcorr, cce, sigmaNoiseGeV, cdata.xmin_, cdata.xmax_, cdata.aterm_,
                        cdata.cterm_);
  }
  __syncthreads();
}

__global__ void hef_to_rechit(VexRecHitSoA dst, VexUncalibRecHitSoA src, VexhefUncalibRecHitConstantData cdata, int n) {
  for (uint32_t i = blockIdx.x * blockDim.x + threadIdx.x; i < (uint32_t)n; i += blockDim.x * gridDim.x) {
    const uint32_t id = src.id_[i];
    const int layer = (int)((id >> 20) & 31) + cdata.layerOffset_;
    const int t = (int)((id >> 26) & 3);
    if (!served(layer, t)) {
      make_rechit_unserved(i, dst, src);
      continue;
    }
    const float weight = get_weight_from_layer(layer, cdata.weights_);
    const float noise = get_noise(t, cdata.noise_fC_);
    const float fCPerMIP = get_fCPerMIP(t, cdata.fCPerMIP_);
    const float sigmaNoiseGeV = (float)(((double)weight * 0.001) * (double)(noise / fCPerMIP));
    const float one = 1.f;
    make_rechit_silicon(i, dst, src, weight, one, one, sigmaNoiseGeV, cdata.xmin_, cdata.xmax_, cdata.aterm_,
                        cdata.cterm_);
  }
  __syncthreads();
}

__global__ void heb_to_rechit(VexRecHitSoA dst, VexUncalibRecHitSoA src, VexhebUncalibRecHitConstantData cdata, int n) {
  for (uint32_t i = blockIdx.x * blockDim.x + threadIdx.x; i < (uint32_t)n; i += blockDim.x * gridDim.x) {
    const uint32_t id = src.id_[i];
    const int layer = (int)((id >> 17) & 31) + cdata.layerOffset_;
    if (!served(layer, 0)) {
      make_rechit_unserved(i, dst, src);
      continue;
    }
    const float weight = get_weight_from_layer(layer, cdata.weights_);
    const float sigmaNoiseGeV = (float)(((double)(float)cdata.noise_MIP_ * 0.001) * (double)weight);
    make_rechit_scintillator(i, dst, src, weight, sigmaNoiseGeV);
  }
  __syncthreads();
}

namespace vexelgpu {

  void launch_ee_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                           VexUncalibRecHitSoA src, const VexeeUncalibRecHitConstantData& cdata, int n) {
    VYR_CUDA_LAUNCH(ee_to_rechit, grid, block, 0, stream, dst, src, cdata, n);
  }
  void launch_hef_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                            VexUncalibRecHitSoA src, const VexhefUncalibRecHitConstantData& cdata, int n) {
    VYR_CUDA_LAUNCH(hef_to_rechit, grid, block, 0, stream, dst, src, cdata, n);
  }
  void launch_heb_to_rechit(const dim3& grid, const dim3& block, cudaStream_t stream, VexRecHitSoA dst,
                            VexUncalibRecHitSoA src, const VexhebUncalibRecHitConstantData& cdata, int n) {
    VYR_CUDA_LAUNCH(heb_to_rechit, grid, block, 0, stream, dst, src, cdata, n);
  }

  uint8_t encodeSignalOverNoise(float s) { return encode_son(s); }

}  // namespace vexelgpu
