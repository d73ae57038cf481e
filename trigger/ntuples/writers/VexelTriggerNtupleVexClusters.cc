// 2D-cluster ntuple: one row per 2D cluster of bunch crossing 0: kinematics, layer, sub-detector,
// the ids of its trigger cells and the id and pt of the 3D cluster holding it (the first 3D
// cluster in collection order that lists it; 0 when none does). With
// "FilterClustersInMulticlusters" only clusters inside a 3D cluster are written. Branches
// prefix + "_" + field, default prefix "cl".

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

// Flattens the 2D clusters of crossing 0 into parallel buffers, in which index i means the same
// cluster and whose common length is n_. initialize() has to come first, as it sets the input
// tokens and books the buffers as branches. For an event, fill() refreshes the trigger tools, maps
// 2D-cluster ids to the 3D clusters holding them, empties the buffers and has append() add one row
// per cluster kept. The map holds plain pointers into the event's 3D clusters, so its content is
// good only within the fill() that built it.
class VexelTriggerNtupleVexClusters : public VexelTriggerNtupleBase {
public:
  using Clusters = BXVector<l1t::VexelCluster>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;

  // Only the filter flag is read here; the input tags and the branch prefix are read in
  // initialize().
  explicit VexelTriggerNtupleVexClusters(const edm::ParameterSet& conf)
      : filterClustersInMulticlusters_(conf.getParameter<bool>("FilterClustersInMulticlusters")) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "cl"); }

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override {
    clustersToken_ = collector.consumes<Clusters>(conf.getParameter<edm::InputTag>("Clusters"));
    multiclustersToken_ = collector.consumes<Multiclusters>(conf.getParameter<edm::InputTag>("Multiclusters"));
    const auto p = branchPrefix(conf);
    bookScalar(tree, branchName(p, "n"), n_);
    bookVector(tree, branchName(p, "id"), id_);
    bookVector(tree, branchName(p, "mipPt"), mipPt_);
    bookVector(tree, branchName(p, "pt"), pt_);
    bookVector(tree, branchName(p, "energy"), energy_);
    bookVector(tree, branchName(p, "eta"), eta_);
    bookVector(tree, branchName(p, "phi"), phi_);
    bookVector(tree, branchName(p, "layer"), layer_);
    bookVector(tree, branchName(p, "subdet"), subdet_);
    bookVector(tree, branchName(p, "cells_n"), cellsN_);
    // A nested vector: the inner vector of a row holds the trigger-cell ids in constituent order,
    // and its length is that row's cells_n.
    bookVector(tree, branchName(p, "cells_id"), cellsId_);
    bookVector(tree, branchName(p, "multicluster_id"), multiclusterId_);
    bookVector(tree, branchName(p, "multicluster_pt"), multiclusterPt_);
  }

  void fill(const edm::Event& event, const edm::EventSetup& setup) override {
    const Clusters& clusters = event.get(clustersToken_);
    const Multiclusters& multiclusters = event.get(multiclustersToken_);
    triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
    // Has to come before the loop over the clusters, since append() asks these tools for the
    // layer.
    triggerTools_.eventSetup(setup);
    // Entries left from the previous event would point at its 3D clusters, and an id that occurs
    // again would find them.
    clusterToMulticluster_.clear();
    // emplace() leaves an existing key alone, so the first 3D cluster to list a 2D cluster keeps
    // it. If the first and the third both list id 7, id 7 maps to the first.
    for (auto mcl = multiclusters.begin(0); mcl != multiclusters.end(0); ++mcl)
      for (const auto& [key, constituent] : mcl->constituents())
        clusterToMulticluster_.emplace(constituent->detId(), &*mcl);
    clear();
    for (auto cluster = clusters.begin(0); cluster != clusters.end(0); ++cluster) {
      const auto it = clusterToMulticluster_.find(cluster->detId());
      // Id 0 means "in no 3D cluster", both in the branch and in the filter test that follows.
      const std::uint32_t multiclusterId = it == clusterToMulticluster_.end() ? 0 : it->second->detId();
      // Skips before append(), so n_ counts the rows written, not the clusters read.
      if (filterClustersInMulticlusters_ && multiclusterId == 0)
        continue;
      append(*cluster, multiclusterId, it == clusterToMulticluster_.end() ? 0.f : static_cast<float>(it->second->pt()));
    }
  }

  void clear() override {
    n_ = 0;
    // A braced list of pointers needs one common type, so the vectors are grouped by element type:
    // unsigned, float, then int. A vector left out here would keep old rows and no longer line up
    // with the rest.
    for (auto* v : {&id_, &multiclusterId_})
      v->clear();
    for (auto* v : {&mipPt_, &pt_, &energy_, &eta_, &phi_, &multiclusterPt_})
      v->clear();
    for (auto* v : {&layer_, &subdet_, &cellsN_})
      v->clear();
    cellsId_.clear();
  }

  // Bits 25-27 of a trigger-cell id (trigger sub-detector and negative side); 0 for cells and tiles.
  static int subdet(std::uint32_t id) {
    // The detector code in bits 28-31 tells the kinds of id apart. In a silicon cell id bits 26-27
    // hold the wafer type, so the three-bit field is read only for codes other than the three
    // sections; a field of binary 101 then gives 5.
    const int det = vexel_ntuple::detectorCode(id);
    return (det == DetId::VexelEE || det == DetId::VexelHSi || det == DetId::VexelHSc)
               ? 0
               : static_cast<int>((id >> 25) & 0x7);
  }

private:
  // Adds exactly one element to each row vector, which keeps them aligned. A new branch needs a
  // push here, a reset in clear() and a booking in initialize().
  void append(const l1t::VexelCluster& c, std::uint32_t multiclusterId, float multiclusterPt) {
    ++n_;
    id_.push_back(c.detId());
    mipPt_.push_back(static_cast<float>(c.mipPt()));
    pt_.push_back(static_cast<float>(c.pt()));
    energy_.push_back(static_cast<float>(c.energy()));
    eta_.push_back(static_cast<float>(c.eta()));
    phi_.push_back(static_cast<float>(c.phi()));
    layer_.push_back(static_cast<int>(triggerTools_.layerWithOffset(DetId(c.detId()))));
    subdet_.push_back(subdet(c.detId()));
    cellsN_.push_back(static_cast<int>(c.constituents().size()));
    // The inner vector is added even for a cluster without constituents, so that cells_id keeps
    // one entry per row.
    auto& cells = cellsId_.emplace_back();
    cells.reserve(c.constituents().size());
    for (const auto& [key, cell] : c.constituents())
      cells.push_back(cell->detId());
    multiclusterId_.push_back(multiclusterId);
    multiclusterPt_.push_back(multiclusterPt);
  }

  bool filterClustersInMulticlusters_;
  edm::EDGetTokenT<Clusters> clustersToken_;
  edm::EDGetTokenT<Multiclusters> multiclustersToken_;
  VexelTriggerTools triggerTools_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  std::unordered_map<std::uint32_t, const l1t::VexelMulticluster*> clusterToMulticluster_;  // per event, reused

  int n_ = 0;
  std::vector<unsigned> id_;
  std::vector<float> mipPt_, pt_, energy_, eta_, phi_;
  std::vector<int> layer_, subdet_, cellsN_;
  std::vector<std::vector<unsigned>> cellsId_;
  std::vector<unsigned> multiclusterId_;
  std::vector<float> multiclusterPt_;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexClusters, "VexelTriggerNtupleVexClusters");
