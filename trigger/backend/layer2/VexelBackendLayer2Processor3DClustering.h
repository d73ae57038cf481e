#ifndef TRIGGER_BACKEND_LAYER2_VEXELBACKENDLAYER2PROCESSOR3DCLUSTERING_H
#define TRIGGER_BACKEND_LAYER2_VEXELBACKENDLAYER2PROCESSOR3DCLUSTERING_H

// Second stage of the trigger back end: the 2D clusters of an event become 3D clusters with the
// method named by "type_multicluster" in "C3d_parameters": "dRC3d" or "DBSCANC3d"
// (VexelMulticlusteringImpl, configured by "C3d_parameters" itself) or "Histo" (seeds from
// VexelHistoSeedingImpl with "histoMax_C3d_seeding_parameters", clusters from
// VexelHistoClusteringImpl with "histoMax_C3d_clustering_parameters"). Then every entry of
// "energy_interpretations" (a "type" registered in "VexelTriggerClusterInterpreterFactory" and
// its parameters) interprets the 3D clusters, in configuration order.
//
// Output: the 3D clusters and, for "Histo" only, the 2D clusters left out of every 3D cluster,
// both at crossing 0. Every run fetches the trigger geometry itself and refreshes the tools of
// the objects it owns.

#include <memory>
#include <utility>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "trigger/backend/histo/VexelHistoClusteringImpl.h"
#include "trigger/backend/histo/VexelHistoSeedingImpl.h"
#include "trigger/backend/interpretation/VexelTriggerClusterInterpreterBase.h"
#include "trigger/backend/multiclustering/VexelMulticlusteringImpl.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelBackendLayer2Processor3DClustering : public VexelBackendLayer2ProcessorBase {
public:
  explicit VexelBackendLayer2Processor3DClustering(const edm::ParameterSet& conf);

  void run(const edm::Handle<BXVector<l1t::VexelCluster>>& collHandle,
           std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>>& be_output,
           const edm::EventSetup& es) override;

private:
  enum MulticlusterType { dRC3d = 0, DBSCANC3d = 1, HistoC3d = 2 };

  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  std::unique_ptr<VexelMulticlusteringImpl> multiclustering_;
  std::unique_ptr<VexelHistoSeedingImpl> multiclusteringHistoSeeding_;
  std::unique_ptr<VexelHistoClusteringImpl> multiclusteringHistoClustering_;
  MulticlusterType multiclusteringAlgoType_;
  std::vector<std::unique_ptr<VexelTriggerClusterInterpreterBase>> energy_interpreters_;
  // Reused from event to event.
  std::vector<edm::Ptr<l1t::VexelCluster>> clustersPtrs_;
  std::vector<VexelHistoSeedingImpl::Seed> seeds_;
};

#endif
