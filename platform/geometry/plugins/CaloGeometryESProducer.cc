// Puts the calorimeter geometry into CaloGeometryRecord, over the section geometries that the
// section producers put into IdealGeometryRecord.
//
//   "caloGeometry": { "@type": "CaloGeometryESProducer",
//                     "sections": ["VexelEESensitive", "VexelHESiliconSensitive",
//                                  "VexelHEScintillatorSensitive", "VexelProwSensitive"] }
//
// "sections" is optional (default: those four labels). A listed section without its producer is
// the event setup's missing-product error.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ESProducer.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"

class CaloGeometryESProducer : public edm::ESProducer {
public:
  explicit CaloGeometryESProducer(const edm::ParameterSet& p)
      : sections_(p.getUntrackedParameter<std::vector<std::string>>(
            "sections",
            std::vector<std::string>{VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                     VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel})) {
    setWhatProduced(this, &CaloGeometryESProducer::produce);
  }

  std::unique_ptr<CaloGeometry> produce(const CaloGeometryRecord& record) {
    auto ideal = record.getRecord<IdealGeometryRecord>();
    std::vector<const VexelGeometry*> geometries;
    for (const auto& label : sections_) {
      edm::ESHandle<VexelGeometry> h;
      ideal.get(label, h);
      geometries.push_back(h.product());
    }
    auto calo = std::make_unique<CaloGeometry>();
    VexelDetectorGeometry::fillCaloGeometry(*calo, geometries);
    return calo;
  }

private:
  std::vector<std::string> sections_;
};

EDM_REGISTER_ES_PRODUCER(CaloGeometryESProducer);
