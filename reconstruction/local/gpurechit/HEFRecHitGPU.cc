// "HEFRecHitGPU": the front hadronic silicon uncalibrated hits calibrated by hef_to_rechit on the
// event's GPU stream, put as a device product.

#include "reconstruction/local/gpurechit/VexelRecHitGPUBase.h"

// Follows the same sequence as the EE producer with the front hadronic parameters, and also sets a
// layer offset.
class HEFRecHitGPU : public vexelgpu::VexelRecHitGPUBase<VexhefUncalibRecHitConstantData> {
public:
  explicit HEFRecHitGPU(const edm::ParameterSet& ps)
      : VexelRecHitGPUBase(ps, "VexHEFUncalibRecHitsTok", "HEFRecHitGPU") {
    VexhefUncalibRecHitConstantData data{};
    VexConstantVectorData vdata;
    vexelgpu::readSilicon(ps, "VexHEF", data, vdata);
    // Set after readSilicon, so nothing that call writes to data can replace it, and before
    // setConstants, which is given the finished data.
    data.layerOffset_ = 28;
    assert_sizes_constants_(vdata);
    setConstants(data, vdata);
    // Packs the vectors already held by the base into their fixed arrays, hence after both the
    // size check and setConstants.
    convert_constant_data_(&constants());
  }

private:
  static void assert_sizes_constants_(const VexConstantVectorData& vd) {
    static_assert(VexhefUncalibRecHitConstantData::hef_fCPerMIP == VexhefUncalibRecHitConstantData::hef_rcorr);
    vexelgpu::checkSizes(vd, VexhefUncalibRecHitConstantData::hef_fCPerMIP,
                         VexhefUncalibRecHitConstantData::hef_weights);
  }
  static void convert_constant_data_(KernelConstantData<VexhefUncalibRecHitConstantData>* kcdata) {
    vexelgpu::packSilicon(kcdata->data_, kcdata->vdata_);
  }
};

EDM_REGISTER_MODULE(HEFRecHitGPU);
