#ifndef PLATFORM_SIMULATION_G4TOUCHABLEHISTORY_H
#define PLATFORM_SIMULATION_G4TOUCHABLEHISTORY_H

// Where a point is in the volume tree: the placed volumes from the current one (depth 0) up to
// the world (depth GetHistoryDepth()). Asking for a depth beyond the world throws "LogicError".

#include <vector>

#include "platform/simulation/G4Types.h"

class G4VPhysicalVolume;

class G4VTouchable {
public:
  virtual ~G4VTouchable() = default;
  virtual const G4VPhysicalVolume* GetVolume(G4int depth = 0) const = 0;
  virtual G4int GetReplicaNumber(G4int depth = 0) const = 0;
  G4int GetCopyNumber(G4int depth = 0) const { return GetReplicaNumber(depth); }
  virtual G4int GetHistoryDepth() const = 0;
};

class G4TouchableHistory : public G4VTouchable {
public:
  G4TouchableHistory() = default;
  // Volumes from the current one (first) to the world (last).
  explicit G4TouchableHistory(std::vector<const G4VPhysicalVolume*> levels) : levels_(std::move(levels)) {}

  const G4VPhysicalVolume* GetVolume(G4int depth = 0) const override;
  G4int GetReplicaNumber(G4int depth = 0) const override;
  G4int GetHistoryDepth() const override { return static_cast<G4int>(levels_.size()) - 1; }

private:
  const G4VPhysicalVolume* level(G4int depth) const;
  std::vector<const G4VPhysicalVolume*> levels_;
};

#endif
