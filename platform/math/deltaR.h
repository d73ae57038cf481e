#ifndef PLATFORM_MATH_DELTAR_H
#define PLATFORM_MATH_DELTAR_H

// Distance in the (eta, phi) plane: deltaR^2 = deltaEta^2 + deltaPhi^2, with deltaPhi brought
// into (-pi, pi].
//
//   double dr = reco::deltaR(eta1, phi1, eta2, phi2);
//   double dr2 = reco::deltaR2(candidate, cluster);   // anything with eta() and phi()

#include <cmath>

#include "platform/math/deltaPhi.h"

namespace reco {

  inline double deltaR2(double eta1, double phi1, double eta2, double phi2) {
    const double deta = eta1 - eta2;
    const double dphi = deltaPhi(phi1, phi2);
    return deta * deta + dphi * dphi;
  }

  inline double deltaR(double eta1, double phi1, double eta2, double phi2) {
    return std::sqrt(deltaR2(eta1, phi1, eta2, phi2));
  }

  template <class T1, class T2>
  requires requires(const T1& a, const T2& b) {
    a.eta();
    a.phi();
    b.eta();
    b.phi();
  }
  double deltaR2(const T1& a, const T2& b) {
    return deltaR2(double(a.eta()), double(a.phi()), double(b.eta()), double(b.phi()));
  }

  template <class T1, class T2>
  requires requires(const T1& a, const T2& b) {
    a.eta();
    a.phi();
    b.eta();
    b.phi();
  }
  double deltaR(const T1& a, const T2& b) { return std::sqrt(deltaR2(a, b)); }

}  // namespace reco

#endif
