/*
 * Builds the clusters in two passes over the hits, with a pass over the tracks between them. The
 * first sums each cell's energy and notes which tracks have hits; the second needs those complete
 * sums to turn hits into fractions.
 */
#include "platform/fastsim/SimClusterMaker.h"

namespace vexfastsim {

  void SimClusterMaker::resetCells(std::size_t hits) {
    // At least twice as many slots as hits, so 100 hits give 256. This leaves free slots, without
    // which the probing in cell would not end.
    std::size_t cap = 16;
    while (cap < 2 * hits)
      cap *= 2;
    if (cells_.size() != cap)
      cells_.assign(cap, Cell{0, 0.f, false});
    else
      for (Cell& c : cells_)
        c.used = false;
  }

  // Finds the entry of a cell or creates it with zero energy. The reference is valid until the
  // next resetCells.
  SimClusterMaker::Cell& SimClusterMaker::cell(std::uint32_t id) {
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t s = std::size_t((std::uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 29) & mask;; s = (s + 1) & mask) {
      Cell& c = cells_[s];
      if (!c.used) {
        c = Cell{id, 0.f, true};
        return c;
      }
      if (c.id == id)
        return c;
    }
  }

  void SimClusterMaker::make(const FastShowerSimulator& simulator, const FastShowerSimulator::Output& out,
                             std::vector<SimCluster>& clusters) {
    clusters.clear();
    clusterOfTrack_.clear();
    // Total sensitive energy of every cell and the tracks that have hits.
    std::size_t nHits = 0;
    for (const auto& hits : out.hits)
      nHits += hits.size();
    resetCells(nHits);
    for (const auto& hits : out.hits)
      for (const PCaloHit& h : hits) {
        cell(h.id()).energy += float(h.energy());
        clusterOfTrack_.emplace(key(unsigned(h.geantTrackId()), h.eventId()), kNone);
      }
    // One cluster per such track, in track order.
    for (const SimTrack& t : out.tracks) {
      const auto it = clusterOfTrack_.find(key(t.trackId(), t.eventId()));
      if (it == clusterOfTrack_.end())
        continue;
      // Replaces the kNone placeholder with the cluster's index, which stays valid while the
      // vector grows.
      it->second = unsigned(clusters.size());
      clusters.emplace_back(t.type(), t.momentum(), t.trackId(), t.eventId());
    }
    for (int s = 0; s < FastShowerSimulator::kNSections; ++s)
      for (const PCaloHit& h : out.hits[s]) {
        // Hits of 3 and 1 units in one cell give their tracks fractions 0.75 and 0.25.
        const float total = cell(h.id()).energy;
        const auto track = clusterOfTrack_.find(key(unsigned(h.geantTrackId()), h.eventId()));
        // Hits of a track missing from the track list have no cluster.
        if (total <= 0.f || track->second == kNone)
          continue;
        SimCluster& c = clusters[track->second];
        c.addRecHitAndFraction(h.id(), float(h.energy()) / total);
        const double sf = simulator.samplingFraction(s, h.id());
        if (sf > 0)
          c.addSimEnergy(float(h.energy() / sf));
      }
  }

}  // namespace vexfastsim
