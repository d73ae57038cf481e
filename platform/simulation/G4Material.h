#ifndef PLATFORM_SIMULATION_G4MATERIAL_H
#define PLATFORM_SIMULATION_G4MATERIAL_H

// A material as the transport and the sensitive detectors see it: name, density, effective
// atomic number and mass, radiation and nuclear interaction lengths, mean excitation energy.
// Values are in internal units (density in CLHEP's g/cm3 scale, lengths in mm, energies in MeV).

#include "platform/simulation/G4Types.h"

class G4Material {
public:
  struct Properties {
    double density;         // internal units
    double z;               // effective atomic number
    double a;               // effective atomic mass, g/mole (plain number)
    double radLength;       // mm
    double intLength;       // mm
    double meanExcitation;  // MeV
  };

  G4Material(G4String name, const Properties& p);

  const G4String& GetName() const { return name_; }
  G4double GetDensity() const { return p_.density; }
  G4double GetRadlen() const { return p_.radLength; }
  G4double GetNuclearInterLength() const { return p_.intLength; }
  G4double GetZ() const { return p_.z; }
  G4double GetA() const { return p_.a; }
  G4double GetMeanExcitationEnergy() const { return p_.meanExcitation; }
  // Z/A in mole/g, the factor of the ionisation loss.
  G4double GetZOverA() const { return p_.z / p_.a; }
  // Density in g/cm3 as a plain number.
  G4double GetDensityInGramPerCm3() const { return p_.density / (CLHEP::g / CLHEP::cm3); }

private:
  G4String name_;
  Properties p_;
};

#endif
