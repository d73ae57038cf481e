#ifndef PLATFORM_DATAFORMATS_VEXSILICONDETID_H
#define PLATFORM_DATAFORMATS_VEXSILICONDETID_H

// Silicon cell id of the EE (detector 8) and hadronic silicon (detector 9) sections:
//   cell u bits 0-4, cell v bits 5-9,
//   wafer u magnitude bits 10-13 with its sign (1 = negative) in bit 14,
//   wafer v magnitude bits 15-18 with its sign in bit 19,
//   layer bits 20-24, negative side bit 25, thickness type bits 26-27
//   (0 = 120 um, 1 = 200 um, 2 = 300 um).

#include <utility>

#include "platform/dataformats/DetId.h"

class VexSiliconDetId : public DetId {
public:
  enum WaferType { VexelFine = 0, VexelCoarseThin = 1, VexelCoarseThick = 2 };

  static constexpr int kCellUOffset = 0, kCellVOffset = 5, kCellMask = 0x1F;
  static constexpr int kWaferUOffset = 10, kWaferUSignOffset = 14;
  static constexpr int kWaferVOffset = 15, kWaferVSignOffset = 19, kWaferMask = 0xF;
  static constexpr int kLayerOffset = 20, kLayerMask = 0x1F;
  static constexpr int kZsideOffset = 25;
  static constexpr int kTypeOffset = 26, kTypeMask = 0x3;
  static constexpr int kMaxWafer = kWaferMask;  // largest wafer coordinate magnitude

  constexpr VexSiliconDetId() : DetId() {}
  constexpr VexSiliconDetId(uint32_t raw) : DetId(raw) {}
  constexpr VexSiliconDetId(const DetId& id) : DetId(id) {}
  // Fields masked to their widths; side > 0 is the positive endcap.
  VexSiliconDetId(DetId::Detector det, int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV);

  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? -1 : 1; }
  constexpr int type() const { return (id_ >> kTypeOffset) & kTypeMask; }
  constexpr int layer() const { return (id_ >> kLayerOffset) & kLayerMask; }
  constexpr int cellU() const { return (id_ >> kCellUOffset) & kCellMask; }
  constexpr int cellV() const { return (id_ >> kCellVOffset) & kCellMask; }
  std::pair<int, int> cellUV() const { return {cellU(), cellV()}; }
  constexpr int waferUAbs() const { return (id_ >> kWaferUOffset) & kWaferMask; }
  constexpr int waferVAbs() const { return (id_ >> kWaferVOffset) & kWaferMask; }
  constexpr int waferU() const { return ((id_ >> kWaferUSignOffset) & 1) ? -waferUAbs() : waferUAbs(); }
  constexpr int waferV() const { return ((id_ >> kWaferVSignOffset) & 1) ? -waferVAbs() : waferVAbs(); }
  std::pair<int, int> waferUV() const { return {waferU(), waferV()}; }
  constexpr bool isEE() const { return det() == DetId::VexelEE; }
  constexpr bool isHE() const { return det() == DetId::VexelHSi; }
  constexpr bool isForward() const { return true; }
  // Number of cells along a wafer side: 12 for the fine type, 8 otherwise.
  constexpr int nCells() const { return type() == VexelFine ? 12 : 8; }
  // The id of the wafer: same fields with both cell coordinates 0.
  VexSiliconDetId waferId() const {
    return VexSiliconDetId(id_ & ~((uint32_t(kCellMask) << kCellUOffset) | (uint32_t(kCellMask) << kCellVOffset)));
  }
};

#endif
