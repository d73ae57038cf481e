#ifndef RECONSTRUCTION_PARTICLEFLOW_POSITIONS_BASIC2DGENERICPFLOWPOSITIONCALC_H
#define RECONSTRUCTION_PARTICLEFLOW_POSITIONS_BASIC2DGENERICPFLOWPOSITIONCALC_H

// Energy, time, layer, log-weighted position and depth of a cluster from its hit fractions.
// Position weights are max(0, ln(E·f / denominator)), the denominator per detector and depth
// (HCAL_BARREL1, HCAL_ENDCAP) or one for all hits; the position is taken over all hits or over
// the seed and its 4 or 8 neighbours. The time is resolution-weighted when both time models are
// configured, E²-weighted otherwise. The per-cluster lists are member buffers reused from
// cluster to cluster.

#include <memory>
#include <vector>

#include "reconstruction/particleflow/base/HitTimeResolutionModel.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"

class Basic2DGenericPFlowPositionCalc final : public PFCPositionCalculatorBase {
public:
  Basic2DGenericPFlowPositionCalc(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void calculateAndSetPosition(reco::PFCluster& cluster) override;
  void calculateAndSetPositions(std::vector<reco::PFCluster>& clusters) override;

private:
  struct LHit {
    const reco::PFRecHit* hit;
    float energy;
    float fraction;
  };
  struct Sums {
    double x = 0, y = 0, z = 0, norm = 0, depth = 0;
  };
  void readDenominators(const edm::ParameterSet& conf);
  void fillEnergyTimeLayer(reco::PFCluster& cluster, const LHit*& seed);
  float positionWeight(const LHit& h) const;
  void addToSums(const LHit& h, Sums& s) const;
  void selectNeighbours(const LHit& seed, const reco::PFCluster& cluster);

  int posCalcNCrystals_;
  std::vector<float> logWeightDenom_;
  std::vector<int> depths_;
  std::vector<int> detectors_;
  float minAllowedNorm_;
  std::unique_ptr<HitTimeResolutionModel> timeResolutionCalcBarrel_;
  std::unique_ptr<HitTimeResolutionModel> timeResolutionCalcEndcap_;
  // Reused buffers.
  std::vector<LHit> hits_;
  std::vector<unsigned> clusterIndices_, neighbourIndices_;
  std::vector<const LHit*> selected_;
};

#endif
