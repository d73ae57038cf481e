#ifndef PLATFORM_GENERATOR_PARTICLEGUN_H
#define PLATFORM_GENERATOR_PARTICLEGUN_H

// A particle gun: each event holds, for every configured particle kind, a fixed number of
// particles from the origin, with energy (or transverse momentum) flat in a range, |eta| flat in a
// range on one or both endcaps, and phi flat in a range. The event is one HepMC3 vertex at the
// origin (the signal-process vertex) with one outgoing, final-state particle per shot.
//
//   "particles":   [ { "pdgId": 22, "multiplicity": 20 }, { "pdgId": 211, "multiplicity": 10 } ]
//   "energyRange": [10, 200]   (GeV; or "ptRange", exactly one of the two)
//   "etaRange":    [1.7, 2.7]  (|eta|, both values positive)
//   "endcaps":     "both" | "positive" | "negative"   (default "both": the side is drawn per particle)
//   "phiRange":    [-3.14159, 3.14159]                (default the full circle)

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/HepMCGenEvent.h"
#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}

namespace vexgen {

  class ParticleGun {
  public:
    struct Kind {
      int pdgId;
      unsigned multiplicity;
      double mass;
    };

    explicit ParticleGun(const edm::ParameterSet& ps);

    // One event; draws only from the engine, in particle order: energy (or pt), |eta|, side, phi.
    std::unique_ptr<HepMC::GenEvent> shoot(CLHEP::HepRandomEngine& engine, int eventNumber) const;

    // Mass (GeV) of the particles the gun knows; throws "BadConfiguration" for any other id.
    static double massOf(int pdgId, const std::string& where);

    const std::vector<Kind>& kinds() const { return kinds_; }

  private:
    std::vector<Kind> kinds_;
    bool byPt_;
    double minE_, maxE_, minEta_, maxEta_, minPhi_, maxPhi_;
    int side_;  // 0: both, +1, -1
  };

}  // namespace vexgen

#endif
