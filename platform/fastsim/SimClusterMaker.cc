#include "platform/fastsim/SimClusterMaker.h"

namespace vexfastsim {

  void SimClusterMaker::make(const FastShowerSimulator& simulator, const FastShowerSimulator::Output& out,
                             std::vector<SimCluster>& clusters) {
    clusters.clear();
    cellEnergy_.clear();
    clusterOfTrack_.clear();
    // Total sensitive energy of every cell and the tracks that have hits.
    std::size_t nHits = 0;
    for (const auto& hits : out.hits)
      nHits += hits.size();
    cellEnergy_.reserve(nHits);
    for (const auto& hits : out.hits)
      for (const PCaloHit& h : hits) {
        cellEnergy_[h.id()] += float(h.energy());
        clusterOfTrack_.emplace(key(unsigned(h.geantTrackId()), h.eventId()), kNone);
      }
    // One cluster per such track, in track order.
    for (const SimTrack& t : out.tracks) {
      const auto it = clusterOfTrack_.find(key(t.trackId(), t.eventId()));
      if (it == clusterOfTrack_.end())
        continue;
      it->second = unsigned(clusters.size());
      clusters.emplace_back(t.type(), t.momentum(), t.trackId(), t.eventId());
    }
    for (int s = 0; s < FastShowerSimulator::kNSections; ++s)
      for (const PCaloHit& h : out.hits[s]) {
        const float total = cellEnergy_.find(h.id())->second;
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
