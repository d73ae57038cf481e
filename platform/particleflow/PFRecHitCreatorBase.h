#ifndef PLATFORM_PARTICLEFLOW_PFRECHITCREATORBASE_H
#define PLATFORM_PARTICLEFLOW_PFRECHITCREATORBASE_H

// A hit creator: turns one calorimeter hit collection of the event into particle-flow hits.
// Created by name (its parameter set's "name") from "PFRecHitCreatorFactory" with its parameter
// set and the module's consumes collector, in which it declares its inputs.
//
//   init          once per luminosity block: refresh event-setup data (geometry);
//   appendHits    per event: append the hits it makes to `hits` and the hits it sets aside
//                 (unusable input) to `cleaned`.

#include <memory>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFRecHit.h"

class PFRecHitCreatorBase {
public:
  PFRecHitCreatorBase(const edm::ParameterSet&, edm::ConsumesCollector&) {}
  virtual ~PFRecHitCreatorBase() = default;
  PFRecHitCreatorBase(const PFRecHitCreatorBase&) = delete;
  PFRecHitCreatorBase& operator=(const PFRecHitCreatorBase&) = delete;

  virtual void init(const edm::EventSetup&) {}
  virtual void appendHits(std::unique_ptr<reco::PFRecHitCollection>& hits,
                          std::unique_ptr<reco::PFRecHitCollection>& cleaned, const edm::Event& event,
                          const edm::EventSetup& setup) = 0;
};

using PFRecHitFactory =
    edmplugin::PluginFactory<PFRecHitCreatorBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;

EDM_DECLARE_PLUGIN_FACTORY(PFRecHitFactory);

#endif
