// "EERecHitGPU": the EE uncalibrated hits calibrated by ee_to_rechit on the event's GPU stream,
// put as a device product.

#include "reconstruction/local/gpurechit/VexelRecHitGPUBase.h"

// The constructor's order matters: read the configuration, check the vector sizes, store both
// parts in the base, then pack the stored copy.
class EERecHitGPU : public vexelgpu::VexelRecHitGPUBase<VexeeUncalibRecHitConstantData> {
public:
  explicit EERecHitGPU(const edm::ParameterSet& ps) : VexelRecHitGPUBase(ps, "VexEEUncalibRecHitsTok", "EERecHitGPU") {
    VexeeUncalibRecHitConstantData data{};
    VexConstantVectorData vdata;
    vexelgpu::readSilicon(ps, "VexEE", data, vdata);
    assert_sizes_constants_(vdata);
    setConstants(data, vdata);
    // Works on the stored constants, not on the local data, so it must follow setConstants.
    convert_constant_data_(&constants());
  }

private:
  static void assert_sizes_constants_(const VexConstantVectorData& vd) {
    // Only the fCPerMIP length is handed to checkSizes, so its equality with the rcorr length is
    // settled at compile time.
    static_assert(VexeeUncalibRecHitConstantData::ee_fCPerMIP == VexeeUncalibRecHitConstantData::ee_rcorr);
    vexelgpu::checkSizes(vd, VexeeUncalibRecHitConstantData::ee_fCPerMIP, VexeeUncalibRecHitConstantData::ee_weights);
  }
  static void convert_constant_data_(KernelConstantData<VexeeUncalibRecHitConstantData>* kcdata) {
    vexelgpu::packSilicon(kcdata->data_, kcdata->vdata_);
  }
};

EDM_REGISTER_MODULE(EERecHitGPU);
