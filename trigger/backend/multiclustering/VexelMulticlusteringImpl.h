#ifndef TRIGGER_BACKEND_MULTICLUSTERING_VEXELMULTICLUSTERINGIMPL_H
#define TRIGGER_BACKEND_MULTICLUSTERING_VEXELMULTICLUSTERINGIMPL_H

// 3D clusters by distance ("dRC3d") and by DBSCAN ("DBSCANC3d") on the projected centres
// (x/|z|, y/|z|) of the 2D clusters.
//   distance: each 2D cluster joins the nearest 3D cluster of its endcap closer than
//             "dR_multicluster" (the first one created on a tie), or opens a new one;
//   DBSCAN:   2D clusters with at least "minN_dbscan_multicluster" neighbours closer than
//             "dist_dbscan_multicluster" are cores; a 3D cluster is a core with everything
//             reachable through cores. Neighbours are searched in a list ranked by
//             side x |projected centre|, so each search only looks inside a key window.
// Neither method ever joins 2D clusters of opposite endcaps. 3D clusters whose summed pt is not
// above "minPt_multicluster" are dropped; the others get their shower shapes, identification
// decision (hardware quality 1 or 0) and saved hadronic-over-electromagnetic ratio.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBase.h"
#include "trigger/backend/showershape/VexelShowerShape.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelTriggerGeometryBase;

class VexelMulticlusteringImpl {
public:
  // (index into the 2D-cluster list, key).
  using RankedEntry = std::pair<unsigned, double>;

  explicit VexelMulticlusteringImpl(const edm::ParameterSet& conf);

  // Refreshes the own trigger tools, then the shower-shape calculator's.
  void eventSetup(const edm::EventSetup& es);

  void clusterizeDR(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtr,
                    BXVector<l1t::VexelMulticluster>& multiclusters, const VexelTriggerGeometryBase& triggerGeometry);
  void clusterizeDBSCAN(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtr,
                        BXVector<l1t::VexelMulticluster>& multiclusters,
                        const VexelTriggerGeometryBase& triggerGeometry);

  bool isPertinent(const l1t::VexelCluster& clu, const l1t::VexelMulticluster& mclu, double dR) const;
  void findNeighbor(const std::vector<RankedEntry>& rankedList, unsigned searchInd,
                    const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtr,
                    std::vector<unsigned>& neighbors) const;
  void finalizeClusters(std::vector<l1t::VexelMulticluster>& multiclusters_in,
                        BXVector<l1t::VexelMulticluster>& multiclusters_out,
                        const VexelTriggerGeometryBase& triggerGeometry);

  VexelTriggerTools& triggerTools() { return triggerTools_; }
  VexelShowerShape& showerShape() { return shape_; }

private:
  double dr_;
  double ptC3dThreshold_;
  std::string multiclusterAlgoType_;
  double distDbscan_;
  unsigned minNDbscan_;
  VexelShowerShape shape_;
  VexelTriggerTools triggerTools_;
  std::unique_ptr<VexelTriggerClusterIdentificationBase> id_;
};

#endif
