#ifndef PLATFORM_SIMULATION_G4PARTICLEDEFINITION_H
#define PLATFORM_SIMULATION_G4PARTICLEDEFINITION_H

// Particle species known to the transport: name, PDG code, mass and charge. FindParticle gives
// null for a code the table does not know.

#include "platform/simulation/G4Types.h"

class G4ParticleDefinition {
public:
  G4ParticleDefinition(G4String name, G4int pdg, G4double mass, G4double charge)
      : name_(std::move(name)), pdg_(pdg), mass_(mass), charge_(charge) {}
  const G4String& GetParticleName() const { return name_; }
  G4int GetPDGEncoding() const { return pdg_; }
  G4double GetPDGMass() const { return mass_; }      // MeV
  G4double GetPDGCharge() const { return charge_; }  // units of the positron charge
  // Electrons, positrons and photons: their energy goes to the electromagnetic part of a hit.
  bool isElectromagnetic() const { return pdg_ == 11 || pdg_ == -11 || pdg_ == 22; }

private:
  G4String name_;
  G4int pdg_;
  G4double mass_;
  G4double charge_;
};

class G4ParticleTable {
public:
  static const G4ParticleTable* GetParticleTable();
  const G4ParticleDefinition* FindParticle(G4int pdg) const;
};

#endif
