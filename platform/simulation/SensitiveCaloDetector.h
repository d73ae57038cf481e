#ifndef PLATFORM_SIMULATION_SENSITIVECALODETECTOR_H
#define PLATFORM_SIMULATION_SENSITIVECALODETECTOR_H

// The kind of sensitive detector the simulation module drives: it gives the unit id of a step
// and hands over the hits of the event as PCaloHit records, per read-out name.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/PCaloHit.h"
#include "platform/simulation/G4VSensitiveDetector.h"

class SensitiveCaloDetector : public G4VSensitiveDetector {
public:
  SensitiveCaloDetector(const std::string& name, std::vector<std::string> readoutNames)
      : G4VSensitiveDetector(name), names_(std::move(readoutNames)) {}

  virtual std::uint32_t setDetUnitId(const G4Step* step) = 0;
  // Appends the hits of the event kept under the read-out name `hname`.
  virtual void fillHits(PCaloHitContainer& hits, const std::string& hname) = 0;
  // Collection names: the read-out names this detector fills.
  const std::vector<std::string>& getNames() const { return names_; }

private:
  std::vector<std::string> names_;
};

#endif
