#ifndef TRIGGER_BACKEND_CLUSTERING_CLUSTERP4SUM_H
#define TRIGGER_BACKEND_CLUSTERING_CLUSTERP4SUM_H

// The four-momentum sum of a cluster that is followed in polar form, to the bit that of
// l1t::VexelCluster::summedP4 on the Cartesian form the cluster holds:
//
//   clusterp4::summedP4(sum, constituent, f)
//     == l1t::VexelCluster::summedP4(LorentzVector(sum), constituent, f)
//
// That sum converts the polar form to Cartesian, back to polar and to Cartesian again before it
// adds. The round trip nearly always gives back the eta and phi bits it started from (about nine
// times in ten), and the trigonometric terms of those bits are then the ones computed for the
// first conversion: the same function of the same argument. So the second conversion takes
// them, and computes only the terms of an eta or phi that changed. The conversions are written
// out term by term with the operations of math::PtEtaPhiM4D (Px, Py, Pz, E) in the same order.

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/math/EtaConventions.h"
#include "platform/math/SinCos.h"
#include "trigger/dataformats/Candidate.h"

namespace clusterp4 {

  using PolarP4 = reco::Candidate::PolarLorentzVector;
  using CartesianP4 = reco::Candidate::LorentzVector;

  // The trigonometric terms of a polar vector's Cartesian form, with the bits of the eta and phi
  // they are of.
  struct PolarTerms {
    std::uint64_t etaBits, phiBits;
    double cosPhi, sinPhi, sinhEta, coshEta;
  };

  inline PolarTerms termsOf(const PolarP4& v) {
    const double eta = v.Eta(), phi = v.Phi();
    PolarTerms t{
        std::bit_cast<std::uint64_t>(eta), std::bit_cast<std::uint64_t>(phi), 0., 0., std::sinh(eta), std::cosh(eta)};
    math::sinCos(phi, t.sinPhi, t.cosPhi);
    return t;
  }

  // The terms of v, those of `known` kept for an eta or a phi of the same bits (compared as bits:
  // -0 and 0 have sines of other signs).
  inline PolarTerms termsOf(const PolarP4& v, const PolarTerms& known) {
    const double eta = v.Eta(), phi = v.Phi();
    PolarTerms t = known;
    if (const auto bits = std::bit_cast<std::uint64_t>(phi); bits != known.phiBits) {
      t.phiBits = bits;
      math::sinCos(phi, t.sinPhi, t.cosPhi);
    }
    if (const auto bits = std::bit_cast<std::uint64_t>(eta); bits != known.etaBits) {
      t.etaBits = bits;
      t.sinhEta = std::sinh(eta);
      t.coshEta = std::cosh(eta);
    }
    return t;
  }

  // CartesianP4(v) from v's terms t.
  inline CartesianP4 cartesianOf(const PolarP4& v, const PolarTerms& t) {
    const double pt = v.Pt(), eta = v.Eta(), m = v.M();
    const double px = pt == 0 ? 0. : pt * t.cosPhi;
    const double py = pt == 0 ? 0. : pt * t.sinPhi;
    const double pz = pt != 0 ? pt * t.sinhEta : math::zFromRhoEta(pt, eta);
    const double p = pt != 0 ? std::abs(pt) * t.coshEta : std::abs(math::zFromRhoEta(pt, eta));
    const double m2 = m >= 0 ? m * m : -m * m;
    const double e2 = p * p + m2;
    return CartesianP4(px, py, pz, std::sqrt(e2 > 0 ? e2 : 0.));
  }

  // The polar sum once f times a constituent's Cartesian four-momentum joins a sum of polar form
  // `sum` (a cluster of at least one constituent).
  inline PolarP4 summedP4(const PolarP4& sum, const CartesianP4& constituent, double f) {
    const PolarTerms terms = termsOf(sum);
    const PolarP4 current(cartesianOf(sum, terms));
    CartesianP4 total = cartesianOf(current, termsOf(current, terms));
    total += constituent * f;
    return PolarP4(total);
  }

}  // namespace clusterp4

#endif
