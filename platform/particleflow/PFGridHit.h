#ifndef PLATFORM_PARTICLEFLOW_PFGRIDHIT_H
#define PLATFORM_PARTICLEFLOW_PFGRIDHIT_H

// What the grid calorimeter's shower generator puts into the event: calibrated cell energies
// (GeV) and times (ns), and the generated particles with the energy they deposited.

#include <cstdint>
#include <vector>

struct PFGridHit {
  uint32_t id = 0;
  float energy = 0;
  float time = 0;
  uint32_t flags = 0;  // crystal flags (bits numbered by EcalRecHit::Flags)
};

struct PFGridParticle {
  int pdgId = 0;            // 22 photon, 211 charged pion
  double energy = 0;        // GeV
  double eta = 0, phi = 0;  // direction from the origin
  double deposited = 0;     // energy written into cells, GeV
  double depositedEM = 0;   // of which in the electromagnetic layers (ECAL, preshower, HF_EM)
};

using PFGridHitCollection = std::vector<PFGridHit>;
using PFGridParticleCollection = std::vector<PFGridParticle>;

#endif
