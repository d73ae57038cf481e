#ifndef PLATFORM_SIMULATION_SIMPHYSICS_H
#define PLATFORM_SIMULATION_SIMPHYSICS_H

// The two energy-loss models of the stepping engine.
//
// Ionisation of heavy charged particles (muons, pions, kaons, protons): the restricted mean
// energy loss of the Bethe-Bloch formula, counting only energy transfers below a cut (delta rays
// above it would leave a thin layer), with the high-energy form of the density-effect correction,
//   -dE/dx = K z^2 (Z/A) rho / beta^2 [ 1/2 ln(2 me c^2 beta^2 gamma^2 Tup / I^2)
//                                       - beta^2/2 (1 + Tup/Tmax) - delta/2 ],
//   Tup = min(Tcut, Tmax),  delta/2 = max(0, ln(hbar omega_p / I) + ln(beta gamma) - 1/2),
//   hbar omega_p = 28.816 eV sqrt(rho[g/cm3] Z/A).
// There are no fluctuations, no radiative losses and no multiple scattering.
//
// Electromagnetic showers (electrons, positrons, photons): the mean longitudinal profile
//   dE/dt = E0 b (b t)^(a-1) e^(-b t) / Gamma(a),  t in radiation lengths along the path,
// with b = 0.5 and t_max = (a - 1) / b = ln(E0 / Ec) - 0.5 (electrons) or + 0.5 (photons), Ec =
// 610 MeV / (Z + 1.24) of the first dense material met. The energy a step deposits is
// E0 [P(a, b t1) - P(a, b t0)] (P the regularised lower incomplete gamma function), so the
// deposits of a shower add up to E0 times its contained fraction. There is no lateral spread.

#include "platform/simulation/G4Material.h"

namespace simphysics {

  // Restricted mean energy loss, MeV/mm; 0 for a neutral particle or zero kinetic energy.
  double restrictedDEDX(const G4Material& m, double mass, double charge, double kineticEnergy, double tcut);

  class ShowerProfile {
  public:
    // Fixes the parameters for a shower of energy e0 (MeV) with critical energy ec (MeV).
    void start(double e0, double ec, bool photon);
    bool started() const { return e0_ > 0; }
    // Fraction of the shower energy deposited before depth t (radiation lengths).
    double fractionBefore(double t) const;
    double a() const { return a_; }
    double b() const { return b_; }

  private:
    double e0_ = 0, a_ = 1, b_ = 0.5;
  };

  // Rossi's critical energy of a solid or liquid, 610 MeV / (Z + 1.24).
  double criticalEnergy(const G4Material& m);

}  // namespace simphysics

#endif
