#ifndef PLATFORM_GENERATOR_MINIMUMBIASGENERATOR_H
#define PLATFORM_GENERATOR_MINIMUMBIASGENERATOR_H

// A simple minimum-bias generator for pile-up libraries: for every configured particle kind a
// Poisson number of particles (given mean) from the origin, with a falling transverse-momentum
// spectrum, dN/dpt ~ (pt - ptMin) exp(-2 (pt - ptMin) / (meanPt - ptMin)) above ptMin (a gamma
// distribution of shape 2 whose mean is meanPt), eta flat over a signed range (default the
// whole range, [-5, 5]) and phi flat. One HepMC3 vertex at the origin (the signal-process vertex)
// with one outgoing, final-state particle per draw.
//
//   "particles": [ { "pdgId": 211, "mean": 18 }, { "pdgId": -211, "mean": 18 }, { "pdgId": 22, "mean": 22 } ]
//   "meanPt": 0.6, "ptMin": 0.1 (GeV), "etaRange": [-5, 5]

#include <memory>
#include <vector>

#include "platform/dataformats/HepMCGenEvent.h"
#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}

namespace vexgen {

  class MinimumBiasGenerator {
  public:
    struct Kind {
      int pdgId;
      double mean;
      double mass;
    };

    explicit MinimumBiasGenerator(const edm::ParameterSet& ps);

    // One event; draws only from the engine: per kind the count, then per particle pt, eta, phi.
    std::unique_ptr<HepMC::GenEvent> generate(CLHEP::HepRandomEngine& engine, int eventNumber) const;

    const std::vector<Kind>& kinds() const { return kinds_; }
    double meanPt() const { return meanPt_; }

  private:
    std::vector<Kind> kinds_;
    double meanPt_, ptMin_, minEta_, maxEta_;
  };

}  // namespace vexgen

#endif
