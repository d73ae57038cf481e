#ifndef RECONSTRUCTION_PARTICLEFLOW_BUILDERS_PFLOW2DCLUSTERIZERWITHTIME_H
#define RECONSTRUCTION_PARTICLEFLOW_BUILDERS_PFLOW2DCLUSTERIZERWITHTIME_H

// The Gaussian-mixture builder with a time term: the distance of a hit to a cluster adds the
// squared time difference over the combined squared time resolution, and an optional
// chi-square probability test drops a hit from a cluster whose accumulated time terms it does
// not fit. Cluster times are recomputed at the start of every iteration. Both time models
// ("timeResolutionCalcBarrel", "timeResolutionCalcEndcap") are required: the cluster times use
// them for every hit.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "reconstruction/particleflow/base/GaussianMixtureCommon.h"
#include "reconstruction/particleflow/base/HitTimeResolutionModel.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"

class PFlow2DClusterizerWithTime final : public PFClusterBuilderBase {
public:
  PFlow2DClusterizerWithTime(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void update(const edm::EventSetup& setup) override;
  void buildClusters(const std::vector<reco::PFCluster>& topos, const std::vector<bool>& seedable,
                     std::vector<reco::PFCluster>& output) override;

  void seedPFClustersFromTopo(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                              std::vector<reco::PFCluster>& clusters) const;
  void growPFClusters(const reco::PFCluster& topo, const std::vector<bool>& seedable, unsigned toleranceScaling,
                      unsigned iteration, double diff, std::vector<reco::PFCluster>& clusters) const;
  void prunePFClusters(std::vector<reco::PFCluster>& clusters) const;

  void clusterTimeResolutionFromSeed(reco::PFCluster& cluster, double& clusterRes2) const;
  void clusterTimeResolution(reco::PFCluster& cluster, double& clusterRes2) const;
  double dist2Time(const reco::PFCluster& cluster, const reco::PFRecHitRef& hit, int layer, double clusterRes2) const;
  bool passChi2Prob(std::size_t clusterIndex, double dist2, std::vector<double>& clusterChi2,
                    std::vector<uint64_t>& clusterChi2NDF) const;

private:
  double energyNorm(const reco::PFRecHit& hit, int key) const;
  double hitRes2(const reco::PFRecHit& hit) const;
  void recordAndReset(std::vector<reco::PFCluster>& clusters) const;
  void shareHit(const reco::PFRecHitFraction& f, const std::vector<bool>& seedable,
                std::vector<reco::PFCluster>& clusters) const;

  const unsigned maxIterations_;
  const double stoppingTolerance_;
  const double showerSigma2_;
  const double timeSigmaEB2_, timeSigmaEE2_;
  const bool excludeOtherSeeds_;
  const double minFracTot_;
  const double maxNSigmaTime2_;
  const double minChi2Prob_;
  const bool clusterTimeResFromSeed_;
  const std::unordered_map<std::string, int> layerMap_;
  std::unordered_map<int, double> recHitEnergyNorms_;
  std::unique_ptr<PFCPositionCalculatorBase> allCellsPosCalc_;
  std::unique_ptr<PFCPositionCalculatorBase> convergencePosCalc_;
  std::unique_ptr<HitTimeResolutionModel> timeResolutionCalcBarrel_;
  std::unique_ptr<HitTimeResolutionModel> timeResolutionCalcEndcap_;
  pfclustering::MixtureCalculators calc_;
  // Working data, reused.
  std::vector<reco::PFCluster> clusters_;
  mutable std::vector<reco::PFCluster::REPPoint> previous_;
  mutable std::vector<double> clusterRes2_, dist2_, weights_, chi2_;
  mutable std::vector<uint64_t> ndf_;
};

#endif
