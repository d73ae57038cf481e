#ifndef PLATFORM_DATAFORMATS_CALOPARTICLE_H
#define PLATFORM_DATAFORMATS_CALOPARTICLE_H

// A calorimeter particle: the simulated tracks of one particle that reached the calorimeter, the
// first being the track of the particle itself (its generator-particle index names the particle).

#include <vector>

#include "platform/dataformats/SimTrack.h"

class CaloParticle {
public:
  CaloParticle() = default;
  explicit CaloParticle(const SimTrack& track) : g4Tracks_{track} {}

  void addG4Track(const SimTrack& track) { g4Tracks_.push_back(track); }
  const std::vector<SimTrack>& g4Tracks() const { return g4Tracks_; }

private:
  std::vector<SimTrack> g4Tracks_;
};

using CaloParticleCollection = std::vector<CaloParticle>;

#endif
