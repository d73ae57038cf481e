#ifndef PLATFORM_LAYERCLUSTERING_VEXELCLUSTERINGALGOBASE_H
#define PLATFORM_LAYERCLUSTERING_VEXELCLUSTERINGALGOBASE_H

// The layer-clustering algorithm interface. Per event the layer-cluster producer calls
// getEventSetup (which ends with the algorithm's own getEventSetupPerAlgorithm), populate once per
// hit collection, makeClusters, getClusters (and, at will, getDensity), then reset.
//
// Algorithms are created by name from "VexelLayerClusterAlgoFactory" with the producer's nested
// parameter set and consumes collector; "PluginDescriptorVexelLayerClusterAlgoFactory" gives the
// parameter description of each under the same name.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginDescription.h"
#include "platform/framework/PluginFactory.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"

class VexelClusteringAlgoBase {
public:
  using Density = std::map<DetId, float>;

  VexelClusteringAlgoBase(uint32_t verbosity, reco::CaloCluster::AlgoId algo, edm::ConsumesCollector iC)
      : verbosity_(verbosity), algoId_(algo), caloGeomToken_(iC.esConsumes<CaloGeometry, CaloGeometryRecord>()) {}
  virtual ~VexelClusteringAlgoBase() = default;
  VexelClusteringAlgoBase(const VexelClusteringAlgoBase&) = delete;
  VexelClusteringAlgoBase& operator=(const VexelClusteringAlgoBase&) = delete;

  virtual void populate(const VexRecHitCollection& hits) = 0;
  virtual void makeClusters() = 0;
  // The clusters as records; `sharing` splits each cluster among its local energy maxima.
  virtual std::vector<reco::CaloCluster> getClusters(bool sharing) = 0;
  virtual void reset() = 0;
  virtual Density getDensity() = 0;
  virtual void getEventSetupPerAlgorithm(const edm::EventSetup&) {}

  // The event's geometry and layer numbers, then the algorithm's own set-up.
  void getEventSetup(const edm::EventSetup& es) {
    rhtools_.setGeometry(es.getData(caloGeomToken_));
    maxlayer_ = rhtools_.lastLayer(isProw_);
    lastLayerEE_ = rhtools_.lastLayerEE(isProw_);
    // Prow has no back section: every layer after the electromagnetic ones is front hadronic.
    firstLayerBH_ = isProw_ ? maxlayer_ + 1 : rhtools_.firstLayerBH();
    getEventSetupPerAlgorithm(es);
  }

  // Clusters of the Prow detector instead of the Vexel endcap (layers in Prow numbering).
  void setProw(bool prow) { isProw_ = prow; }
  void setAlgoId(reco::CaloCluster::AlgoId algo) { algoId_ = algo; }
  reco::CaloCluster::AlgoId algoId() const { return algoId_; }
  uint32_t maxlayer() const { return maxlayer_; }
  uint32_t lastLayerEE() const { return lastLayerEE_; }
  uint32_t firstLayerBH() const { return firstLayerBH_; }

  // Layer numbers set directly, for use without an event setup (tests, tools).
  void setLayers(uint32_t maxlayer, uint32_t lastLayerEE, uint32_t firstLayerBH) {
    maxlayer_ = maxlayer;
    lastLayerEE_ = lastLayerEE;
    firstLayerBH_ = firstLayerBH;
  }

protected:
  uint32_t maxlayer_ = 0;
  uint32_t lastLayerEE_ = 0;
  uint32_t firstLayerBH_ = 0;
  uint32_t verbosity_;
  vexel::RecHitTools rhtools_;
  reco::CaloCluster::AlgoId algoId_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> caloGeomToken_;
  bool isProw_ = false;
};

using VexelLayerClusterAlgoFactory =
    edmplugin::PluginFactory<VexelClusteringAlgoBase*(const edm::ParameterSet&, edm::ConsumesCollector)>;
EDM_DECLARE_PLUGIN_FACTORY(VexelLayerClusterAlgoFactory);

using VexelLayerClusterAlgoDescriptionFactory =
    edmplugin::PluginFactory<edm::PluginDescriptionAdaptorBase<VexelClusteringAlgoBase>*()>;
EDM_DECLARE_PLUGIN_FACTORY(VexelLayerClusterAlgoDescriptionFactory);

#endif
