/*
 * Both public queries go through one range-checked lookup, so a depth outside the stored levels
 * gives the same error whether a volume or its copy number was asked for.
 */
#include "platform/simulation/G4TouchableHistory.h"

#include "platform/framework/Exception.h"
#include "platform/simulation/G4VPhysicalVolume.h"

const G4VPhysicalVolume* G4TouchableHistory::level(G4int depth) const {
  // The cast keeps the comparison signed. A default-constructed history has no levels, so even
  // depth 0 throws, and the message then leaves out the current volume.
  if (depth < 0 || depth >= static_cast<G4int>(levels_.size()))
    throw vyr::Exception("LogicError") << "touchable depth " << depth << " requested, but the history has "
                                       << levels_.size() << " levels"
                                       << (levels_.empty() ? "" : " (current volume " + levels_[0]->GetName() + ")");
  return levels_[depth];
}

const G4VPhysicalVolume* G4TouchableHistory::GetVolume(G4int depth) const { return level(depth); }

G4int G4TouchableHistory::GetReplicaNumber(G4int depth) const { return level(depth)->GetCopyNo(); }
