// Initial clustering step that makes one cluster per trackster ("tracksterSrc",
// std::vector<sweep::Trackster>) over the particle-flow hits of its layer clusters ("clusterSrc",
// std::vector<reco::CaloCluster>), each layer cluster's fractions divided by its multiplicity in
// the trackster. Tracksters without layer clusters are skipped, and so, with
// "filterByTracksterPID", are those whose identification probabilities summed over
// "filter_on_categories" stay below "pid_threshold". Cells without a hit are skipped; a cluster
// with no matched hit gets seed id 0 and energy 0. The seed is the hit with the largest fraction
// times energy (the first one while that is still 0); energy and corrected energy are the sum.
//
// A category outside the probability array is a configuration error ("BadConfiguration"); a
// layer-cluster index outside the layer-cluster collection, a missing or non-positive multiplicity
// is an error of the event's content ("LogicError").

#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/dataformats/Trackster.h"
#include "platform/framework/Exception.h"
#include "platform/particleflow/HitIndexByDetId.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"

class PFClusterFromVexelTrackster final : public InitialClusteringStepBase {
public:
  PFClusterFromVexelTrackster(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : InitialClusteringStepBase(conf, cc),
        filterByTracksterPID_(conf.getParameter<bool>("filterByTracksterPID")),
        pidThreshold_(float(conf.getParameter<double>("pid_threshold"))),
        filterOnCategories_(conf.getParameter<std::vector<int>>("filter_on_categories")),
        tracksterToken_(cc.consumes<std::vector<sweep::Trackster>>(conf.getParameter<edm::InputTag>("tracksterSrc"))),
        clusterToken_(cc.consumes<std::vector<reco::CaloCluster>>(conf.getParameter<edm::InputTag>("clusterSrc"))) {
    for (const int c : filterOnCategories_)
      if (c < 0 || c >= int(sweep::Trackster::kCategories))
        throw vyr::Exception("BadConfiguration")
            << conf.path() << ".filter_on_categories: category " << c << " is outside the "
            << sweep::Trackster::kCategories << " identification categories (0 to " << sweep::Trackster::kCategories - 1
            << ")";
  }

  void updateEvent(const edm::Event& event) override {
    event.getByToken(tracksterToken_, tracksterH_);
    event.getByToken(clusterToken_, clusterH_);
  }

  void buildClusters(const edm::Handle<reco::PFRecHitCollection>& handle, const std::vector<bool>&,
                     const std::vector<bool>&, std::vector<reco::PFCluster>& output) override {
    const auto& tracksters = *tracksterH_;
    const auto& layerClusters = *clusterH_;
    index_.build(*handle, true);
    for (unsigned t = 0; t < tracksters.size(); ++t) {
      const sweep::Trackster& trackster = tracksters[t];
      if (trackster.layerClusters().empty() || (filterByTracksterPID_ && !passesId(trackster)))
        continue;
      gatherFractions(t, trackster, layerClusters);
      output.emplace_back();
      fillCluster(handle, output.back());
    }
  }

private:
  bool passesId(const sweep::Trackster& trackster) const {
    float sum = 0.f;
    for (const int c : filterOnCategories_)
      sum += trackster.idProbabilities()[unsigned(c)];
    return !(pidThreshold_ > sum);
  }

  // The trackster's (cell, fraction) list, each layer cluster's share divided by its multiplicity.
  void gatherFractions(unsigned t, const sweep::Trackster& trackster,
                       const std::vector<reco::CaloCluster>& layerClusters) {
    const auto& indices = trackster.layerClusters();
    const auto& multiplicities = trackster.multiplicities();
    if (multiplicities.size() != indices.size())
      throw vyr::Exception("LogicError") << "PFClusterFromVexelTrackster: trackster " << t << " lists "
                                         << indices.size() << " layer clusters but " << multiplicities.size()
                                         << " multiplicities";
    fractions_.clear();
    for (std::size_t k = 0; k < indices.size(); ++k) {
      if (indices[k] >= layerClusters.size())
        throw vyr::Exception("LogicError")
            << "PFClusterFromVexelTrackster: trackster " << t << " lists layer cluster " << indices[k]
            << ", beyond the " << layerClusters.size() << " layer clusters of the event";
      if (!(multiplicities[k] > 0.f))
        throw vyr::Exception("LogicError")
            << "PFClusterFromVexelTrackster: trackster " << t << " gives layer cluster " << indices[k]
            << " multiplicity " << multiplicities[k] << " (it must be positive)";
      const float share = 1.f / multiplicities[k];
      for (const auto& [id, fraction] : layerClusters[indices[k]].hitsAndFractions())
        fractions_.emplace_back(id.rawId(), fraction * share);
    }
  }

  void fillCluster(const edm::Handle<reco::PFRecHitCollection>& handle, reco::PFCluster& cluster) const {
    const auto& hits = *handle;
    double energy = 0, highest = 0;
    uint32_t seed = 0;
    for (const auto& [id, fraction] : fractions_) {
      const unsigned i = index_.find(id);
      if (i == HitIndexByDetId::kNone)
        continue;
      const double e = double(fraction * hits[i].energy());
      energy += e;
      cluster.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(handle, i), fraction));
      if (e > highest || highest == 0.0) {
        seed = hits[i].detId();
        highest = e;
      }
    }
    if (cluster.recHitFractions().empty()) {
      cluster.setSeed(DetId(0u));
      cluster.setEnergy(0.);
      return;
    }
    cluster.setSeed(DetId(seed));
    cluster.setEnergy(energy);
    cluster.setCorrectedEnergy(energy);
  }

  bool filterByTracksterPID_;
  float pidThreshold_;
  std::vector<int> filterOnCategories_;
  edm::EDGetTokenT<std::vector<sweep::Trackster>> tracksterToken_;
  edm::EDGetTokenT<std::vector<reco::CaloCluster>> clusterToken_;
  edm::Handle<std::vector<sweep::Trackster>> tracksterH_;
  edm::Handle<std::vector<reco::CaloCluster>> clusterH_;
  HitIndexByDetId index_;
  std::vector<std::pair<uint32_t, float>> fractions_;  // reused
};

EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, PFClusterFromVexelTrackster, "PFClusterFromVexelTrackster");
