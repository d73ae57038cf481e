#ifndef TRIGGER_BACKEND_LAYER1_VEXELBACKENDLAYER1PROCESSOR2DCLUSTERING_H
#define TRIGGER_BACKEND_LAYER1_VEXELBACKENDLAYER1PROCESSOR2DCLUSTERING_H

// First stage of the trigger back end: the trigger cells that leave the concentrator become the
// 2D clusters of every layer, with the variant named by "clusterType" in "C2d_parameters":
// "dRC2d", "NNC2d", "dRNNC2d" (VexelClusteringImpl) or "dummyC2d" (VexelClusteringDummyImpl).
//
// Every run fetches the trigger geometry itself and refreshes the clustering's tools; the cells
// reach the clustering sorted by decreasing MIP transverse energy. The output must start empty
// (the nearest-neighbour variant appends).

#include <memory>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "trigger/backend/clustering/VexelClusteringDummyImpl.h"
#include "trigger/backend/clustering/VexelClusteringImpl.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelBackendLayer1Processor2DClustering : public VexelBackendLayer1ProcessorBase {
public:
  explicit VexelBackendLayer1Processor2DClustering(const edm::ParameterSet& conf);

  void run(const edm::Handle<BXVector<l1t::VexelTriggerCell>>& collHandle, BXVector<l1t::VexelCluster>& collCluster2D,
           const edm::EventSetup& es) override;

private:
  enum ClusterType { dRC2d = 0, NNC2d = 1, dRNNC2d = 2, dummyC2d = 3 };

  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  std::unique_ptr<VexelClusteringImpl> clustering_;
  std::unique_ptr<VexelClusteringDummyImpl> clusteringDummy_;
  ClusterType clusteringAlgorithmType_;
  // Reused from event to event.
  std::vector<edm::Ptr<l1t::VexelTriggerCell>> triggerCellsPtrs_;
};

#endif
