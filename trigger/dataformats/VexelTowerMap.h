#ifndef TRIGGER_DATAFORMATS_VEXELTOWERMAP_H
#define TRIGGER_DATAFORMATS_VEXELTOWERMAP_H

// The trigger towers of one layer: one tower per coordinate of the tower grid, found by its
// 16-bit tower id in constant time. Towers are kept in the order of the coordinate list.
//
//   l1t::VexelTowerMap map(coordinates, layer);    // every tower at zero energy
//   map.addEt(towerId, etEm, etHad);
//   sum += map;                                     // tower by tower, matched by id
//   for (const l1t::VexelTower& tower : sum.towers()) ...
//
// Maps are built and copied many times per event (one per layer), so the id index is one flat
// open-addressing table rather than a node-based hash map: building and copying a map is a
// few contiguous copies.

#include <cstdint>
#include <vector>

#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerCoord.h"

namespace l1t {

  class VexelTowerMap {
  public:
    // Largest number of towers a map can hold (every 16-bit id but one).
    static constexpr std::size_t kMaxTowers = 0xFFFF;

    // No towers, layer 0.
    VexelTowerMap() = default;
    // One zero-energy tower per coordinate, at the coordinate's direction. A coordinate whose
    // id repeats an earlier one is ignored.
    VexelTowerMap(const std::vector<VexelTowerCoord>& coordinates, int layer);
    // A map of that layer holding no tower yet, room made for n towers: the sparse maps of the
    // tower-map builder, which hold only the towers that received energy.
    VexelTowerMap(int layer, std::size_t n);

    int layer() const { return layer_; }
    const std::vector<VexelTower>& towers() const { return towers_; }
    std::size_t size() const { return towers_.size(); }
    // The tower of that id, or nullptr when the map holds none.
    const VexelTower* tower(std::uint16_t towerId) const;

    // Adds both energies to the tower of that id. An id the map does not hold (a direction
    // outside the tower grid) adds nothing and gives false.
    bool addEt(std::uint16_t towerId, float etEm, float etHad);

    // Adds the other map's energies tower by tower, matched by tower id; a tower the other
    // map has and this one lacks is added as a copy. The layer stays.
    VexelTowerMap& operator+=(const VexelTowerMap& other);
    // Adds a tower after the others; false (nothing added) when the map holds its id already.
    bool addTower(const VexelTower& tower);

  private:
    // Position of the tower of that id in towers_, or -1.
    long find(std::uint16_t towerId) const;
    // Appends a tower whose id the map does not hold yet to towers_ and the index.
    void appendNew(const VexelTower& tower);
    void rebuildIndex(std::size_t capacity);
    std::size_t slotOf(std::uint16_t towerId) const;

    int layer_ = 0;
    std::vector<VexelTower> towers_;
    // Slots of (id << 16) | (position + 1); 0 marks an empty slot. Never more than half full.
    std::vector<std::uint32_t> slots_;
  };

}  // namespace l1t

#endif
