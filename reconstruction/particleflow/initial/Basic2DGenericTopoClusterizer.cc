// Topological clusters: from each seed, most energetic first, every hit connected to it through
// neighbours (4-neighbours, or 8 with "useCornerCells") that pass their gathering thresholds and
// the mask. Fractions are 1, in depth-first pre-order from the seed. The growth runs on an
// explicit stack (reused from event to event) in the order a recursion would take, so long
// chains of connected hits cannot overflow the call stack.

#include <algorithm>
#include <vector>

#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/LayerKey.h"

class Basic2DGenericTopoClusterizer final : public InitialClusteringStepBase {
public:
  Basic2DGenericTopoClusterizer(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : InitialClusteringStepBase(conf, cc), useCornerCells_(conf.getParameter<bool>("useCornerCells")) {}

  void buildClusters(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                     const std::vector<bool>& seedable, std::vector<reco::PFCluster>& output) override;

private:
  bool admit(const edm::Handle<reco::PFRecHitCollection>& hits, unsigned k, reco::PFCluster& cluster);
  void grow(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask, unsigned seed,
            reco::PFCluster& cluster);

  const bool useCornerCells_;
  struct Frame {
    unsigned hit, next;
  };
  std::vector<Frame> stack_;
  std::vector<bool> used_;
  std::vector<unsigned> seeds_;
  reco::PFCluster work_;
};

void Basic2DGenericTopoClusterizer::buildClusters(const edm::Handle<reco::PFRecHitCollection>& handle,
                                                  const std::vector<bool>& mask, const std::vector<bool>& seedable,
                                                  std::vector<reco::PFCluster>& output) {
  const auto& hits = *handle;
  used_.assign(hits.size(), false);
  seeds_.clear();
  for (unsigned i = 0; i < hits.size(); ++i)
    if (mask[i] && seedable[i])
      seeds_.push_back(i);
  std::sort(seeds_.begin(), seeds_.end(), [&](unsigned a, unsigned b) { return hits[a].energy() > hits[b].energy(); });
  for (unsigned seed : seeds_) {
    if (!mask[seed] || !seedable[seed] || used_[seed])
      continue;
    work_.reset();
    grow(handle, mask, seed, work_);
    if (!work_.recHitFractions().empty())
      output.push_back(work_);
  }
}

// Adds hit k to the cluster when it passes its gathering thresholds.
bool Basic2DGenericTopoClusterizer::admit(const edm::Handle<reco::PFRecHitCollection>& hits, unsigned k,
                                          reco::PFCluster& cluster) {
  const reco::PFRecHit& hit = (*hits)[k];
  const auto [thresh, thresh2] = gatheringThresholds(hit);
  if (double(hit.energy()) < thresh)
    return false;
  const auto& p = hit.position();
  const float r2 = p.x() * p.x() + p.y() * p.y();
  const float pt2 = hit.energy() * hit.energy() * r2 / (r2 + p.z() * p.z());
  if (double(pt2) < thresh2)
    return false;
  used_[k] = true;
  cluster.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(hits, k), 1.0));
  return true;
}

void Basic2DGenericTopoClusterizer::grow(const edm::Handle<reco::PFRecHitCollection>& handle,
                                         const std::vector<bool>& mask, unsigned seed, reco::PFCluster& cluster) {
  const auto& hits = *handle;
  stack_.clear();
  if (admit(handle, seed, cluster))
    stack_.push_back({seed, 0});
  while (!stack_.empty()) {
    const reco::PFRecHit& hit = hits[stack_.back().hit];
    const auto range = useCornerCells_ ? hit.neighbours8() : hit.neighbours4();
    if (stack_.back().next >= range.size()) {
      stack_.pop_back();
      continue;
    }
    const unsigned n = range[stack_.back().next++];
    pfclustering::checkNeighbour(n, hits.size(), hit);
    if (!used_[n] && mask[n] && admit(handle, n, cluster))
      stack_.push_back({n, 0});
  }
}

EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, Basic2DGenericTopoClusterizer, "Basic2DGenericTopoClusterizer");
