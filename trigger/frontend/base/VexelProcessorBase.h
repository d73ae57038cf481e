#ifndef TRIGGER_FRONTEND_BASE_VEXELPROCESSORBASE_H
#define TRIGGER_FRONTEND_BASE_VEXELPROCESSORBASE_H

// Base of every processing step of the trigger primitive chain, and the six factories that
// create them by name.
//
// A processor is owned by the framework producer that runs it (one per stream). The producer
// creates it from its "ProcessorParameters" set by the "ProcessorName" in it, hands it the
// trigger geometry at each run start, and calls `run` once per event with the input and an empty
// output collection, which it then puts under the processor's name.

#include <string>
#include <tuple>
#include <utility>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Handle.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "trigger/dataformats/BXVector.h"

class VexelTriggerGeometryBase;

namespace l1t {
  class VexelTriggerCell;
  class VexelTriggerSums;
  class VexelConcentratorData;
  class VexelCluster;  // classes deriving from the cluster template
  class VexelMulticluster;
  class VexelTowerMap;
  class VexelTower;
}  // namespace l1t

template <typename Input, typename Output>
class VexelProcessorBaseT {
public:
  explicit VexelProcessorBaseT(const edm::ParameterSet& conf)
      : geometry_(nullptr), name_(conf.getParameter<std::string>("ProcessorName")) {}
  virtual ~VexelProcessorBaseT() = default;

  // Refreshes per-event event-setup data; most processors need nothing here.
  virtual void eventSetup(const edm::EventSetup&) {}
  // Processes one event's input and appends the results to the output.
  virtual void run(const Input& input, Output& output, const edm::EventSetup& es) = 0;

  const std::string& processorName() const { return name_; }
  void setTriggerGeometry(const VexelTriggerGeometryBase* geometry) { geometry_ = geometry; }
  const VexelTriggerGeometryBase* triggerGeometry() const { return geometry_; }

private:
  const VexelTriggerGeometryBase* geometry_;
  const std::string name_;
};

// Front end: digis to trigger cells.
using VexelVFEProcessorBase = VexelProcessorBaseT<VexFrameCollection, BXVector<l1t::VexelTriggerCell>>;
// Concentrator: trigger cells to selected cells, module sums and autoencoder words.
using VexelConcentratorProcessorBase = VexelProcessorBaseT<
    edm::Handle<BXVector<l1t::VexelTriggerCell>>,
    std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>, BXVector<l1t::VexelConcentratorData>>>;
// Back end layer 1: trigger cells to 2D clusters.
using VexelBackendLayer1ProcessorBase =
    VexelProcessorBaseT<edm::Handle<BXVector<l1t::VexelTriggerCell>>, BXVector<l1t::VexelCluster>>;
// Back end layer 2: 2D clusters to 3D clusters and the 2D clusters left out.
using VexelBackendLayer2ProcessorBase = VexelProcessorBaseT<
    edm::Handle<BXVector<l1t::VexelCluster>>, std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>>>;
// Tower maps from module sums.
using VexelTowerMapProcessorBase =
    VexelProcessorBaseT<edm::Handle<BXVector<l1t::VexelTriggerSums>>, BXVector<l1t::VexelTowerMap>>;
// Towers from tower maps and 2D clusters.
using VexelTowerProcessorBase =
    VexelProcessorBaseT<std::pair<edm::Handle<BXVector<l1t::VexelTowerMap>>, edm::Handle<BXVector<l1t::VexelCluster>>>,
                        BXVector<l1t::VexelTower>>;

using VexelVFEProcessorBaseFactory = edmplugin::PluginFactory<VexelVFEProcessorBase*(const edm::ParameterSet&)>;
using VexelConcentratorFactory = edmplugin::PluginFactory<VexelConcentratorProcessorBase*(const edm::ParameterSet&)>;
using VexelBackendLayer1Factory = edmplugin::PluginFactory<VexelBackendLayer1ProcessorBase*(const edm::ParameterSet&)>;
using VexelBackendLayer2Factory = edmplugin::PluginFactory<VexelBackendLayer2ProcessorBase*(const edm::ParameterSet&)>;
using VexelTowerMapFactory = edmplugin::PluginFactory<VexelTowerMapProcessorBase*(const edm::ParameterSet&)>;
using VexelTowerFactory = edmplugin::PluginFactory<VexelTowerProcessorBase*(const edm::ParameterSet&)>;

EDM_DECLARE_PLUGIN_FACTORY(VexelVFEProcessorBaseFactory);
EDM_DECLARE_PLUGIN_FACTORY(VexelConcentratorFactory);
EDM_DECLARE_PLUGIN_FACTORY(VexelBackendLayer1Factory);
EDM_DECLARE_PLUGIN_FACTORY(VexelBackendLayer2Factory);
EDM_DECLARE_PLUGIN_FACTORY(VexelTowerMapFactory);
EDM_DECLARE_PLUGIN_FACTORY(VexelTowerFactory);

#endif
