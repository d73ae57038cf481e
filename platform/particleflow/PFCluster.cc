/*
 * Fills, clears and prints a cluster that holds its hits in two lists matched by index and its
 * position in two forms. Adding a hit appends to both lists, and clearing empties both. The (rho,
 * eta, phi) form is stored, so it has to be recalculated after the Cartesian position changes.
 */
#include "platform/particleflow/PFCluster.h"

#include <cmath>

#include "platform/math/EtaConventions.h"

namespace reco {

  PFCluster::PFCluster(PFLayer::Layer layer, double energy, double x, double y, double z) : layer_(layer) {
    energy_ = energy;
    position_ = math::XYZPoint(x, y, z);
    calculatePositionREP();
  }

  void PFCluster::reset() {
    energy_ = 0;
    correctedEnergy_ = -1.0;
    position_ = math::XYZPoint();
    seed_ = DetId();
    hitsAndFractions_.clear();
    flags_ = 0;
    algoId_ = -1;
    rechits_.clear();
    posrep_ = REPPoint();
    layer_ = PFLayer::NONE;
    depth_ = 0;
    time_ = -99.f;
    timeError_ = -1.f;
  }

  void PFCluster::resetHitsAndFractions() {
    rechits_.clear();
    hitsAndFractions_.clear();
  }

  void PFCluster::addRecHitFraction(const PFRecHitFraction& fraction) {
    rechits_.push_back(fraction);
    const auto& ref = fraction.recHitRef();
    // A hit whose reference is unavailable still gets a pair, with a default id, because
    // removeRecHitFractionsIf uses one index for both lists.
    const DetId id = ref.isAvailable() ? DetId(ref->detId()) : DetId();
    hitsAndFractions_.emplace_back(id, float(fraction.fraction()));
  }

  void PFCluster::calculatePositionREP() {
    const double x = position_.x(), y = position_.y(), z = position_.z();
    const double rho = std::sqrt(x * x + y * y);
    posrep_ = REPPoint(rho, math::etaFromRhoZ(rho, z), std::atan2(y, x));
  }

  double PFCluster::pt() const {
    const double r = position_.R();
    // Scales the energy by rho / R: energy 10 at (3, 0, 4) gives 10 * 3 / 5 = 6. A position at the
    // origin gives 0 instead of dividing by zero.
    return r > 0 ? energy_ * position_.Rho() / r : 0.;
  }

  std::ostream& operator<<(std::ostream& os, const PFCluster& c) {
    os << "  PFCluster E=" << c.energy() << " layer=" << PFLayer::name(c.layer()) << " seed=" << c.seed().rawId()
       << " pos=(" << c.x() << "," << c.y() << "," << c.z() << ") eta=" << c.positionREP().eta()
       << " phi=" << c.positionREP().phi() << " depth=" << c.depth() << " time=" << c.time()
       << " nhits=" << c.recHitFractions().size();
    for (const auto& f : c.recHitFractions()) {
      os << "\n    hit " << f.recHitRef().key();
      if (f.recHitRef().isAvailable())
        os << " id " << f.recHitRef()->detId() << " E " << f.recHitRef()->energy();
      os << " fraction " << f.fraction();
    }
    return os;
  }

}  // namespace reco
