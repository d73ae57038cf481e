#ifndef PLATFORM_PARTICLEFLOW_PFRECHITFRACTION_H
#define PLATFORM_PARTICLEFLOW_PFRECHITFRACTION_H

// The share of one particle-flow hit that belongs to a cluster: a reference to the hit and the
// fraction of its energy.

#include "platform/particleflow/PFRecHit.h"

namespace reco {

  class PFRecHitFraction {
  public:
    PFRecHitFraction() = default;
    PFRecHitFraction(const PFRecHitRef& ref, double fraction) : ref_(ref), fraction_(fraction) {}

    const PFRecHitRef& recHitRef() const { return ref_; }
    double fraction() const { return fraction_; }
    void setFraction(double f) { fraction_ = f; }

  private:
    PFRecHitRef ref_;
    double fraction_ = -1.0;
  };

}  // namespace reco

#endif
