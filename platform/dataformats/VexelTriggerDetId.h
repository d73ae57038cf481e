#ifndef PLATFORM_DATAFORMATS_VEXELTRIGGERDETID_H
#define PLATFORM_DATAFORMATS_VEXELTRIGGERDETID_H

// Trigger-cell id (detector 11):
//   trigger-cell u bits 0-3, v bits 4-7,
//   wafer u magnitude bits 8-11 with its sign (1 = negative) in bit 12,
//   wafer v magnitude bits 13-16 with its sign in bit 17,
//   layer bits 18-22, type bits 23-24, trigger sub-detector bits 25-26, negative side bit 27.
//
// A trigger cell groups the cells of its wafer that fold onto it: 3 x 3 cells in a fine wafer
// (type 0, 12 cells a side), 2 x 2 cells otherwise (8 cells a side). cellU()/cellV() list them.

#include <utility>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexelTriggerSubdetector.h"

class VexelTriggerDetId : public DetId {
public:
  static constexpr int kCellUOffset = 0, kCellVOffset = 4, kCellMask = 0xF;
  static constexpr int kWaferUOffset = 8, kWaferUSignOffset = 12;
  static constexpr int kWaferVOffset = 13, kWaferVSignOffset = 17, kWaferMask = 0xF;
  static constexpr int kLayerOffset = 18, kLayerMask = 0x1F;
  static constexpr int kTypeOffset = 23, kTypeMask = 0x3;
  static constexpr int kSubdetOffset = 25, kSubdetMask = 0x3;
  static constexpr int kZsideOffset = 27;
  // Trigger cells per wafer side (both wafer kinds): trigger-cell coordinates run over 0..7.
  static constexpr int kTriggerCellsPerSide = 4;

  constexpr VexelTriggerDetId() : DetId() {}
  constexpr VexelTriggerDetId(uint32_t raw) : DetId(raw) {}
  constexpr VexelTriggerDetId(const DetId& id) : DetId(id) {}
  VexelTriggerDetId(int subdet, int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV);

  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? -1 : 1; }
  constexpr int subdet() const { return (id_ >> kSubdetOffset) & kSubdetMask; }
  constexpr int type() const { return (id_ >> kTypeOffset) & kTypeMask; }
  constexpr int layer() const { return (id_ >> kLayerOffset) & kLayerMask; }
  constexpr int triggerCellU() const { return (id_ >> kCellUOffset) & kCellMask; }
  constexpr int triggerCellV() const { return (id_ >> kCellVOffset) & kCellMask; }
  std::pair<int, int> triggerCellUV() const { return {triggerCellU(), triggerCellV()}; }
  constexpr int waferUAbs() const { return (id_ >> kWaferUOffset) & kWaferMask; }
  constexpr int waferVAbs() const { return (id_ >> kWaferVOffset) & kWaferMask; }
  constexpr int waferU() const { return ((id_ >> kWaferUSignOffset) & 1) ? -waferUAbs() : waferUAbs(); }
  constexpr int waferV() const { return ((id_ >> kWaferVSignOffset) & 1) ? -waferVAbs() : waferVAbs(); }
  std::pair<int, int> waferUV() const { return {waferU(), waferV()}; }
  constexpr bool isEE() const { return subdet() == VexelEETrigger; }
  constexpr bool isHSilicon() const { return subdet() == VexelHSiTrigger; }
  constexpr bool isProw() const { return subdet() == ProwTrigger; }

  // Cell coordinates of the cells of this trigger cell (equally long; empty for coordinates
  // outside the trigger-cell domain). Each cell of a wafer belongs to exactly one trigger cell.
  std::vector<int> cellU() const;
  std::vector<int> cellV() const;
  std::vector<std::pair<int, int>> cellUV() const;

  // Wafer size (cells a side) and fold divisor of a wafer type: (12, 3) for type 0, (8, 2) otherwise.
  static constexpr int waferCells(int type) { return type == 0 ? 12 : 8; }
  static constexpr int foldDivisor(int type) { return type == 0 ? 3 : 2; }
  // The trigger-cell coordinates of cell (u, v) of a wafer of the given type.
  static std::pair<int, int> foldCell(int cellU, int cellV, int type);
  // The cells (u, v) of trigger cell (tcU, tcV) in a wafer of the given type; empty outside the domain.
  static const std::vector<std::pair<int, int>>& cellsOfTriggerCell(int tcU, int tcV, int type);
};

#endif
