/*
 * Holds the fixed table of particle species and looks them up by PDG code; the table object itself
 * carries no data.
 */
#include "platform/simulation/G4ParticleDefinition.h"

#include <array>

namespace {
  using CLHEP::MeV;
  // Masses from the particle data tables (MeV).
  const std::array<G4ParticleDefinition, 17> kParticles{{
      {"e-", 11, 0.51099895 * MeV, -1},
      {"e+", -11, 0.51099895 * MeV, +1},
      {"gamma", 22, 0, 0},
      {"mu-", 13, 105.6583755 * MeV, -1},
      {"mu+", -13, 105.6583755 * MeV, +1},
      {"pi+", 211, 139.57039 * MeV, +1},
      {"pi-", -211, 139.57039 * MeV, -1},
      {"kaon+", 321, 493.677 * MeV, +1},
      {"kaon-", -321, 493.677 * MeV, -1},
      {"proton", 2212, 938.27208816 * MeV, +1},
      {"anti_proton", -2212, 938.27208816 * MeV, -1},
      {"geantino", 0, 0, 0},
      {"chargedgeantino", 1000000, 0, +1},
      {"deuteron", 1000010020, 1875.612928 * MeV, +1},
      {"alpha", 1000020040, 3727.3794066 * MeV, +2},
      {"neutron", 2112, 939.56542052 * MeV, 0},
      {"pi0", 111, 134.9768 * MeV, 0},
  }};
}  // namespace

const G4ParticleTable* G4ParticleTable::GetParticleTable() {
  static const G4ParticleTable table;
  return &table;
}

// Scans the array for an exact, signed match: 11 gives the electron, -11 the positron, and 0 the
// geantino rather than null. The pointer refers to static storage, so callers must not delete it,
// and repeated lookups of one code return the same address.
const G4ParticleDefinition* G4ParticleTable::FindParticle(G4int pdg) const {
  for (const auto& p : kParticles)
    if (p.GetPDGEncoding() == pdg)
      return &p;
  return nullptr;
}
