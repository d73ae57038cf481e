#ifndef PLATFORM_PARTICLEFLOW_PFGRIDSHOWERMODEL_H
#define PLATFORM_PARTICLEFLOW_PFGRIDSHOWERMODEL_H

// Energy deposits of single particles on the grid calorimeter, a parametrised stand-in for a
// detector simulation.
//
// A shower deposits a share of its energy in a layer with a transverse profile that is a sum of
// two Gaussians (core and halo) around the particle's impact point on the layer's surface. The
// energy of a cell is the profile integrated over the cell, in the plane tangent to the surface
// at the impact point: along φ over the arc of the cell, across over its ring's edges (z on a
// cylinder, radius on a plane). Cells within `window` cells of the impact cell are filled.
//   photon: all energy in the electromagnetic layer at its η (barrel, endcap or forward EM
//           fibres); a little in the preshower planes where they are;
//   pion:   an electromagnetic fraction drawn uniformly in [0.2, 0.6) from the engine, the rest
//           split equally between the hadronic depths at its η, with a wider profile.

#include <vector>

#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFGridHit.h"

namespace CLHEP {
  class HepRandomEngine;
}

struct PFGridProfile {
  double coreSigma = 0.9;  // cm
  double haloSigma = 2.5;  // cm
  double haloFraction = 0.08;
  int window = 5;  // cells on each side of the impact cell
};

class PFGridShowerModel {
public:
  explicit PFGridShowerModel(const PFGridCalorimeter& grid);

  // Appends (id, energy) deposits of one particle to `out` (unmerged) and returns the truth
  // record. `engine` may be null for photons.
  PFGridParticle shower(int pdgId, double energy, double eta, double phi, CLHEP::HepRandomEngine* engine,
                        std::vector<PFGridHit>& out) const;

  // Deposits `energy` in one layer with a profile; returns the energy written.
  double depositInLayer(int layer, double energy, double eta, double phi, const PFGridProfile& profile,
                        std::vector<PFGridHit>& out) const;

  PFGridProfile emProfile, hadEmProfile, hadProfile, forwardProfile;

private:
  int layerAt(PFLayer::Layer code, int depth, double eta) const;
  const PFGridCalorimeter& grid_;
};

#endif
