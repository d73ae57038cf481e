// "HEBRecHitGPU": the back hadronic (scintillator) uncalibrated hits calibrated by heb_to_rechit
// on the event's GPU stream, put as a device product.

#include "reconstruction/local/gpurechit/VexelRecHitGPUBase.h"

// Reads its few parameters directly instead of through readSilicon; the weights are the only
// vector to check and pack.
class HEBRecHitGPU : public vexelgpu::VexelRecHitGPUBase<VexhebUncalibRecHitConstantData> {
public:
  explicit HEBRecHitGPU(const edm::ParameterSet& ps)
      : VexelRecHitGPUBase(ps, "VexHEBUncalibRecHitsTok", "HEBRecHitGPU") {
    // The braces zero the fields that the constructor does not set.
    VexhebUncalibRecHitConstantData data{};
    VexConstantVectorData vdata;
    data.keV2DIGI_ = ps.getParameter<double>("VexHEB_keV2DIGI");
    data.noise_MIP_ = ps.getParameter<edm::ParameterSet>("VexHEB_noise_MIP").getParameter<double>("noise_MIP");
    vdata.weights_ = ps.getParameter<std::vector<double>>("weights");
    data.layerOffset_ = 28;
    // Derived from keV2DIGI_, which must therefore be read first.
    data.uncalib2GeV_ = vexelgpu::uncalib2GeV(data.keV2DIGI_);
    // The size is checked before convert_constant_data_ packs the vector into the fixed array
    // weights_.
    assert_sizes_constants_(vdata);
    setConstants(data, vdata);
    convert_constant_data_(&constants());
  }

private:
  static void assert_sizes_constants_(const VexConstantVectorData& vd) {
    // Takes the element count from the member's declared type, so the check and its message follow
    // if the array's length changes.
    constexpr std::size_t kWeights = sizeof(VexhebUncalibRecHitConstantData::weights_) / sizeof(double);
    if (vd.weights_.size() != kWeights)
      vexelgpu::refuseWrongSize("The 'weights' array must be of size " + std::to_string(kWeights) +
                                " to hold the configuration data.");
  }
  static void convert_constant_data_(KernelConstantData<VexhebUncalibRecHitConstantData>* kcdata) {
    vexelgpu::packInto(kcdata->data_.weights_, kcdata->vdata_.weights_);
  }
};

EDM_REGISTER_MODULE(HEBRecHitGPU);
