#ifndef RECONSTRUCTION_PARTICLEFLOW_BUILDERS_BASIC2DGENERICPFLOWCLUSTERIZER_H
#define RECONSTRUCTION_PARTICLEFLOW_BUILDERS_BASIC2DGENERICPFLOWCLUSTERIZER_H

// Splits each topological cluster into one cluster per seed by iterative Gaussian energy
// sharing: a hit's fraction in a cluster is the cluster's energy over the layer's norm times
// exp(−d²/2σ²), normalised over the clusters; positions are recomputed after every iteration
// until the largest position change falls below the tolerance (scaled with the seed count).
// Every layer key (and depth, for HCAL_BARREL1 and HCAL_ENDCAP) in the input needs a norm:
// one that has none is refused with "InvalidPFRecHitThreshold".

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reconstruction/particleflow/base/GaussianMixtureCommon.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"

class Basic2DGenericPFlowClusterizer final : public PFClusterBuilderBase {
public:
  Basic2DGenericPFlowClusterizer(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void update(const edm::EventSetup& setup) override;
  void buildClusters(const std::vector<reco::PFCluster>& topos, const std::vector<bool>& seedable,
                     std::vector<reco::PFCluster>& output) override;

  void seedPFClustersFromTopo(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                              std::vector<reco::PFCluster>& clusters) const;
  void growPFClusters(const reco::PFCluster& topo, const std::vector<bool>& seedable, unsigned toleranceScaling,
                      unsigned iteration, double diff, std::vector<reco::PFCluster>& clusters) const;
  void prunePFClusters(std::vector<reco::PFCluster>& clusters) const;

  // Scale of the stopping tolerance for a topological cluster of n seeds: (max(1, n − 1))².
  static double toleranceScaling(std::size_t nClusters) {
    return std::pow(std::max(1.0, double(nClusters) - 1.0), 2.0);
  }
  // The number of sharing iterations of the last topological cluster (for tests).
  unsigned lastIterations() const { return lastIterations_; }

private:
  double energyNorm(const reco::PFRecHit& hit, int key) const;
  void shareHit(const reco::PFRecHitFraction& f, const std::vector<bool>& seedable,
                std::vector<reco::PFCluster>& clusters) const;
  void recordAndReset(std::vector<reco::PFCluster>& clusters) const;
  double newPositions(std::vector<reco::PFCluster>& clusters) const;

  const unsigned maxIterations_;
  const double stoppingTolerance_;
  const double showerSigma2_;
  const bool excludeOtherSeeds_;
  const double minFracTot_;
  const std::unordered_map<std::string, int> layerMap_;
  std::unordered_map<int, std::pair<std::vector<int>, std::vector<double>>> recHitEnergyNorms_;
  std::unique_ptr<PFCPositionCalculatorBase> allCellsPosCalc_;
  std::unique_ptr<PFCPositionCalculatorBase> convergencePosCalc_;
  pfclustering::MixtureCalculators calc_;
  // Working data of one topological cluster, reused.
  std::vector<reco::PFCluster> clusters_;
  mutable std::vector<reco::PFCluster::REPPoint> previous_;
  mutable std::vector<double> dist2_, weights_;
  mutable unsigned lastIterations_ = 0;
};

#endif
