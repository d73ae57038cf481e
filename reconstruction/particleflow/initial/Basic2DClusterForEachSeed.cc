// One single-hit cluster per seed (mask and seedable both true), in hit order, with energy,
// seed, time, layer, position and depth taken from the seed hit.

#include <vector>

#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"

class Basic2DClusterForEachSeed final : public InitialClusteringStepBase {
public:
  Basic2DClusterForEachSeed(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : InitialClusteringStepBase(conf, cc) {}

  void buildClusters(const edm::Handle<reco::PFRecHitCollection>& handle, const std::vector<bool>& mask,
                     const std::vector<bool>& seedable, std::vector<reco::PFCluster>& output) override {
    const auto& hits = *handle;
    for (unsigned i = 0; i < hits.size(); ++i) {
      if (!mask[i] || !seedable[i])
        continue;
      const reco::PFRecHit& hit = hits[i];
      work_.reset();
      work_.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(handle, i), 1.0));
      work_.setEnergy(hit.energy());
      work_.setSeed(hit.detId());
      work_.setTime(hit.time(), 0.f);
      work_.setLayer(hit.layer());
      const auto& p = hit.position();
      work_.setPosition(math::XYZPoint(p.x(), p.y(), p.z()));
      work_.calculatePositionREP();
      work_.setDepth(hit.depth());
      output.push_back(work_);
    }
  }

private:
  reco::PFCluster work_;
};

EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, Basic2DClusterForEachSeed, "Basic2DClusterForEachSeed");
