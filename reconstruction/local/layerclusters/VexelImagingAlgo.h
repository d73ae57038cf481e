#ifndef RECONSTRUCTION_LOCAL_LAYERCLUSTERS_VEXELIMAGINGALGO_H
#define RECONSTRUCTION_LOCAL_LAYERCLUSTERS_VEXELIMAGINGALGO_H

// The imaging layer clustering ("Imaging"): the calibrated hits of each layer of each endcap are
// clustered apart by density and distance. Every hit gets the energy within the critical distance
// dc of its layer as local density, and the distance to the nearest denser hit; hits far from any
// denser hit and dense enough become seeds, every other hit follows its nearest denser neighbour.
// Hits of a cluster no denser than its densest border hit are halo hits. The layers of both
// endcaps are clustered as parallel tasks.
//
// Clusters become reco::CaloCluster records with log-weighted positions around their most
// energetic hit, or, with sharing, one record per local energy maximum from an iterated
// Gaussian-mixture split of the energy.
//
// Configuration lists are checked when the object is built and when the noise tables are built
// (lengths for every thickness index and layer); a hit whose layer lies outside 1..maximum layer,
// or whose thickness index has no entry, is refused with an error naming the hit.

#include <cstdint>
#include <vector>

#include "platform/framework/ParameterSetDescription.h"
#include "platform/layerclustering/VexelClusteringAlgoBase.h"
#include "reconstruction/local/layerclusters/KDTreeLinkerAlgo.h"

class VexelImagingAlgo : public VexelClusteringAlgoBase {
public:
  struct Hexel {
    double x = 0, y = 0, z = 0;
    double weight = 0;
    DetId data;
    double rho = 0;
    double delta = 0;
    int32_t nearestHigher = -1;
    bool isBorder = false;
    bool isHalo = false;
    int32_t clusterIndex = -1;
    float sigmaNoise = 1.f;

    Hexel() = default;
    Hexel(double x_, double y_, double z_, double weight_, DetId id, float sigma)
        : x(x_), y(y_), z(z_), weight(weight_), data(id), sigmaNoise(sigma) {}
  };
  using Node = KDTreeNodeInfo<Hexel, 2>;
  using HitList = std::vector<Node>;
  using KDTree = KDTreeLinkerAlgo<Hexel, 2>;

  VexelImagingAlgo(const edm::ParameterSet& ps, edm::ConsumesCollector iC);

  static void fillPSetDescription(edm::ParameterSetDescription& desc);

  void getEventSetupPerAlgorithm(const edm::EventSetup&) override { sizeSlots(); }
  void populate(const VexRecHitCollection& hits) override;
  void makeClusters() override;
  std::vector<reco::CaloCluster> getClusters(bool sharing) override;
  void reset() override;
  // The densities of the hits of the current event (none after reset).
  Density getDensity() override;

  // One slot's steps, in order: densities (returns the slot's maximum density), distances to
  // higher density, seeds and assignment (returns the number of clusters).
  double calculateLocalDensity(HitList& nd, const KDTree& lp, unsigned layer) const;
  void calculateDistanceToHigher(HitList& nd) const;
  unsigned findAndAssignClusters(HitList& nd, KDTree& lp, double maxdensity, unsigned layer,
                                 std::vector<HitList>& clustersOnLayer) const;

  // Cluster records.
  math::XYZPoint calculatePosition(const HitList& cluster) const;
  static std::vector<unsigned> findLocalMaximaInCluster(const HitList& cluster);
  static void shareEnergy(const HitList& cluster, const std::vector<unsigned>& seeds,
                          std::vector<std::vector<double>>& fractions);
  static double calculateEnergyWithFraction(const HitList& cluster, const std::vector<double>& fractions);
  static math::XYZPoint calculatePositionWithFraction(const HitList& cluster, const std::vector<double>& fractions);

  static std::vector<unsigned> sort_by_delta(const HitList& nd);
  float criticalDistance(unsigned layer) const;

  // Clusters one slot's list: the whole per-slot pipeline (index, densities, distances, seeds).
  void clusterSlot(unsigned slot, HitList& nd, std::vector<HitList>& clustersOnLayer) const;

protected:
  void computeThreshold();
  void sizeSlots();
  void checkLayer(const VexRecHit& hit, unsigned layer) const;
  int thicknessColumn(const VexRecHit& hit) const;
  void appendUnshared(unsigned index, const HitList& cluster);
  void appendShared(const HitList& cluster);
  void print(const char* text) const;

  // Configuration.
  std::vector<double> thresholdW0_;
  std::vector<double> positionDeltaRho_c_;
  std::vector<double> vecDeltas_;
  bool dependSensor_;
  double ecut_;
  double kappa_;
  std::vector<double> dEdXweights_;
  std::vector<double> thicknessCorrection_;
  std::vector<double> fcPerMip_;
  double fcPerEle_;
  std::vector<double> nonAgedNoises_;
  double noiseMip_;

  // Noise tables per layer - 1, columns: thickness index 0-2, scintillator.
  bool initialized_ = false;
  std::vector<std::vector<double>> thresholds_;
  std::vector<std::vector<double>> sigmaNoise_;
  uint32_t tableLayers_ = 0;

  // Per event.
  std::vector<HitList> points_;
  std::vector<std::vector<HitList>> layerClustersPerLayer_;
  std::vector<reco::CaloCluster> clusters_v_;
};

namespace vexel_clustering {
  // Positions by decreasing rho; ties keep list order.
  std::vector<unsigned> sorted_indices(const VexelImagingAlgo::HitList& nd);
  // Position of the first hit with the largest rho.
  unsigned max_index(const VexelImagingAlgo::HitList& nd);
}  // namespace vexel_clustering

#endif
