// Maker of the silicon test-beam sensitive detector, registered as "VexelTB1601SensitiveDetector".

#include <memory>

#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "testbeam/sd01/VexelTB16SD01.h"

// Builds a new VexelTB16SD01 on each make() call from the arguments passed in, connects it to the
// activity registry and hands its ownership to the caller.
class VexelTB16SensitiveDetector01Builder : public SensitiveDetectorMakerBase {
public:
  VexelTB16SensitiveDetector01Builder(const edm::ParameterSet&, edm::ConsumesCollector) {}

  std::unique_ptr<SensitiveCaloDetector> make(const std::string& name, const SensitiveDetectorCatalog& clg,
                                              const edm::ParameterSet& p, const SimTrackManager* man,
                                              SimActivityRegistry& reg) const override {
    auto sd = std::make_unique<VexelTB16SD01>(name, clg, p, man);
    // Done before the return, while the concrete type is at hand; the caller gets only the
    // base-class pointer.
    sd->connectObservers(reg);
    return sd;
  }
};

SIM_REGISTER_SENSITIVE_DETECTOR(VexelTB16SensitiveDetector01Builder, "VexelTB1601SensitiveDetector");
