#ifndef PLATFORM_FASTSIM_SIMCLUSTERMAKER_H
#define PLATFORM_FASTSIM_SIMCLUSTERMAKER_H

// Calorimeter truth of the fast simulation: one SimCluster per simulated track that left energy
// in the calorimeter, in track order, listing its cells (in the order of its hits: section by
// section, within a section by cell id) with its fraction of each cell's sensitive energy summed
// over all tracks, and its absorbed energy (sensitive energy over the cell's sampling fraction).
// Tracks and hits are told apart by track id and event origin, so that hits of several events
// (signal and pile-up) keep one cluster per particle.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/SimCluster.h"
#include "platform/fastsim/FastShowerSimulator.h"

namespace vexfastsim {

  class SimClusterMaker {
  public:
    // Fills `clusters` (cleared first) from one event's simulation output.
    void make(const FastShowerSimulator& simulator, const FastShowerSimulator::Output& out,
              std::vector<SimCluster>& clusters);

  private:
    static constexpr unsigned kNone = 0xFFFFFFFFu;
    static std::uint64_t key(unsigned trackId, EncodedEventId origin) {
      return (std::uint64_t(origin.rawId()) << 32) | trackId;
    }
    // Summed sensitive energy by cell id: open addressing (power-of-two slots, linear probing),
    // storage reused from event to event.
    struct Cell {
      std::uint32_t id;
      float energy;
      bool used;
    };
    void resetCells(std::size_t hits);
    Cell& cell(std::uint32_t id);
    // Per-event buffers, reused.
    std::vector<Cell> cells_;
    std::unordered_map<std::uint64_t, unsigned> clusterOfTrack_;
  };

}  // namespace vexfastsim

#endif
