#ifndef RECONSTRUCTION_PARTICLEFLOW_MULTIDEPTH_PFMULTIDEPTHCLUSTERIZER_H
#define RECONSTRUCTION_PARTICLEFLOW_MULTIDEPTH_PFMULTIDEPTHCLUSTERIZER_H

// Merges clusters found at different depths: clusters whose depths differ by at least 0.2 and
// whose (η, φ) agree within "nSigmaEta" / "nSigmaPhi" combined shower widths are linked, every
// deeper cluster keeps only its best link to a shallower one, and each connected group becomes
// one cluster placed by the all-cells position calculator ("allCellsPositionCalc", required).
// Clusters without a link pass through unchanged. The seedable mask is not read.

#include <cstdint>
#include <memory>
#include <vector>

#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"

class PFMultiDepthClusterizer : public PFClusterBuilderBase {
public:
  struct ClusterLink {
    uint32_t shallowIndex;
    uint32_t deepIndex;
    double distance2;
    double depthGap;
    double pairEnergy;
  };

  PFMultiDepthClusterizer(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void update(const edm::EventSetup& setup) override;
  void buildClusters(const std::vector<reco::PFCluster>& input, const std::vector<bool>& seedable,
                     std::vector<reco::PFCluster>& output) override;

  static void calculateShowerShapes(const std::vector<reco::PFCluster>& clusters, std::vector<double>& etaRMS2,
                                    std::vector<double>& phiRMS2);
  std::vector<ClusterLink> link(const std::vector<reco::PFCluster>& clusters, const std::vector<double>& etaRMS2,
                                const std::vector<double>& phiRMS2) const;
  static std::vector<ClusterLink> prune(std::vector<ClusterLink>& links, std::vector<bool>& linked);
  static void absorbCluster(reco::PFCluster& main, const reco::PFCluster& other);

private:
  // The surviving links that touch each cluster, in link order.
  void indexLinks(const std::vector<ClusterLink>& links, std::size_t nClusters);
  void expandCluster(reco::PFCluster& main, unsigned point, std::vector<bool>& mask,
                     const std::vector<reco::PFCluster>& clusters, const std::vector<ClusterLink>& links) const;

  std::unique_ptr<PFCPositionCalculatorBase> allCellsPosCalc_;
  double nSigmaEta_;
  double nSigmaPhi_;
  // Per-call working data, reused: widths, flags, and the index of the links by cluster.
  std::vector<double> etaRMS2_, phiRMS2_;
  std::vector<bool> linked_, used_;
  std::vector<unsigned> linkStart_, linkIndex_;
};

#endif
