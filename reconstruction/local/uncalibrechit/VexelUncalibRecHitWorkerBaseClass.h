#ifndef RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITWORKERBASECLASS_H
#define RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITWORKERBASECLASS_H

// The worker of the uncalibrated-hit producer: turns one digi of a section into uncalibrated
// hits appended to that section's collection. Workers are created by name from
// "VexelUncalibRecHitWorkerFactory" with the producer's parameter set and consumes collector,
// through which they declare their own event-setup inputs; `set` is called once per event before
// the first digi.

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

class VexelUncalibRecHitWorkerBaseClass {
public:
  using DigiIterator = VexFrameCollection::const_iterator;

  VexelUncalibRecHitWorkerBaseClass(const edm::ParameterSet&, edm::ConsumesCollector) {}
  virtual ~VexelUncalibRecHitWorkerBaseClass() = default;

  virtual void set(const edm::EventSetup& es) = 0;
  // Each appends the hits made from one digi and tells whether it handled the digi.
  virtual bool runVexEE(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) = 0;
  virtual bool runVexHEsil(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) = 0;
  virtual bool runVexHEscint(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) = 0;
  virtual bool runVexProw(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) = 0;
};

using VexelUncalibRecHitWorkerFactory =
    edmplugin::PluginFactory<VexelUncalibRecHitWorkerBaseClass*(const edm::ParameterSet&, edm::ConsumesCollector)>;
EDM_DECLARE_PLUGIN_FACTORY(VexelUncalibRecHitWorkerFactory);

#endif
