#ifndef RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITWORKERBASECLASS_H
#define RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITWORKERBASECLASS_H

// The worker of the calibrated-hit producer: turns one uncalibrated hit into a calibrated hit
// appended to the section's collection. Workers are created by name from
// "VexelRecHitWorkerFactory" with the producer's parameter set and consumes collector; `set` is
// called once per event before the first hit.

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

class VexelRecHitWorkerBaseClass {
public:
  VexelRecHitWorkerBaseClass(const edm::ParameterSet&, edm::ConsumesCollector) {}
  virtual ~VexelRecHitWorkerBaseClass() = default;

  virtual void set(const edm::EventSetup& es) = 0;
  // Appends the calibrated hit (if any) of one uncalibrated hit; true when the hit was handled.
  virtual bool run(const edm::Event& evt, const VexUncalibratedRecHit& uncalibRH, VexRecHitCollection& result) = 0;
};

using VexelRecHitWorkerFactory =
    edmplugin::PluginFactory<VexelRecHitWorkerBaseClass*(const edm::ParameterSet&, edm::ConsumesCollector)>;
EDM_DECLARE_PLUGIN_FACTORY(VexelRecHitWorkerFactory);

#endif
