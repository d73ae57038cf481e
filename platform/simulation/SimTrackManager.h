#ifndef PLATFORM_SIMULATION_SIMTRACKMANAGER_H
#define PLATFORM_SIMULATION_SIMTRACKMANAGER_H

// The tracks of the event being simulated, as the stepping engine starts them: id, parent,
// particle, energy and start point. Track ids run from 1 in start order, so lookups are by index.

#include <vector>

#include "platform/simulation/G4Types.h"

class G4Track;

class SimTrackManager {
public:
  struct TrackInfo {
    G4int trackID;
    G4int parentID;
    G4int pdg;
    G4double kineticEnergy;  // MeV, at the start
    G4ThreeVector vertex;    // mm
  };

  void reset() { tracks_.clear(); }
  void addTrack(const G4Track& track);
  std::size_t size() const { return tracks_.size(); }
  const std::vector<TrackInfo>& tracks() const { return tracks_; }
  // The track with this id, or null.
  const TrackInfo* trackInfo(G4int trackID) const;
  // The id of the primary the track descends from (itself for a primary); 0 if unknown.
  G4int primaryAncestor(G4int trackID) const;

private:
  std::vector<TrackInfo> tracks_;  // index = track id - 1
};

#endif
