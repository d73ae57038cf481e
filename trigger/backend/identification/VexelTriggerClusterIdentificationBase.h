#ifndef TRIGGER_BACKEND_IDENTIFICATION_VEXELTRIGGERCLUSTERIDENTIFICATIONBASE_H
#define TRIGGER_BACKEND_IDENTIFICATION_VEXELTRIGGERCLUSTERIDENTIFICATIONBASE_H

// Identification of 3D trigger clusters: a score per cluster (`value`) and a pass/fail answer
// (`decision`). Plug-ins are created without arguments from
// "VexelTriggerClusterIdentificationFactory" and configured once with `initialize`; after that
// they are only read, through const calls.
//
//   auto id = VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
//   id->initialize(conf.getParameter<edm::ParameterSet>("EGIdentification"));
//   cluster.setHwQual(id->decision(cluster));

#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

namespace l1t {
  class VexelMulticluster;
}

class VexelTriggerClusterIdentificationBase {
public:
  VexelTriggerClusterIdentificationBase() = default;
  virtual ~VexelTriggerClusterIdentificationBase() = default;

  virtual void initialize(const edm::ParameterSet& conf) = 0;
  virtual float value(const l1t::VexelMulticluster& cluster) const = 0;
  virtual bool decision(const l1t::VexelMulticluster& cluster) const = 0;
};

using VexelTriggerClusterIdentificationFactory = edmplugin::PluginFactory<VexelTriggerClusterIdentificationBase*()>;
EDM_DECLARE_PLUGIN_FACTORY(VexelTriggerClusterIdentificationFactory);

#endif
