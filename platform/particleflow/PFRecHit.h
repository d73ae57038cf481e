#ifndef PLATFORM_PARTICLEFLOW_PFRECHIT_H
#define PLATFORM_PARTICLEFLOW_PFRECHIT_H

// A particle-flow hit: one calorimeter cell with its energy, time, layer and depth, the cell's
// geometry, and links to its neighbours in the hit collection.
//
// The neighbour list holds indices into the (sorted) hit collection the hit belongs to: first
// the hit's 4-neighbours (nNeighbours4() of them), then, up to nNeighbours8(), its corner cells;
// further entries (cells of other depths, say) may follow. The list is stored in the hit itself
// (at most kMaxNeighbours entries), so that hits are plain values that copy and sort cheaply.

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/Ref.h"
#include "platform/geometry/CaloCellGeometry.h"
#include "platform/particleflow/PFLayer.h"

namespace reco {

  class PFRecHit {
  public:
    static constexpr unsigned kMaxNeighbours = 16;

    PFRecHit() = default;
    PFRecHit(uint32_t detId, PFLayer::Layer layer, float energy, const CaloCellGeometry& cell, int depth = 0,
             float time = 0.f)
        : cell_(cell), detId_(detId), energy_(energy), time_(time), layer_(layer), depth_(depth) {}

    uint32_t detId() const { return detId_; }
    PFLayer::Layer layer() const { return layer_; }
    int depth() const { return depth_; }
    void setDepth(int d) { depth_ = d; }
    float energy() const { return energy_; }
    void setEnergy(float e) { energy_ = e; }
    float time() const { return time_; }
    void setTime(float t) { time_ = t; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t f) { flags_ = f; }

    const CaloCellGeometry& caloCell() const { return cell_; }
    const GlobalPoint& position() const { return cell_.getPosition(); }

    std::span<const unsigned> neighbours() const { return {neighbours_.data(), nNeighbours_}; }
    unsigned nNeighbours4() const { return n4_; }
    unsigned nNeighbours8() const { return n8_; }
    // The first n entries of the neighbour list (n clipped to its length).
    std::span<const unsigned> neighbours(unsigned n) const {
      return {neighbours_.data(), n < nNeighbours_ ? n : nNeighbours_};
    }
    std::span<const unsigned> neighbours4() const { return neighbours(n4_); }
    std::span<const unsigned> neighbours8() const { return neighbours(n8_); }

    // Sets the whole list; n4 <= n8 <= list size. Throws "TooManyNeighbours" beyond capacity
    // and "BadNeighbourCounts" for inconsistent counts.
    void setNeighbours(std::span<const unsigned> list, unsigned n4, unsigned n8);
    // Appends one entry after the others (counts unchanged).
    void addNeighbour(unsigned index);
    void clearNeighbours() { nNeighbours_ = n4_ = n8_ = 0; }

  private:
    CaloCellGeometry cell_;
    uint32_t detId_ = 0;
    float energy_ = 0.f;
    float time_ = 0.f;
    PFLayer::Layer layer_ = PFLayer::NONE;
    int depth_ = 0;
    uint32_t flags_ = 0;
    std::array<unsigned, kMaxNeighbours> neighbours_{};
    unsigned char nNeighbours_ = 0, n4_ = 0, n8_ = 0;
  };

  using PFRecHitCollection = std::vector<PFRecHit>;
  using PFRecHitRef = edm::Ref<PFRecHitCollection>;

  std::ostream& operator<<(std::ostream& os, const PFRecHit& hit);

}  // namespace reco

#endif
