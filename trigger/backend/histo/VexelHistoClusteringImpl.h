#ifndef TRIGGER_BACKEND_HISTO_VEXELHISTOCLUSTERINGIMPL_H
#define TRIGGER_BACKEND_HISTO_VEXELHISTOCLUSTERINGIMPL_H

// 3D clusters of the histogram method: every 2D cluster joins the seeds of its endcap within
// the association radius, either the nearest one ("NearestNeighbour") or all of them with
// fractions proportional to the seed weights ("EnergySplit"). The radius is "dR_multicluster",
// or per layer with offset A[layer] + (2.3 - |eta|) B[layer] when the tables
// "dR_multicluster_byLayer_coefficientA/B" are given. Each 3D cluster above "minPt_multicluster"
// gets its shower shapes, its identification decision (hardware quality 1 or 0) and its saved
// hadronic-over-electromagnetic ratio. 2D clusters attached to no seed, then the 2D clusters of
// the 3D clusters dropped by the pt cut, go to the left-out output.
//
//   VexelHistoClusteringImpl clustering(conf);   // "histoMax_C3d_clustering_parameters"
//   clustering.eventSetup(es);                   // every event
//   clustering.checkLayerTables();               // tables against the detector's layer count
//   clustering.clusterizeHisto(clusters2D, seeds, geometry, clusters3D, leftOut);

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/backend/histo/VexelHistoSeedingImpl.h"
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBase.h"
#include "trigger/backend/showershape/VexelShowerShape.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelTriggerGeometryBase;

class VexelHistoClusteringImpl {
public:
  using Seed = VexelHistoSeedingImpl::Seed;

  explicit VexelHistoClusteringImpl(const edm::ParameterSet& conf);

  // Refreshes the own trigger tools and those of the shower-shape calculator.
  void eventSetup(const edm::EventSetup& es);
  // Throws "Configuration" when a non-empty per-layer table has no entry for the last layer
  // with offset of the detector (the trigger tools must be refreshed first).
  void checkLayerTables() const;

  void clusterizeHisto(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs, const std::vector<Seed>& seeds,
                       const VexelTriggerGeometryBase& triggerGeometry, BXVector<l1t::VexelMulticluster>& multiclusters,
                       BXVector<l1t::VexelCluster>& rejectedClusters);

  std::vector<l1t::VexelMulticluster> clusterSeedMulticluster(
      const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs, const std::vector<Seed>& seeds,
      std::vector<l1t::VexelCluster>& rejected_clusters);
  void finalizeClusters(std::vector<l1t::VexelMulticluster>& multiclusters_in,
                        std::vector<l1t::VexelCluster>& rejected_clusters_in,
                        BXVector<l1t::VexelMulticluster>& multiclusters_out,
                        BXVector<l1t::VexelCluster>& rejected_clusters_out,
                        const VexelTriggerGeometryBase& triggerGeometry);
  float dR(const l1t::VexelCluster& clu, const GlobalPoint& seed) const;

  VexelTriggerTools& triggerTools() { return triggerTools_; }
  VexelShowerShape& showerShape() { return shape_; }

private:
  enum ClusterAssociationStrategy { NearestNeighbour = 0, EnergySplit = 1 };

  double dr_;
  std::vector<double> dr_byLayer_coefficientA_;
  std::vector<double> dr_byLayer_coefficientB_;
  double ptC3dThreshold_;
  std::string cluster_association_input_;
  ClusterAssociationStrategy cluster_association_strategy_;
  VexelShowerShape shape_;
  VexelTriggerTools triggerTools_;
  std::unique_ptr<VexelTriggerClusterIdentificationBase> id_;
  // Per-event scratch, reused: the candidate seeds of one 2D cluster.
  std::vector<std::pair<int, double>> targetSeedsEnergy_;
};

#endif
