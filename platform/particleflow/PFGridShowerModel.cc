/*
 * Spreads a particle's energy over grid cells. shower() picks the layers at the particle's η,
 * divides the energy between them and calls depositInLayer() for each, which integrates a
 * two-Gaussian profile over the cells near the impact point and appends hits to the caller's
 * vector. The sums it returns become the truth record, which therefore counts what was written
 * rather than what was aimed at a layer. A layer index of -1 simply yields a deposit of zero, so
 * shower() needs no range checks of its own.
 */
#include "platform/particleflow/PFGridShowerModel.h"

#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/framework/Exception.h"

namespace {
  constexpr double kPi = std::numbers::pi;
  constexpr double kCellCutoff = 1e-3;  // GeV: smaller deposits are not written

  // Integral of a unit Gaussian of width sigma over [a, b].
  double gaussianShare(double a, double b, double sigma) {
    const double s = sigma * std::numbers::sqrt2;
    return 0.5 * (std::erf(b / s) - std::erf(a / s));
  }

  double wrap(double phi) { return std::remainder(phi, 2 * kPi); }
}  // namespace

PFGridShowerModel::PFGridShowerModel(const PFGridCalorimeter& grid) : grid_(grid) {
  // emProfile is not set here and keeps the defaults of PFGridProfile.
  hadEmProfile = PFGridProfile{3.0, 8.0, 0.3, 5};
  hadProfile = PFGridProfile{8.0, 20.0, 0.3, 3};
  forwardProfile = PFGridProfile{3.0, 8.0, 0.15, 3};
}

int PFGridShowerModel::layerAt(PFLayer::Layer code, int depth, double eta) const {
  const int l = grid_.findLayer(code, depth);
  if (l < 0)
    return -1;
  const auto& layer = grid_.layers()[l];
  const double a = std::fabs(eta);
  return a >= layer.etaMin && a < layer.etaMax ? l : -1;
}

double PFGridShowerModel::depositInLayer(int layer, double energy, double eta, double phi, const PFGridProfile& profile,
                                         std::vector<PFGridHit>& out) const {
  PFGridCalorimeter::Cell impact;
  if (layer < 0 || !grid_.findCell(layer, eta, phi, impact))
    return 0;
  const PFGridLayer& l = grid_.layers()[layer];
  const double ringW = grid_.ringWidth(layer), sectorW = grid_.sectorWidth(layer);
  // Impact point: radius in the transverse plane and z.
  const double rho0 = l.barrel ? l.surface : l.surface / std::sinh(std::fabs(eta));
  const double z0 = l.barrel ? l.surface * std::sinh(eta) : (eta < 0 ? -l.surface : l.surface);
  // Across-ring coordinate of an |η| edge, relative to the impact point.
  auto across = [&](double signedEta) {
    return l.barrel ? l.surface * std::sinh(signedEta) - z0 : l.surface / std::sinh(std::fabs(signedEta)) - rho0;
  };
  // Limits the loop to one turn in φ so that no sector is filled twice: with 8 sectors and a
  // window of 5 it covers offsets -3 to +4.
  const int nSectors = std::min(2 * profile.window + 1, l.nPhi);
  const int firstSector = impact.sector - std::min(profile.window, (l.nPhi - 1) / 2);
  // Rings counted in signed η: barrel rings run from −etaMax to +etaMax as one grid.
  const int nRings = l.barrel ? 2 * l.nEta : l.nEta;
  // g = 0 is the ring at −etaMax. With 16 rings per side, ring 0 is g = 15 on the negative side
  // and g = 16 on the positive one, so a window can run across η = 0.
  const int impactRing = l.barrel ? (impact.side > 0 ? l.nEta + impact.ring : l.nEta - 1 - impact.ring) : impact.ring;
  double written = 0;
  for (int g = std::max(0, impactRing - profile.window); g <= std::min(nRings - 1, impactRing + profile.window); ++g) {
    PFGridCalorimeter::Cell cell = impact;
    double e1, e2;  // signed η edges
    if (l.barrel) {
      cell.side = g >= l.nEta ? 1 : -1;
      cell.ring = g >= l.nEta ? g - l.nEta : l.nEta - 1 - g;
      e1 = -l.etaMax + g * ringW;
      e2 = e1 + ringW;
    } else {
      cell.ring = g;
      e1 = impact.side * (l.etaMin + g * ringW);
      e2 = impact.side * (l.etaMin + (g + 1) * ringW);
    }
    double a = across(e1), b = across(e2);
    // On a plane the radius shrinks as |η| grows, so the edges arrive in descending order and
    // would give a negative share.
    if (a > b)
      std::swap(a, b);
    const double core = gaussianShare(a, b, profile.coreSigma), halo = gaussianShare(a, b, profile.haloSigma);
    for (int k = 0; k < nSectors; ++k) {
      cell.sector = ((firstSector + k) % l.nPhi + l.nPhi) % l.nPhi;
      // Only the lower edge is wrapped; adding the width afterwards keeps u2 above u1 even when
      // the upper edge passes π.
      const double p1 = wrap(grid_.sectorPhi(layer, cell.sector) - 0.5 * sectorW - phi);
      const double u1 = rho0 * p1, u2 = rho0 * (p1 + sectorW);
      const double share = (1 - profile.haloFraction) * core * gaussianShare(u1, u2, profile.coreSigma) +
                           profile.haloFraction * halo * gaussianShare(u1, u2, profile.haloSigma);
      const double e = energy * share;
      if (e < kCellCutoff)
        continue;
      out.push_back(PFGridHit{grid_.encode(cell), float(e), 0.f});
      // Adds the rounded float that the hit stores, so the sum matches the hits.
      written += double(float(e));
    }
  }
  return written;
}

PFGridParticle PFGridShowerModel::shower(int pdgId, double energy, double eta, double phi,
                                         CLHEP::HepRandomEngine* engine, std::vector<PFGridHit>& out) const {
  PFGridParticle p{pdgId, energy, eta, wrap(phi), 0, 0};
  auto emLayer = [&] {
    // The order decides where ranges overlap: at |η| = 2.9 both EE and HFEM of the default table
    // match, and the endcap is taken.
    for (PFLayer::Layer code : {PFLayer::ECAL_BARREL, PFLayer::ECAL_ENDCAP, PFLayer::HF_EM}) {
      const int l = layerAt(code, 1, eta);
      if (l >= 0)
        return l;
    }
    return -1;
  };
  const int em = emLayer();
  const bool forward = em >= 0 && grid_.layers()[em].layer == PFLayer::HF_EM;
  if (pdgId == 22 || pdgId == 11 || pdgId == -11) {
    const PFGridProfile narrow{0.3, 1.0, 0.1, 5};
    // Each plane is offered 2e-4 of the energy. At 4 GeV that is 0.0008 GeV, below kCellCutoff, so
    // no preshower hit is written.
    double ps = 0;
    for (PFLayer::Layer code : {PFLayer::PS1, PFLayer::PS2})
      ps += depositInLayer(layerAt(code, 1, eta), 2e-4 * energy, eta, phi, narrow, out);
    const double ecal = depositInLayer(em, energy, eta, phi, forward ? forwardProfile : emProfile, out);
    p.deposited = p.depositedEM = ps + ecal;
    return p;
  }
  // Thrown before the first deposit, so `out` is unchanged.
  if (!engine)
    throw vyr::Exception("LogicError") << "a hadron shower needs a random engine";
  // A draw of 0.5 gives fem = 0.4: a 50 GeV hadron then aims 20 GeV at the electromagnetic layer
  // and 30 GeV at the hadronic part, 15 GeV per depth outside the forward region.
  const double fem = 0.2 + 0.4 * engine->flat();
  p.depositedEM = depositInLayer(em, fem * energy, eta, phi, forward ? forwardProfile : hadEmProfile, out);
  double had = 0;
  if (forward) {
    had = depositInLayer(layerAt(PFLayer::HF_HAD, 2, eta), (1 - fem) * energy, eta, phi, forwardProfile, out);
  } else {
    // 1.392 repeats the edge between the HB and HE rows of the default table. If the two differ,
    // layerAt() finds no layer for directions in between and their hadronic energy is not
    // deposited.
    const PFLayer::Layer code = std::fabs(eta) < 1.392 ? PFLayer::HCAL_BARREL1 : PFLayer::HCAL_ENDCAP;
    for (int depth : {1, 2})
      had += depositInLayer(layerAt(code, depth, eta), 0.5 * (1 - fem) * energy, eta, phi, hadProfile, out);
  }
  p.deposited = p.depositedEM + had;
  return p;
}
