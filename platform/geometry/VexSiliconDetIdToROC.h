#ifndef PLATFORM_GEOMETRY_VEXSILICONDETIDTOROC_H
#define PLATFORM_GEOMETRY_VEXSILICONDETIDTOROC_H

// Readout chips of a silicon wafer. The 48 trigger cells of a wafer (coordinates 0..7, the cell
// domain of a wafer with 4 cells a side) fall into three 16-cell rhombi turned by 120 degrees
// against each other: A (u < 4, v < 4), B (u >= 4, v < u) and C (v >= 4, v >= u). A coarse wafer
// (types 1, 2) reads each rhombus with one chip (1 = A, 2 = B, 3 = C); a fine wafer (type 0)
// with two, splitting each rhombus in halves of 8 (chips 1, 2 for A; 3, 4 for B; 5, 6 for C).

#include <array>
#include <utility>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"

class VexSiliconDetIdToROC {
public:
  VexSiliconDetIdToROC();

  // Chip of a trigger cell; 0 for coordinates outside the trigger-cell domain.
  int getROCNumber(int triggerCellU, int triggerCellV, int type) const;
  int getROCNumber(const VexelTriggerDetId& id) const {
    return getROCNumber(id.triggerCellU(), id.triggerCellV(), id.type());
  }
  // Chip of a cell, through its trigger cell.
  int getROCNumber(const VexSiliconDetId& id) const;
  // Trigger cells (u, v) of a chip; empty for a chip the wafer type does not have.
  const std::vector<std::pair<int, int>>& getTriggerId(int roc, int type) const;
  static int maxROC(int type) { return type == 0 ? 6 : 3; }

private:
  static constexpr int kSide = 2 * VexelTriggerDetId::kTriggerCellsPerSide;
  std::array<std::array<int, kSide * kSide>, 2> roc_;                     // fine, coarse
  std::array<std::array<std::vector<std::pair<int, int>>, 7>, 2> cells_;  // by chip number
};

#endif
