// Puts the trigger geometry into CaloGeometryRecord. The geometry is created by the name
// "TriggerGeometryName" from "VexelTriggerGeometryFactory", with the "TriggerGeometry" block as
// its parameter set, and initialised with the section geometries of IdealGeometryRecord:
// "VexelEESensitive", "VexelHESiliconSensitive", "VexelHEScintillatorSensitive", and
// "VexelProwSensitive" when the event setup has it.
//
//   "triggerGeometry": { "@type": "VexelTriggerGeometryESProducer",
//                        "TriggerGeometry": { "TriggerGeometryName": "VexelTriggerGeometryV9Imp2", ... } }

#include <memory>
#include <string>

#include "platform/framework/ESProducer.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelTriggerGeometryESProducer : public edm::ESProducer {
public:
  explicit VexelTriggerGeometryESProducer(const edm::ParameterSet& p)
      : config_(p.getParameter<edm::ParameterSet>("TriggerGeometry")),
        name_(config_.getParameter<std::string>("TriggerGeometryName")),
        prowToken_(edm::ESInputTag("", kProwLabel)) {
    setWhatProduced(this, &VexelTriggerGeometryESProducer::produce);
  }

  std::unique_ptr<VexelTriggerGeometryBase> produce(const CaloGeometryRecord& record) {
    const auto ideal = record.getRecord<IdealGeometryRecord>();
    edm::ESHandle<VexelGeometry> ee, hsi, hsc;
    ideal.get(kEELabel, ee);
    ideal.get(kHSiLabel, hsi);
    ideal.get(kHScLabel, hsc);
    const edm::ESHandle<VexelGeometry> prow = ideal.getHandle(prowToken_);

    auto geometry = VexelTriggerGeometryFactory::get()->create(name_, config_);
    if (prow.isValid())
      geometry->initialize(ee.product(), hsi.product(), hsc.product(), prow.product());
    else
      geometry->initialize(ee.product(), hsi.product(), hsc.product());
    return geometry;
  }

private:
  static constexpr const char* kEELabel = "VexelEESensitive";
  static constexpr const char* kHSiLabel = "VexelHESiliconSensitive";
  static constexpr const char* kHScLabel = "VexelHEScintillatorSensitive";
  static constexpr const char* kProwLabel = "VexelProwSensitive";

  edm::ParameterSet config_;
  std::string name_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> prowToken_;
};

EDM_REGISTER_ES_PRODUCER(VexelTriggerGeometryESProducer);
