#ifndef PLATFORM_SIMULATION_G4VSENSITIVEDETECTOR_H
#define PLATFORM_SIMULATION_G4VSENSITIVEDETECTOR_H

// A sensitive detector: given every step taken inside the logical volumes it is attached to.

#include "platform/simulation/G4Types.h"

class G4Step;
class G4TouchableHistory;

class G4VSensitiveDetector {
public:
  explicit G4VSensitiveDetector(G4String name) : name_(std::move(name)) {}
  virtual ~G4VSensitiveDetector() = default;
  const G4String& GetName() const { return name_; }
  // Returns whether the step made or changed a hit.
  virtual G4bool ProcessHits(G4Step* step, G4TouchableHistory* history) = 0;

private:
  G4String name_;
};

#endif
