/*
 * Relies on tracks being added with consecutive ids from 1, so that an id minus one is its index.
 * Adding enforces this, and both lookups depend on it.
 */
#include "platform/simulation/SimTrackManager.h"

#include "platform/framework/Exception.h"
#include "platform/simulation/G4Track.h"

void SimTrackManager::addTrack(const G4Track& t) {
  if (t.GetTrackID() != static_cast<G4int>(tracks_.size()) + 1)
    throw vyr::Exception("LogicError") << "track " << t.GetTrackID() << " started out of order (expected "
                                       << tracks_.size() + 1 << ")";
  tracks_.push_back({t.GetTrackID(), t.GetParentID(), t.GetDefinition()->GetPDGEncoding(), t.GetKineticEnergy(),
                     t.GetVertexPosition()});
}

const SimTrackManager::TrackInfo* SimTrackManager::trackInfo(G4int id) const {
  return id >= 1 && id <= static_cast<G4int>(tracks_.size()) ? &tracks_[id - 1] : nullptr;
}

// With parents 1 -> 0, 2 -> 1 and 3 -> 2, id 3 leads to 1. An unknown id, or a parent that is not
// recorded, ends the walk with 0.
G4int SimTrackManager::primaryAncestor(G4int id) const {
  // Parents always start before their daughters, so the walk ends.
  for (const TrackInfo* t = trackInfo(id); t; t = trackInfo(t->parentID))
    if (t->parentID == 0)
      return t->trackID;
  return 0;
}
