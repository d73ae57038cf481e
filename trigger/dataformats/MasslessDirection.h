#ifndef TRIGGER_DATAFORMATS_MASSLESSDIRECTION_H
#define TRIGGER_DATAFORMATS_MASSLESSDIRECTION_H

// A fixed direction (eta, phi) with the trigonometric terms of a massless four-momentum along it,
// computed once: trigger cells and towers keep their direction from event to event and only their
// transverse momentum changes, so both forms of their four-momentum come without trigonometry.
//
//   const l1t::MasslessDirection d(eta, phi);
//   candidate.setP4(d.polar(pt), d.cartesian(pt));   // equal to setP4(PolarLorentzVector(pt, eta, phi, 0))

#include <cmath>

#include "platform/math/PtEtaPhiM4D.h"
#include "trigger/dataformats/Candidate.h"

namespace l1t {

  struct MasslessDirection {
    double eta = 0, phi = 0;  // phi in (-pi, pi]
    double sinhEta = 0, coshEta = 1, cosPhi = 1, sinPhi = 0;

    MasslessDirection() = default;
    MasslessDirection(double eta_, double phi_)
        : eta(eta_),
          phi(math::restrictPhi(phi_)),
          sinhEta(std::sinh(eta)),
          coshEta(std::cosh(eta)),
          cosPhi(std::cos(phi)),
          sinPhi(std::sin(phi)) {}

    reco::Candidate::PolarLorentzVector polar(double pt) const {
      return reco::Candidate::PolarLorentzVector(pt, eta, phi, 0.);
    }
    // The polar form's own conversion, term by term. No transverse momentum gives the zero vector
    // (the directions here lie far below the eta range that encodes a longitudinal momentum).
    reco::Candidate::LorentzVector cartesian(double pt) const {
      if (pt == 0)
        return reco::Candidate::LorentzVector(0., 0., 0., 0.);
      const double p = std::abs(pt) * coshEta;
      const double e2 = p * p + 0.;
      return reco::Candidate::LorentzVector(pt * cosPhi, pt * sinPhi, pt * sinhEta, std::sqrt(e2 > 0 ? e2 : 0.));
    }
  };

}  // namespace l1t

#endif
