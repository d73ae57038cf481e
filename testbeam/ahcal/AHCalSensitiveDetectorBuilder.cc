// Maker of the tile calorimeter sensitive detector, registered as "AHcalSensitiveDetector".

#include <memory>

#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "testbeam/ahcal/AHCalSD.h"

// Holds no state: the parameters a detector needs arrive with each call of make, so the
// constructor ignores its arguments.
class AHCalSensitiveDetectorBuilder : public SensitiveDetectorMakerBase {
public:
  AHCalSensitiveDetectorBuilder(const edm::ParameterSet&, edm::ConsumesCollector) {}

  std::unique_ptr<SensitiveCaloDetector> make(const std::string& name, const SensitiveDetectorCatalog& clg,
                                              const edm::ParameterSet& p, const SimTrackManager* man,
                                              SimActivityRegistry& reg) const override {
    auto sd = std::make_unique<AHCalSD>(name, clg, p, man);
    // Done while sd still has its concrete type; the return converts it to the base-class pointer
    // and passes ownership to the caller.
    sd->connectObservers(reg);
    return sd;
  }
};

SIM_REGISTER_SENSITIVE_DETECTOR(AHCalSensitiveDetectorBuilder, "AHcalSensitiveDetector");
