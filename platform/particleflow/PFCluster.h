#ifndef PLATFORM_PARTICLEFLOW_PFCLUSTER_H
#define PLATFORM_PARTICLEFLOW_PFCLUSTER_H

// A particle-flow cluster: a calorimeter cluster whose cells are particle-flow hits, each with
// its fraction, plus the cluster's layer, depth, time and the (rho, eta, phi) form of its
// position. The hit fractions and the (cell, fraction) pairs of the base are parallel lists.

#include <cstddef>
#include <ostream>
#include <vector>

#include "platform/particleflow/CaloCluster.h"
#include "platform/particleflow/PFLayer.h"
#include "platform/particleflow/PFRecHitFraction.h"

namespace reco {

  class PFCluster : public CaloCluster {
  public:
    // Position in (rho, eta, phi); eta and phi follow the GenVector conventions.
    class REPPoint {
    public:
      REPPoint() = default;
      REPPoint(double rho, double eta, double phi) : rho_(rho), eta_(eta), phi_(phi) {}
      double rho() const { return rho_; }
      double eta() const { return eta_; }
      double phi() const { return phi_; }
      double Rho() const { return rho_; }
      double Eta() const { return eta_; }
      double Phi() const { return phi_; }

    private:
      double rho_ = 0, eta_ = 0, phi_ = 0;
    };

    PFCluster() = default;
    PFCluster(PFLayer::Layer layer, double energy, double x, double y, double z);

    // Back to a default-constructed cluster (keeps the lists' storage).
    void reset();
    void resetHitsAndFractions();
    void addRecHitFraction(const PFRecHitFraction& fraction);
    const std::vector<PFRecHitFraction>& recHitFractions() const { return rechits_; }
    // Removes the fractions for which pred(fraction) is true, keeping the order of the rest;
    // the (cell, fraction) pairs follow.
    template <typename Pred>
    void removeRecHitFractionsIf(Pred pred);

    PFLayer::Layer layer() const { return layer_; }
    void setLayer(PFLayer::Layer layer) { layer_ = layer; }
    double depth() const { return depth_; }
    void setDepth(double d) { depth_ = d; }
    float time() const { return time_; }
    float timeError() const { return timeError_; }
    void setTime(float time, float error = 0.f) {
      time_ = time;
      timeError_ = error;
    }
    void setTimeError(float error) { timeError_ = error; }

    const REPPoint& positionREP() const { return posrep_; }
    void setPositionREP(const REPPoint& p) { posrep_ = p; }
    // Refreshes the (rho, eta, phi) form from the Cartesian position.
    void calculatePositionREP();

    double pt() const;

  private:
    std::vector<PFRecHitFraction> rechits_;
    REPPoint posrep_;
    PFLayer::Layer layer_ = PFLayer::NONE;
    double depth_ = 0;
    float time_ = -99.f;
    float timeError_ = -1.f;
  };

  template <typename Pred>
  void PFCluster::removeRecHitFractionsIf(Pred pred) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < rechits_.size(); ++i) {
      if (pred(rechits_[i]))
        continue;
      if (out != i) {
        rechits_[out] = rechits_[i];
        hitsAndFractions_[out] = hitsAndFractions_[i];
      }
      ++out;
    }
    rechits_.resize(out);
    hitsAndFractions_.resize(out);
  }

  std::ostream& operator<<(std::ostream& os, const PFCluster& cluster);

}  // namespace reco

#endif
