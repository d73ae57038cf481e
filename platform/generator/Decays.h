#ifndef PLATFORM_GENERATOR_DECAYS_H
#define PLATFORM_GENERATOR_DECAYS_H

// What the particle gun needs to decay taus and neutral pions and to spread a parton into hadrons:
// four-vectors, boosts, isotropic N-body decays, and the tau decay table.
//
// N-body decays are flat in the intermediate invariant masses and isotropic in each two-body
// step (no matrix elements): a stand-in that conserves four-momentum and gives the decay
// products realistic opening angles.
//
// Tau decay modes (tau-; the tau+ modes are the charge conjugates), with the branching fractions
// of the public particle listings, scaled up to 1 over the modes listed (they cover about 93 %;
// modes with more kaons or more pions are left out). Resonances get their nominal mass.
//   e- nu_e~ nu_tau                     17.82 %
//   mu- nu_mu~ nu_tau                   17.39 %
//   pi- nu_tau                          10.82 %
//   K- nu_tau                            0.70 %
//   rho- (-> pi- pi0) nu_tau            25.49 %
//   a1- (-> pi- pi0 pi0) nu_tau          9.26 %
//   a1- (-> pi- pi- pi+) nu_tau          8.99 %
//   pi- pi- pi+ pi0 nu_tau               2.74 %

#include <vector>

namespace CLHEP {
  class HepRandomEngine;
}

namespace vexgen {

  struct P4 {
    double px = 0, py = 0, pz = 0, e = 0;
    double p() const;
    double m() const;  // 0 for a space-like vector
  };

  // p given in the rest frame of `frame`, boosted to the frame `frame` is given in.
  P4 boost(const P4& p, const P4& frame);

  // Momenta of products of the given masses from the decay of `parent` (needs the parent's
  // mass above the sum of the masses).
  std::vector<P4> decayNBody(const P4& parent, const std::vector<double>& masses, CLHEP::HepRandomEngine& engine);

  // A product of a decay: its PDG id and, for a resonance, its own products.
  struct DecayNode {
    int pdgId;
    std::vector<DecayNode> products;
  };

  struct TauDecayMode {
    const char* name;
    double fraction;                  // of the listed modes, summing to 1
    std::vector<DecayNode> products;  // for a tau-
  };

  const std::vector<TauDecayMode>& tauDecayModes();
  // A mode drawn by its fraction.
  const TauDecayMode& drawTauDecayMode(CLHEP::HepRandomEngine& engine);

  // Mass (GeV) of the particles the gun makes; negative for an unknown id.
  double knownMass(int pdgId);

}  // namespace vexgen

#endif
