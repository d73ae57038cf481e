#ifndef PLATFORM_GENERATOR_GENJETCLUSTERING_H
#define PLATFORM_GENERATOR_GENJETCLUSTERING_H

// Generator jets: anti-kt jets (FastJet, E recombination) of radius R over the stable visible
// particles of a generator event (status 1, no neutrinos), above a minimum pt, in decreasing pt.

#include <vector>

#include "platform/dataformats/GenJet.h"
#include "platform/dataformats/HepMCGenEvent.h"

namespace vexgen {

  class GenJetClustering {
  public:
    GenJetClustering(double radius, double ptMin) : radius_(radius), ptMin_(ptMin) {}
    std::vector<reco::GenJet> cluster(const HepMC::GenEvent& event) const;

  private:
    double radius_, ptMin_;
  };

}  // namespace vexgen

#endif
