/*
 * Provides the kinematics and tables for decaying particles. An N-body decay is split into
 * successive two-body decays: each step works in the rest frame of the remaining system, boosts
 * both halves back to the parent's frame and goes on with the rest. Random numbers come from the
 * caller's engine, first the intermediate masses and then two per step for the angles, so changing
 * the order of the draws changes the events for a given seed.
 */
#include "platform/generator/Decays.h"

#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace vexgen {

  namespace {
    struct MassEntry {
      int pdgId;
      double mass;
    };
    // Masses in GeV (public particle listings).
    constexpr MassEntry kMasses[] = {
        {22, 0.},          {11, 0.000510999}, {13, 0.1056584}, {15, 1.77686},   {111, 0.1349768}, {211, 0.1395704},
        {213, 0.77511},    {20213, 1.230},    {130, 0.497611}, {310, 0.497611}, {321, 0.493677},  {2212, 0.9382721},
        {2112, 0.9395654}, {12, 0.},          {14, 0.},        {16, 0.},        {1, 0.},          {2, 0.},
        {3, 0.},           {4, 0.},           {5, 0.},         {21, 0.}};

    DecayNode n(int id) { return {id, {}}; }
    DecayNode pi0() { return {111, {n(22), n(22)}}; }
  }  // namespace

  double P4::p() const { return std::sqrt(px * px + py * py + pz * pz); }
  double P4::m() const {
    const double m2 = e * e - px * px - py * py - pz * pz;
    return m2 > 0 ? std::sqrt(m2) : 0.;
  }

  P4 boost(const P4& p, const P4& frame) {
    const double m = frame.m();
    // A system without mass has no rest frame, and gamma would divide by zero.
    if (m <= 0)
      return p;
    const double bx = frame.px / frame.e, by = frame.py / frame.e, bz = frame.pz / frame.e;
    const double gamma = frame.e / m;
    const double bp = bx * p.px + by * p.py + bz * p.pz;
    const double b2 = bx * bx + by * by + bz * bz;
    // For a frame at rest b2 is 0 and the first term would be 0/0; k = 0 then leaves the vector as
    // it is.
    const double k = b2 > 0 ? (gamma - 1.) * bp / b2 + gamma * p.e : 0.;
    return {p.px + k * bx, p.py + k * by, p.pz + k * bz, gamma * (p.e + bp)};
  }

  std::vector<P4> decayNBody(const P4& parent, const std::vector<double>& masses, CLHEP::HepRandomEngine& engine) {
    const std::size_t n = masses.size();
    std::vector<double> tail(n + 1, 0.);  // sum of the masses from i on
    for (std::size_t i = n; i-- > 0;)
      tail[i] = tail[i + 1] + masses[i];
    const double available = std::max(0., parent.m() - tail[0]);
    std::vector<double> u(n > 2 ? n - 2 : 0);
    for (double& x : u)
      x = engine.flat();
    // Descending order makes the remaining mass shrink by at least masses[i] at each step. For a
    // parent of mass 10 and products 1, 2, 3, tail is 6, 5, 3, 0 and available is 4; u = 0.5 gives
    // the rest a mass of 5 + 0.5 * 4 = 7, which then splits into 2 and 3.
    std::sort(u.begin(), u.end(), std::greater<>());
    std::vector<P4> out;
    P4 system = parent;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double mSystem = i == 0 ? parent.m() : tail[i] + u[i - 1] * available;
      const double mRest = i + 2 == n ? masses[n - 1] : tail[i + 1] + u[i] * available;
      const double a = mSystem * mSystem, s = masses[i] + mRest, d = masses[i] - mRest;
      // Momentum of either half in the system's rest frame; rounding at threshold can push the
      // product slightly below 0.
      const double q = std::sqrt(std::max(0., (a - s * s) * (a - d * d))) / (2 * mSystem);
      const double cosT = 2 * engine.flat() - 1, phi = 2 * M_PI * engine.flat();
      const double sinT = std::sqrt(std::max(0., 1 - cosT * cosT));
      const P4 first{q * sinT * std::cos(phi), q * sinT * std::sin(phi), q * cosT, std::hypot(q, masses[i])};
      const P4 rest{-first.px, -first.py, -first.pz, std::hypot(q, mRest)};
      // Both halves are boosted with the current system, so this must come before `system` is
      // replaced.
      out.push_back(boost(first, system));
      system = boost(rest, system);
    }
    if (n == 1)
      out.push_back(parent);
    else
      out.push_back(system);
    return out;
  }

  const std::vector<TauDecayMode>& tauDecayModes() {
    static const std::vector<TauDecayMode> modes = [] {
      std::vector<TauDecayMode> m{
          {"e nu nu", 17.82, {n(11), n(-12), n(16)}},
          {"mu nu nu", 17.39, {n(13), n(-14), n(16)}},
          {"pi nu", 10.82, {n(-211), n(16)}},
          {"K nu", 0.70, {n(-321), n(16)}},
          {"rho nu", 25.49, {{-213, {n(-211), pi0()}}, n(16)}},
          {"a1(pi pi0 pi0) nu", 9.26, {{-20213, {n(-211), pi0(), pi0()}}, n(16)}},
          {"a1(3pi) nu", 8.99, {{-20213, {n(-211), n(-211), n(211)}}, n(16)}},
          {"3pi pi0 nu", 2.74, {n(-211), n(-211), n(211), pi0(), n(16)}},
      };
      // The percentages add up to 93.21, so the first mode becomes 17.82 / 93.21, about 0.191.
      double sum = 0;
      for (const auto& mode : m)
        sum += mode.fraction;
      for (auto& mode : m)
        mode.fraction /= sum;
      return m;
    }();
    return modes;
  }

  const TauDecayMode& drawTauDecayMode(CLHEP::HepRandomEngine& engine) {
    const double u = engine.flat();
    double cumulative = 0;
    // With u = 0.3 the running sum passes from 0.191 to 0.378 at the second mode, which is
    // returned.
    for (const auto& mode : tauDecayModes()) {
      cumulative += mode.fraction;
      if (u < cumulative)
        return mode;
    }
    // Rounding can leave the sum just below 1, so a u above it gets the last mode.
    return tauDecayModes().back();
  }

  double knownMass(int pdgId) {
    for (const auto& m : kMasses)
      if (m.pdgId == std::abs(pdgId))
        return m.mass;
    // Zero is a real mass in the table, so it cannot mark an unknown id.
    return -1.;
  }

}  // namespace vexgen
