// Initial clustering step that makes one cluster per simulated cluster ("simClusterSrc",
// std::vector<SimCluster>), in the same order, over the particle-flow hits of its cells with the
// simulated fractions unchanged. Cells without a hit are skipped; the mask and the seeds are not
// read. The seed is the hit with the largest fraction times energy (the first one while that is
// still 0); a cluster with no matched hit gets seed id -1 and energy 0. Energy and corrected
// energy are the sum of fraction times hit energy; position, layer and time are left to later
// steps.

#include <vector>

#include "platform/dataformats/SimCluster.h"
#include "platform/particleflow/HitIndexByDetId.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"

class GenericSimClusterMapper final : public InitialClusteringStepBase {
public:
  GenericSimClusterMapper(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : InitialClusteringStepBase(conf, cc),
        simClusterToken_(cc.consumes<std::vector<SimCluster>>(conf.getParameter<edm::InputTag>("simClusterSrc"))) {}

  void updateEvent(const edm::Event& event) override { event.getByToken(simClusterToken_, simClusterH_); }

  void buildClusters(const edm::Handle<reco::PFRecHitCollection>& handle, const std::vector<bool>&,
                     const std::vector<bool>&, std::vector<reco::PFCluster>& output) override {
    const auto& hits = *handle;
    const auto& simClusters = *simClusterH_;
    index_.build(hits, true);
    for (const SimCluster& sc : simClusters) {
      output.emplace_back();
      reco::PFCluster& cluster = output.back();
      unsigned seed = HitIndexByDetId::kNone;
      double energy = 0, highest = 0;
      for (const auto& [id, fraction] : sc.hits_and_fractions()) {
        const unsigned i = index_.find(id);
        if (i == HitIndexByDetId::kNone)
          continue;
        const double e = double(fraction * hits[i].energy());
        energy += e;
        cluster.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(handle, i), fraction));
        if (e > highest || highest == 0.0) {
          seed = i;
          highest = e;
        }
      }
      if (cluster.recHitFractions().empty()) {
        cluster.setSeed(DetId(0xFFFFFFFFu));
        cluster.setEnergy(0.);
      } else {
        cluster.setSeed(DetId(hits[seed].detId()));
        cluster.setEnergy(energy);
        cluster.setCorrectedEnergy(energy);
      }
    }
  }

private:
  edm::EDGetTokenT<std::vector<SimCluster>> simClusterToken_;
  edm::Handle<std::vector<SimCluster>> simClusterH_;
  HitIndexByDetId index_;
};

EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, GenericSimClusterMapper, "GenericSimClusterMapper");
