#ifndef TRIGGER_BACKEND_INTERPRETATION_VEXELTRIGGERCLUSTERINTERPRETERBASE_H
#define TRIGGER_BACKEND_INTERPRETATION_VEXELTRIGGERCLUSTERINTERPRETERBASE_H

// Energy interpretation of 3D trigger clusters: a second estimate of each cluster's energy under
// a hypothesis on the particle, saved in the cluster. Plug-ins are created without arguments
// from "VexelTriggerClusterInterpreterFactory", configured once with `initialize`, refreshed
// with `eventSetup` at every event and then run on the whole 3D-cluster collection.

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "trigger/dataformats/BXVector.h"

namespace l1t {
  class VexelMulticluster;
}

class VexelTriggerClusterInterpreterBase {
public:
  VexelTriggerClusterInterpreterBase() = default;
  virtual ~VexelTriggerClusterInterpreterBase() = default;

  virtual void initialize(const edm::ParameterSet& conf) = 0;
  virtual void eventSetup(const edm::EventSetup& es) = 0;
  virtual void interpret(BXVector<l1t::VexelMulticluster>& multiclusters) const = 0;
};

using VexelTriggerClusterInterpreterFactory = edmplugin::PluginFactory<VexelTriggerClusterInterpreterBase*()>;
EDM_DECLARE_PLUGIN_FACTORY(VexelTriggerClusterInterpreterFactory);

#endif
