// Position of three-dimensional clusters: the mean of the hit positions, each hit counted
// n = ⌊100 · E·f⌋ times (one count per 10 MeV), computed as Σ nᵢ pᵢ / Σ nᵢ with 64-bit counts
// instead of one sample row per count, so the cost no longer grows with the cluster energy. Also
// sets the energy, the layer of the most energetic hit and, with "updateTiming", the mean hit
// time (minus 1 ns). A cluster whose hits give no count is placed at the origin.

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/framework/MessageLogger.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/positions/WeightedMean.h"

class Cluster3DPCACalculator : public PFCPositionCalculatorBase {
public:
  Cluster3DPCACalculator(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : PFCPositionCalculatorBase(conf, cc), updateTiming_(conf.getParameter<bool>("updateTiming")) {}

  void calculateAndSetPosition(reco::PFCluster& cluster) override;
  void calculateAndSetPositions(std::vector<reco::PFCluster>& clusters) override {
    for (auto& c : clusters)
      calculateAndSetPosition(c);
  }

private:
  bool updateTiming_;
};

void Cluster3DPCACalculator::calculateAndSetPosition(reco::PFCluster& cluster) {
  if (cluster.seed().rawId() == 0)
    throw vyr::Exception("ClusterWithNoSeed") << " Found a cluster with no seed: " << cluster;
  double energy = 0, maxEnergy = 0, timeSum = 0;
  unsigned timeCount = 0;
  PFLayer::Layer layer = PFLayer::NONE;
  pfclustering::WeightedMean mean;
  for (const auto& f : cluster.recHitFractions()) {
    const reco::PFRecHit& h = *f.recHitRef();
    energy += f.fraction() * h.energy();
    if (h.time() > 0) {
      ++timeCount;
      timeSum += double(h.time()) - 1.;
    }
    if (h.energy() > maxEnergy) {
      maxEnergy = h.energy();
      layer = h.layer();
    }
    const double e = double(h.energy()) * f.fraction();
    if (!std::isfinite(e)) {
      edm::LogWarning("PFClusterAlgo") << "rechit " << h.detId() << " has a NaN energy... "
                                       << "The input of the particle flow clustering seems to be corrupted.";
      continue;
    }
    const auto& p = h.position();
    mean.add(pfclustering::WeightedMean::countsOf(e), p.x(), p.y(), p.z());
  }
  cluster.setEnergy(energy);
  cluster.setLayer(layer);
  if (updateTiming_)
    cluster.setTime(float(timeCount > 0 ? timeSum / timeCount : std::numeric_limits<double>::min()), 0.f);
  const auto m = mean.mean();
  cluster.setPosition(math::XYZPoint(m[0], m[1], m[2]));
  cluster.calculatePositionREP();
}

EDM_REGISTER_PLUGIN(PFCPositionCalculatorFactory, Cluster3DPCACalculator, "Cluster3DPCACalculator");
