#ifndef PLATFORM_PARTICLEFLOW_PFRECHITNAVIGATORBASE_H
#define PLATFORM_PARTICLEFLOW_PFRECHITNAVIGATORBASE_H

// A navigator: fills the neighbour list of every hit of a sorted hit collection. Created by name
// (its parameter set's "name") from "PFRecHitNavigationFactory".
//
//   refreshSetup    once per luminosity block: refresh event-setup data (geometry);
//   linkNeighbours  per hit, in collection order: set the hit's neighbour list to indices of
//                   other hits of `hits`, its 4-neighbours first, then its corner cells.

#include <memory>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFRecHit.h"

class PFRecHitNavigatorBase {
public:
  PFRecHitNavigatorBase() = default;
  PFRecHitNavigatorBase(const edm::ParameterSet&, edm::ConsumesCollector&) {}
  virtual ~PFRecHitNavigatorBase() = default;
  PFRecHitNavigatorBase(const PFRecHitNavigatorBase&) = delete;
  PFRecHitNavigatorBase& operator=(const PFRecHitNavigatorBase&) = delete;

  virtual void refreshSetup(const edm::EventSetup&) {}
  virtual void linkNeighbours(reco::PFRecHit& hit, std::unique_ptr<reco::PFRecHitCollection>& hits,
                              edm::RefProd<reco::PFRecHitCollection>& refProd) = 0;
};

using PFRecHitNavigationFactory =
    edmplugin::PluginFactory<PFRecHitNavigatorBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;

EDM_DECLARE_PLUGIN_FACTORY(PFRecHitNavigationFactory);

#endif
