#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_GAUSSIANMIXTURECOMMON_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_GAUSSIANMIXTURECOMMON_H

// Steps shared by the Gaussian-mixture cluster builders: seeding one cluster per seedable hit of
// a topological cluster, the position change of an iteration, pruning small fractions, and the
// choice of the calculator for the final positions.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/particleflow/PFCluster.h"
#include "reconstruction/particleflow/base/FastExp.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"

namespace pfclustering {

  struct MixtureCalculators {
    PFCPositionCalculatorBase* base = nullptr;
    PFCPositionCalculatorBase* allCells = nullptr;
    PFCPositionCalculatorBase* convergence = nullptr;
  };

  inline bool isSeedable(const std::vector<bool>& seedable, unsigned key) {
    if (key >= seedable.size())
      throw vyr::Exception("LogicError") << "a cluster fraction refers to hit " << key
                                         << " but the seedable mask holds " << seedable.size() << " entries";
    return seedable[key];
  }

  inline void seedClustersFromTopo(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                                   const MixtureCalculators& calc, std::vector<reco::PFCluster>& clusters) {
    for (const auto& f : topo.recHitFractions()) {
      if (!isSeedable(seedable, f.recHitRef().key()))
        continue;
      clusters.emplace_back();
      reco::PFCluster& c = clusters.back();
      c.addRecHitFraction(f);
      c.setSeed(f.recHitRef()->detId());
      (calc.convergence ? calc.convergence : calc.base)->calculateAndSetPosition(c);
    }
  }

  // Δη² + Δφ², Δφ brought back by 2π when beyond π.
  inline double positionChange2(const reco::PFCluster::REPPoint& now, const reco::PFCluster::REPPoint& before) {
    const double deta = now.eta() - before.eta();
    double dphi = now.phi() - before.phi();
    if (std::fabs(dphi) > std::numbers::pi)
      dphi = std::fabs(dphi) - 2 * std::numbers::pi;
    return deta * deta + dphi * dphi;
  }

  inline void pruneClusters(std::vector<reco::PFCluster>& clusters, float minFractionToKeep) {
    const double min = minFractionToKeep;
    for (auto& c : clusters)
      c.removeRecHitFractionsIf([min](const reco::PFRecHitFraction& f) { return !(f.fraction() > min); });
  }

  // The calculator for positions during and after the iterations: the convergence calculator,
  // else the all-cells one for a lone cluster, else the base calculator.
  inline PFCPositionCalculatorBase* iterationCalculator(const MixtureCalculators& calc, std::size_t nClusters) {
    if (calc.convergence)
      return calc.convergence;
    if (nClusters == 1 && calc.allCells)
      return calc.allCells;
    return calc.base;
  }

  inline void finalPositions(const MixtureCalculators& calc, std::vector<reco::PFCluster>& clusters) {
    if (calc.convergence)
      calc.convergence->calculateAndSetPositions(clusters);
    else if (clusters.size() == 1 && calc.allCells)
      calc.allCells->calculateAndSetPosition(clusters.front());
    else
      calc.base->calculateAndSetPositions(clusters);
  }

  // Shares one hit among the clusters of a mixture. Each cluster j gets the weight
  // E_j / norm · exp(−d2_j / 2), d2_j = distance2(j) (1 for the cluster seeded by the hit and 0
  // for the other clusters when a seedable hit excludes other seeds); the hit joins cluster j
  // with the fraction w_j / Σw when Σw passes minFracTot (or the hit is j's seed and Σw > 0) and
  // the hit lies within 10 widths of j or the fraction is above 0.9999. The two buffers are
  // reused between calls.
  struct HitSharing {
    double norm;
    bool excludeOtherSeeds;
    double minFracTot;
  };
  template <typename Distance2>
  void shareHitByWeights(const reco::PFRecHitFraction& f, bool hitSeedable, const HitSharing& s,
                         std::vector<reco::PFCluster>& clusters, std::vector<double>& dist2,
                         std::vector<double>& weights, Distance2&& distance2) {
    const uint32_t hitId = f.recHitRef()->detId();
    dist2.clear();
    weights.clear();
    double total = 0;
    for (std::size_t j = 0; j < clusters.size(); ++j) {
      const reco::PFCluster& c = clusters[j];
      const double d2 = distance2(j);
      const bool ownSeed = hitId == c.seed().rawId();
      double w;
      if (ownSeed && s.excludeOtherSeeds)
        w = 1.;
      else if (hitSeedable && s.excludeOtherSeeds)
        w = 0.;
      else
        w = c.energy() / s.norm * double(fastExpf(float(-0.5 * d2)));
      dist2.push_back(d2);
      weights.push_back(w);
      total += w;
    }
    for (std::size_t j = 0; j < clusters.size(); ++j) {
      const bool ownSeed = hitId == clusters[j].seed().rawId();
      if (!(total > s.minFracTot || (ownSeed && total > 0)))
        continue;
      const double frac = weights[j] / total;
      if (dist2[j] < 100. || frac > 0.9999)
        clusters[j].addRecHitFraction(reco::PFRecHitFraction(f.recHitRef(), frac));
    }
  }

  // Refused at construction: the builders place their clusters with it in every step.
  inline void requirePositionCalc(const PFCPositionCalculatorBase* calc, const std::string& builder) {
    if (!calc)
      throw vyr::Exception("BadConfiguration") << builder << " needs a \"positionCalc\" parameter set";
  }

}  // namespace pfclustering

#endif
