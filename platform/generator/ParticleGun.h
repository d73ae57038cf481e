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
//
// Two kinds are more than one particle:
// - a tau (pdgId 15 or -15) is shot with status 2 and decays, after an exponential flight of
//   c tau = 87.11 um times beta gamma, at a vertex of its own into one of the modes of Decays.h
//   (drawn by branching fraction); rho and a1 (status 2) decay at the same point into pions and
//   neutral pions (status 2) into two photons; the rest have status 1.
// - a parton (pdgId 1 to 5, their negatives, or 21) stands for a jet: it is shot massless with
//   status 2 and ends, at the origin, in a number of hadrons flat in "jetConstituents" (untracked,
//   default [4, 10]): charged pions (30 % each sign), neutral pions (25 %, decayed into two
//   photons), charged kaons (5 % each sign) and long-lived neutral kaons (5 %). Each hadron takes
//   a share of the parton's momentum (flat shares, normalised) along a direction spread around
//   the parton's by a Gaussian of width "jetSpread" (untracked, default 0.05) in eta and in phi.
//   A stand-in for a parton shower: collimated hadrons, no four-momentum conservation.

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
    // Taus and partons then draw their decay or their hadrons.
    std::unique_ptr<HepMC::GenEvent> shoot(CLHEP::HepRandomEngine& engine, int eventNumber) const;

    // Mass (GeV) of the particles the gun knows; throws "BadConfiguration" for any other id.
    static double massOf(int pdgId, const std::string& where);

    const std::vector<Kind>& kinds() const { return kinds_; }

  private:
    HepMC3::FourVector drawMomentum(const Kind& kind, CLHEP::HepRandomEngine& engine) const;
    void decayTau(HepMC3::GenEvent& evt, const HepMC3::GenParticlePtr& tau, CLHEP::HepRandomEngine& engine) const;
    void hadronize(HepMC3::GenEvent& evt, const HepMC3::GenParticlePtr& parton, CLHEP::HepRandomEngine& engine) const;

    std::vector<Kind> kinds_;
    unsigned jetMin_, jetMax_;
    double jetSpread_;
    bool byPt_;
    double minE_, maxE_, minEta_, maxEta_, minPhi_, maxPhi_;
    int side_;  // 0: both, +1, -1
  };

}  // namespace vexgen

#endif
