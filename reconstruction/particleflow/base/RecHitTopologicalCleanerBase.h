/*
 * Gives hit cleaning one interface, so that different rejection algorithms can be created through
 * the factory and applied to the same mask. The hits are reached through a const handle, and the
 * mask is the only output.
 */
#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_RECHITTOPOLOGICALCLEANERBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_RECHITTOPOLOGICALCLEANERBASE_H

// A hit cleaner: clears the mask entries of the hits it rejects (never sets one).

#include <string>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Handle.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFRecHit.h"

class RecHitTopologicalCleanerBase {
public:
  // Both arguments are ignored here, so a derived cleaner must read its own parameters and
  // register what it consumes.
  RecHitTopologicalCleanerBase(const edm::ParameterSet&, edm::ConsumesCollector&) {}
  virtual ~RecHitTopologicalCleanerBase() = default;
  RecHitTopologicalCleanerBase(const RecHitTopologicalCleanerBase&) = delete;
  RecHitTopologicalCleanerBase& operator=(const RecHitTopologicalCleanerBase&) = delete;

  // The mask is input and output at once: cleaners run in turn on one mask add up their
  // rejections.
  virtual void clean(const edm::Handle<reco::PFRecHitCollection>& hits, std::vector<bool>& mask) = 0;
  virtual void update(const edm::EventSetup&) {}

protected:
  std::string algoName_;  // left empty
};

using RecHitTopologicalCleanerFactory =
    edmplugin::PluginFactory<RecHitTopologicalCleanerBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;
EDM_DECLARE_PLUGIN_FACTORY(RecHitTopologicalCleanerFactory);

#endif
