#ifndef TRIGGER_DATAFORMATS_VEXELTOWERMAP_H
#define TRIGGER_DATAFORMATS_VEXELTOWERMAP_H

// The trigger towers of one layer: one tower per coordinate of the tower grid, found by its
// 16-bit tower id in constant time. Towers are kept in the order of the coordinate list.
//
//   l1t::VexelTowerMap map(coordinates, layer);    // every tower at zero energy
//   map.addEt(towerId, etEm, etHad);
//   sum += map;                                     // tower by tower, matched by id
//   for (const l1t::VexelTower& tower : sum.towers()) ...

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerCoord.h"

namespace l1t {

  class VexelTowerMap {
  public:
    // No towers, layer 0.
    VexelTowerMap() = default;
    // One zero-energy tower per coordinate, at the coordinate's direction. A coordinate whose
    // id repeats an earlier one is ignored.
    VexelTowerMap(const std::vector<VexelTowerCoord>& coordinates, int layer);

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

  private:
    VexelTower* findTower(std::uint16_t towerId);

    int layer_ = 0;
    std::vector<VexelTower> towers_;
    std::unordered_map<std::uint16_t, std::uint32_t> index_;  // tower id -> position in towers_
  };

}  // namespace l1t

#endif
