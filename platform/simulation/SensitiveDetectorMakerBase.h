#ifndef PLATFORM_SIMULATION_SENSITIVEDETECTORMAKERBASE_H
#define PLATFORM_SIMULATION_SENSITIVEDETECTORMAKERBASE_H

// Sensitive-detector makers, registered by the name that a geometry gives its sensitive volumes.
// The simulation module creates each maker from its own parameter set and consumes collector,
// calls beginRun at each run start, and asks it to `make` one detector per read-out name of the
// geometry's catalog. The maker connects the detector's observers to the thread's registry.
//
//   SIM_REGISTER_SENSITIVE_DETECTOR(VexelTB16SensitiveDetector01Builder, "VexelTB1601SensitiveDetector");

#include <memory>
#include <string>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/simulation/SensitiveCaloDetector.h"
#include "platform/simulation/SensitiveDetectorCatalog.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimTrackManager.h"

class SensitiveDetectorMakerBase {
public:
  SensitiveDetectorMakerBase() = default;
  virtual ~SensitiveDetectorMakerBase() = default;
  SensitiveDetectorMakerBase(const SensitiveDetectorMakerBase&) = delete;
  SensitiveDetectorMakerBase& operator=(const SensitiveDetectorMakerBase&) = delete;

  virtual void beginRun(const edm::EventSetup&) {}
  virtual std::unique_ptr<SensitiveCaloDetector> make(const std::string& name, const SensitiveDetectorCatalog& clg,
                                                      const edm::ParameterSet& p, const SimTrackManager* man,
                                                      SimActivityRegistry& reg) const = 0;
};

using SensitiveDetectorPluginFactory =
    edmplugin::PluginFactory<SensitiveDetectorMakerBase*(const edm::ParameterSet&, edm::ConsumesCollector)>;
EDM_DECLARE_PLUGIN_FACTORY(SensitiveDetectorPluginFactory);

#define SIM_REGISTER_SENSITIVE_DETECTOR(TYPE, NAME) EDM_REGISTER_PLUGIN(SensitiveDetectorPluginFactory, TYPE, NAME)

#endif
