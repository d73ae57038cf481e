#ifndef PLATFORM_DATAFORMATS_VEXELDETID_H
#define PLATFORM_DATAFORMATS_VEXELDETID_H

// Older Vexel cell id (detector 6, sub-detector 3 EE, 4 front hadronic, 5 back hadronic):
//   cell bits 0-7, wafer number bits 8-17, wafer type bit 18 (set for a positive type),
//   layer within the section bits 19-23, positive side bit 24.
// The trigger geometry also uses it as the silicon module id, the module number in the wafer field.

#include "platform/dataformats/DetId.h"

class VexelDetId : public DetId {
public:
  static constexpr int kCellOffset = 0, kCellMask = 0xFF;
  static constexpr int kWaferOffset = 8, kWaferMask = 0x3FF;
  static constexpr int kWaferTypeOffset = 18, kWaferTypeMask = 0x1;
  static constexpr int kLayerOffset = 19, kLayerMask = 0x1F;
  static constexpr int kZsideOffset = 24;

  constexpr VexelDetId() : DetId() {}
  constexpr VexelDetId(uint32_t raw) : DetId(raw) {}
  constexpr VexelDetId(const DetId& id) : DetId(id) {}
  VexelDetId(int subdet, int zp, int layer, int waferType, int wafer, int cell);

  constexpr ForwardSubdetector subdet() const { return ForwardSubdetector(subdetId()); }
  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? 1 : -1; }
  constexpr int layer() const { return (id_ >> kLayerOffset) & kLayerMask; }
  constexpr int wafer() const { return (id_ >> kWaferOffset) & kWaferMask; }
  constexpr int cell() const { return (id_ >> kCellOffset) & kCellMask; }
  // 1 when the wafer-type bit is set, -1 otherwise.
  constexpr int waferTypeL() const { return ((id_ >> kWaferTypeOffset) & kWaferTypeMask) ? 1 : -1; }
  constexpr bool isEE() const { return subdet() == VexEE; }
  constexpr bool isHE() const { return subdet() == VexHEF || subdet() == VexHEB; }
};

#endif
