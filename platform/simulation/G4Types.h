#ifndef PLATFORM_SIMULATION_G4TYPES_H
#define PLATFORM_SIMULATION_G4TYPES_H

// Basic names of the simulation toolkit layer: scalar aliases and the three-vector (CLHEP's).
// Units are CLHEP's internal ones throughout: MeV, mm, ns.

#include <string>

#include <CLHEP/Units/PhysicalConstants.h>
#include <CLHEP/Units/SystemOfUnits.h>
#include <CLHEP/Vector/ThreeVector.h>

using G4double = double;
using G4float = float;
using G4int = int;
using G4bool = bool;
using G4String = std::string;
using G4ThreeVector = CLHEP::Hep3Vector;

#endif
