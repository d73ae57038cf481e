#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITCONSTANTDATA_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITCONSTANTDATA_H

// Calibration constants of one section as plain records, copied into a kernel's launch
// parameters. Per-thickness arrays have three entries (sensor types 0-2), the weights one per
// layer index (0-50). The configured vectors are kept beside the record on the host.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class VexeeUncalibRecHitConstantData {
public:
  static constexpr std::size_t ee_fCPerMIP = 3, ee_cce = 3, ee_noise_fC = 3, ee_rcorr = 3, ee_weights = 51;
  double fCPerMIP_[ee_fCPerMIP];
  double cce_[ee_cce];
  double noise_fC_[ee_noise_fC];
  double rcorr_[ee_rcorr];
  double weights_[ee_weights];
  double keV2DIGI_;
  double uncalib2GeV_;
  float xmin_;
  float xmax_;
  float aterm_;
  float cterm_;
};

class VexhefUncalibRecHitConstantData {
public:
  static constexpr std::size_t hef_fCPerMIP = 3, hef_cce = 3, hef_noise_fC = 3, hef_rcorr = 3, hef_weights = 51;
  double fCPerMIP_[hef_fCPerMIP];
  double cce_[hef_cce];
  double noise_fC_[hef_noise_fC];
  double rcorr_[hef_rcorr];
  double weights_[hef_weights];
  double keV2DIGI_;
  double uncalib2GeV_;
  float xmin_;
  float xmax_;
  float aterm_;
  float cterm_;
  int32_t layerOffset_;
};

class VexhebUncalibRecHitConstantData {
public:
  double weights_[51];
  double keV2DIGI_;
  double uncalib2GeV_;
  double noise_MIP_;
  int32_t layerOffset_;
};

class VexConstantVectorData {
public:
  std::vector<double> fCPerMIP_;
  std::vector<double> cce_;
  std::vector<double> noise_fC_;
  std::vector<double> rcorr_;
  std::vector<double> weights_;
};

template <typename T>
class KernelConstantData {
public:
  KernelConstantData(T data, VexConstantVectorData vdata) : data_(data), vdata_(std::move(vdata)) {}
  T data_;
  VexConstantVectorData vdata_;
};

namespace vexelgpu {

  // Copies a configured vector into a fixed array, in index order, never past either end (the
  // producers refuse a vector of the wrong size before packing; this keeps packing safe anyway).
  template <std::size_t N>
  void packInto(double (&array)[N], const std::vector<double>& values) {
    std::copy_n(values.begin(), std::min(N, values.size()), array);
  }

  // The silicon sections' vectors into their record, field by field.
  template <typename T>
  void packSilicon(T& data, const VexConstantVectorData& v) {
    packInto(data.fCPerMIP_, v.fCPerMIP_);
    packInto(data.cce_, v.cce_);
    packInto(data.noise_fC_, v.noise_fC_);
    packInto(data.rcorr_, v.rcorr_);
    packInto(data.weights_, v.weights_);
  }

  // uncalib2GeV_: 10^-6 over the keV-to-digi factor, in double.
  inline double uncalib2GeV(double keV2DIGI) { return 1e-6 / keV2DIGI; }

}  // namespace vexelgpu

#endif
