#ifndef PLATFORM_SIMULATION_G4VPHYSICALVOLUME_H
#define PLATFORM_SIMULATION_G4VPHYSICALVOLUME_H

// A placed volume: a logical volume at a translation inside its mother, with a copy number.
// The world is the one placement without a mother.

#include "platform/simulation/G4Types.h"

class G4LogicalVolume;

class G4VPhysicalVolume {
public:
  G4VPhysicalVolume(G4String name, G4LogicalVolume* logical, G4LogicalVolume* mother, G4ThreeVector translation,
                    G4int copyNo)
      : name_(std::move(name)), logical_(logical), mother_(mother), translation_(translation), copyNo_(copyNo) {}

  const G4String& GetName() const { return name_; }
  G4LogicalVolume* GetLogicalVolume() const { return logical_; }
  G4LogicalVolume* GetMotherLogical() const { return mother_; }
  const G4ThreeVector& GetTranslation() const { return translation_; }
  G4int GetCopyNo() const { return copyNo_; }

private:
  G4String name_;
  G4LogicalVolume* logical_;
  G4LogicalVolume* mother_;
  G4ThreeVector translation_;
  G4int copyNo_;
};

using G4PVPlacement = G4VPhysicalVolume;

#endif
