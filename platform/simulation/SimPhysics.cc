/*
 * Evaluates the ionisation loss rate and the shower profile from which the stepping engine derives
 * its step lengths and energy deposits. The loss rate depends on its arguments alone, whereas a
 * shower profile must be started before its fractions describe a particular shower.
 */
#include "platform/simulation/SimPhysics.h"

#include <algorithm>
#include <cmath>

#include <boost/math/special_functions/gamma.hpp>

namespace simphysics {

  namespace {
    constexpr double kK = 0.307075;               // MeV cm2 / mol
    constexpr double kElectronMass = 0.51099895;  // MeV
  }                                               // namespace

  double restrictedDEDX(const G4Material& m, double mass, double charge, double ekin, double tcut) {
    // The negated comparisons also reject NaN, and they keep the divisions by mass and by beta
    // squared below from dividing by zero.
    if (charge == 0 || !(ekin > 0) || !(mass > 0))
      return 0;
    const double gamma = 1 + ekin / mass;
    const double beta2 = 1 - 1 / (gamma * gamma);
    const double bg2 = beta2 * gamma * gamma;
    const double ratio = kElectronMass / mass;
    const double tmax = 2 * kElectronMass * bg2 / (1 + 2 * gamma * ratio + ratio * ratio);
    const double tup = std::min(tcut, tmax);
    const double I = m.GetMeanExcitationEnergy() / CLHEP::MeV;
    const double rho = m.GetDensityInGramPerCm3();
    const double plasma = 28.816e-6 * std::sqrt(rho * m.GetZOverA());  // MeV
    const double halfDelta = std::max(0., std::log(plasma / I) + 0.5 * std::log(bg2) - 0.5);
    const double bracket = 0.5 * std::log(2 * kElectronMass * bg2 * tup / (I * I)) - 0.5 * beta2 * (1 + tup / tmax) -
                           halfDelta;
    // At low energy the logarithm can turn negative; the clamp then gives zero loss instead of an
    // energy gain.
    const double perCm = kK * charge * charge * m.GetZOverA() * rho / beta2 * std::max(0., bracket);  // MeV/cm
    return perCm * (CLHEP::MeV / CLHEP::cm);
  }

  void ShowerProfile::start(double e0, double ec, bool photon) {
    e0_ = e0;
    b_ = 0.5;
    const double tmax = std::log(e0 / ec) + (photon ? 0.5 : -0.5);
    // For e0 / ec = 100 the logarithm is 4.61, so an electron peaks at depth 4.11 and gets a =
    // 3.05, a photon at 5.11 with a = 3.55. The floor of 1 covers energies near or below the
    // critical energy, where the peak depth would be negative.
    a_ = std::max(1., b_ * tmax + 1);
  }

  double ShowerProfile::fractionBefore(double t) const { return t > 0 ? boost::math::gamma_p(a_, b_ * t) : 0.; }

  double criticalEnergy(const G4Material& m) { return 610. * CLHEP::MeV / (m.GetZ() + 1.24); }

}  // namespace simphysics
