#ifndef TRIGGER_FRONTEND_COARSEMAPPING_VEXELCOARSETRIGGERCELLMAPPING_H
#define TRIGGER_FRONTEND_COARSEMAPPING_VEXELCOARSETRIGGERCELLMAPPING_H

// Groups neighbouring trigger cells of one module into coarse trigger cells of 1, 2, 4, 8 or 16
// trigger cells, the size chosen per (layer with offset, thickness index) slot.
//
// Silicon coarse ids keep bits 8-31 of the trigger cell, hold the readout chip in bits 4-7 and a
// masked local code of the cell within its chip in bits 0-3. A coarse wafer reads its 48 trigger
// cells with three chips of 16 cells:
//   chip 1: u 0-3, v - u 0-3      local code (v - u) | 4u
//   chip 2: v 0-3, u - v 1-4      local code v | 4(u - v - 1)
//   chip 3: u 4-7, v 4-7          local code (7 - u) | 4(v - 4)
// Scintillator coarse ids keep bits 17-31 of the trigger cell and hold (ring - 1) in bits 9-16 and
// (phi - 1) in bits 0-8, both masked. A mask keeps the code bits that tell coarse cells apart;
// the bits it clears are merged.
//
// The owner refreshes the tools with eventSetup every event before any query.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/dataformats/GlobalPoint.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

namespace edm {
  class EventSetup;
}

class VexelCoarseTriggerCellMapping {
public:
  static constexpr unsigned kLayerStride = 52;
  static constexpr unsigned kNSlots = 212;

  explicit VexelCoarseTriggerCellMapping(const std::vector<unsigned>& sizes);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  uint32_t getCoarseTriggerCellId(uint32_t tc) const;
  // The valid trigger cells of a coarse cell, in the order of their local codes.
  std::vector<uint32_t> getConstituentTriggerCells(uint32_t ctcId) const;
  // The first valid constituent of the coarse cell of `tc`; std::out_of_range when it has none.
  uint32_t getRepresentativeDetId(uint32_t tc) const;
  // Mean position of the valid constituents (not-a-number coordinates when there is none).
  GlobalPoint getCoarseTriggerCellPosition(uint32_t ctcId) const;

  // The same constituents as getConstituentTriggerCells, without building a list; f may return
  // false to stop the walk (any other return type walks them all).
  template <typename F>
  void forEachConstituent(uint32_t ctcId, F&& f) const;
  unsigned numberOfConstituents(uint32_t ctcId) const;

  // Readout chip (1-3) of trigger cell (u, v) of a coarse wafer; 0 outside the wafer.
  static int readoutChip(int u, int v);
  // Slot of an id (layer with offset + 52 x thickness index) and its size; std::out_of_range for
  // an id without a layer or beyond the list.
  // Ids of an unknown kind (no layer) that have no coarse code give kNoSlot.
  static constexpr unsigned kNoSlot = 0xFFFFFFFF;
  unsigned slotOf(uint32_t id) const;
  unsigned coarseSize(uint32_t id) const { return sizes_.at(slotOf(id)); }

private:
  static void checkSizeValidity(int size);
  const VexelTriggerGeometryBase& triggerGeometry() const;
  static bool isCoarseCode(uint32_t id) { return (id >> 28) == 10 || (id >> 28) == 11; }
  // Every candidate of a coarse id (valid or not), in increasing order of the merged code bits,
  // until f returns false.
  template <typename F>
  void forEachCandidate(uint32_t ctcId, F&& f) const;

  VexelTriggerTools triggerTools_;
  std::vector<unsigned> sizes_;
  std::vector<uint8_t> siliconMask_;  // per slot, from the size
  std::vector<uint32_t> scintillatorMask_;
};

template <typename F>
void VexelCoarseTriggerCellMapping::forEachCandidate(uint32_t ctcId, F&& f) const {
  const unsigned slot = slotOf(ctcId);
  if (!isCoarseCode(ctcId))
    return;
  if (triggerTools_.isSilicon(DetId(ctcId))) {
    const uint32_t free = ~uint32_t(siliconMask_[slot]) & 0xFu;
    const uint32_t chip = (ctcId >> 4) & 0xFu;
    uint32_t i = 0;
    do {
      const uint32_t x = i | ctcId;
      const int a = int(x & 3u), b = int((x >> 2) & 3u);
      int u = 0, v = 0;
      switch (chip) {
        case 1:
          u = b;
          v = a + b;
          break;
        case 2:
          u = a + b + 1;
          v = a;
          break;
        case 3:
          u = 7 - a;
          v = b + 4;
          break;
        default:
          break;
      }
      if (!f((ctcId & 0xFFFFFF00u) | (uint32_t(v) << 4) | uint32_t(u)))
        return;
      i = ((i | ~free) + 1) & free;  // next subset of the free bits, in increasing order
    } while (i != 0);
  } else {
    const uint32_t free = ~scintillatorMask_[slot] & 0x1FFFFu;
    uint32_t i = 0;
    do {
      const uint32_t x = i | ctcId;
      const uint32_t ring = (x >> 9) & 0xFFu, phi = x & 0x1FFu;
      if (!f((ctcId & 0xFFFE0000u) | (((ring + 1) & 0xFFu) << 9) | ((phi + 1) & 0x1FFu)))
        return;
      i = ((i | ~free) + 1) & free;
    } while (i != 0);
  }
}

template <typename F>
void VexelCoarseTriggerCellMapping::forEachConstituent(uint32_t ctcId, F&& f) const {
  const VexelTriggerGeometryBase& geometry = triggerGeometry();
  forEachCandidate(ctcId, [&](uint32_t tc) -> bool {
    if (!geometry.validTriggerCell(tc))
      return true;
    if constexpr (std::is_same_v<decltype(f(tc)), bool>)
      return f(tc);
    else {
      f(tc);
      return true;
    }
  });
}

#endif
