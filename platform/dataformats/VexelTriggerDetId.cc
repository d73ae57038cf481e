/*
 * Packs trigger-cell ids and maps between a wafer's cells and its trigger cells. foldCell() is the
 * one definition of the mapping: the tables behind cellsOfTriggerCell() are filled by running it
 * over the whole wafer, so both directions agree. cellU(), cellV() and cellUV() decode the id's
 * own fields and copy from those shared tables.
 */
#include "platform/dataformats/VexelTriggerDetId.h"

#include <array>
#include <cstdlib>

VexelTriggerDetId::VexelTriggerDetId(int subdet, int zp, int type, int layer, int waferU, int waferV, int cellU,
                                     int cellV)
    : DetId(DetId::VexelTrigger, 0) {
  // Wafer coordinates are stored as magnitude and sign, so -3 becomes 3 with the sign bit set.
  id_ |= (uint32_t(subdet & kSubdetMask) << kSubdetOffset) | ((zp < 0 ? 1u : 0u) << kZsideOffset) |
         (uint32_t(type & kTypeMask) << kTypeOffset) | (uint32_t(layer & kLayerMask) << kLayerOffset) |
         (uint32_t(std::abs(waferU) & kWaferMask) << kWaferUOffset) | ((waferU < 0 ? 1u : 0u) << kWaferUSignOffset) |
         (uint32_t(std::abs(waferV) & kWaferMask) << kWaferVOffset) | ((waferV < 0 ? 1u : 0u) << kWaferVSignOffset) |
         (uint32_t(cellU & kCellMask) << kCellUOffset) | (uint32_t(cellV & kCellMask) << kCellVOffset);
}

std::pair<int, int> VexelTriggerDetId::foldCell(int u, int v, int type) {
  const int d = foldDivisor(type);
  const int n = waferCells(type);
  int tu = u / d, tv = v / d;
  // In a fine wafer (2, 7) gives tu = 0 and tv = 0 + 5 / 3 = 1.
  if (u < n && u <= v) {
    tv = tu + (v - u) / d;
  } else if (u < n) {
    // Here u > v, so the numerator cannot be negative: (1, 0) with divisor 3 gives 0 / 3 + 1 = 1.
    tu = (u - v % d - 1) / d + 1;
  } else if (v < n) {
    tu = (u - v % d - 1) / d + 1;
  }
  return {tu, tv};
}

namespace {
  constexpr int kSide = 2 * VexelTriggerDetId::kTriggerCellsPerSide;  // trigger-cell coordinates 0..7
  using CellList = std::vector<std::pair<int, int>>;

  // Inverse of the fold for one wafer kind, built once from every cell of the wafer.
  struct FoldTable {
    std::array<CellList, kSide * kSide> cells;
    explicit FoldTable(int type) {
      const int n = VexelTriggerDetId::waferCells(type);
      for (int u = 0; u < 2 * n; ++u)
        for (int v = 0; v < 2 * n; ++v) {
          // Cuts the 2n x 2n square down to the wafer's hexagon of 3 * n * n cells.
          if (v - u >= n || u - v > n)
            continue;
          auto [tu, tv] = VexelTriggerDetId::foldCell(u, v, type);
          cells[tu * kSide + tv].emplace_back(u, v);
        }
    }
  };

  const FoldTable& foldTable(int type) {
    // Both tables are built on the first call, whichever type asks; every nonzero type shares the
    // coarse one.
    static const FoldTable fine(0), coarse(1);
    return type == 0 ? fine : coarse;
  }
}  // namespace

const std::vector<std::pair<int, int>>& VexelTriggerDetId::cellsOfTriggerCell(int tcU, int tcV, int type) {
  static const CellList empty;
  // An id can hold coordinates up to 15; unchecked, (0, 8) would read the list of (1, 0).
  if (tcU < 0 || tcV < 0 || tcU >= kSide || tcV >= kSide)
    return empty;
  return foldTable(type).cells[tcU * kSide + tcV];
}

std::vector<std::pair<int, int>> VexelTriggerDetId::cellUV() const {
  return cellsOfTriggerCell(triggerCellU(), triggerCellV(), type());
}

std::vector<int> VexelTriggerDetId::cellU() const {
  const auto& cells = cellsOfTriggerCell(triggerCellU(), triggerCellV(), type());
  std::vector<int> out;
  out.reserve(cells.size());
  for (const auto& c : cells)
    out.push_back(c.first);
  return out;
}

std::vector<int> VexelTriggerDetId::cellV() const {
  const auto& cells = cellsOfTriggerCell(triggerCellU(), triggerCellV(), type());
  std::vector<int> out;
  out.reserve(cells.size());
  for (const auto& c : cells)
    out.push_back(c.second);
  return out;
}
