#ifndef TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP3DIMPL_H
#define TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP3DIMPL_H

// Trigger towers from the per-layer tower maps of one event: the maps are summed tower by tower
// over all layers, and every tower with positive transverse momentum is appended at crossing 0.
// The sums are kept in an array indexed by the 16-bit tower id, reused from call to call, so that
// the work is proportional to the towers the maps hold.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/MasslessDirection.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerMap.h"

class VexelTowerMap3DImpl {
public:
  VexelTowerMap3DImpl() = default;

  // Appends (does not clear first) the summed towers to crossing 0 of the output; an empty list
  // writes nothing. Towers come in order of first appearance over the maps; with `towerOrder`
  // (position of each tower id in the grid, -1 outside it) those of the grid come in grid order.
  // With `directions` (the grid's directions by position, beside `towerOrder`) a summed tower of
  // the grid whose direction is its grid position's gets its four-momentum without trigonometry.
  void buildTowerMap3D(const std::vector<edm::Ptr<l1t::VexelTowerMap>>& towerMapsPtrs,
                       BXVector<l1t::VexelTower>& towers, const std::vector<int>* towerOrder = nullptr,
                       const std::vector<l1t::MasslessDirection>* directions = nullptr);

private:
  struct Sum {
    double etEm = 0, etHad = 0;
    const l1t::VexelTower* first = nullptr;
  };
  void orderTowers(const std::vector<int>* towerOrder);
  // The direction of the grid position of that tower id, or null.
  static const l1t::MasslessDirection* directionOf(std::uint16_t id, const std::vector<int>* towerOrder,
                                                   const std::vector<l1t::MasslessDirection>* directions);

  std::vector<Sum> sums_;
  std::vector<std::uint16_t> seen_;
  std::vector<std::pair<long, std::uint16_t>> keyed_;
};

#endif
