/*
 * Each accessor decodes its field from the one packed id by shift and mask, so nothing is cached
 * and copies stay as small as the base id. The offsets and masks are shared with the packing
 * constructor, which keeps both directions consistent. Layers are stored from 0 and wafer
 * coordinates as magnitude and sign.
 */
#ifndef PLATFORM_DATAFORMATS_PROWDETID_H
#define PLATFORM_DATAFORMATS_PROWDETID_H

// Prow cell id (detector 6, sub-detector 6): cell and wafer coordinates in the bits of
// VexSiliconDetId (0-19), layer - 1 in bits 20-22, negative side bit 23, thickness type bit 24.
// Layers 1 to 6 are electromagnetic. With both cell coordinates 0 it names a Prow module (wafer).

#include <utility>

#include "platform/dataformats/DetId.h"

class ProwDetId : public DetId {
public:
  static constexpr int kCellUOffset = 0, kCellVOffset = 5, kCellMask = 0x1F;
  static constexpr int kWaferUOffset = 10, kWaferUSignOffset = 14;
  static constexpr int kWaferVOffset = 15, kWaferVSignOffset = 19, kWaferMask = 0xF;
  static constexpr int kLayerOffset = 20, kLayerMask = 0x7;
  static constexpr int kZsideOffset = 23;
  static constexpr int kTypeOffset = 24, kTypeMask = 0x1;
  static constexpr int kMaxLayer = kLayerMask + 1;
  static constexpr int kLastEMLayer = 6;

  constexpr ProwDetId() : DetId() {}
  // The bits are not checked here for being a Prow id; the accessors decode whatever they are
  // given.
  constexpr ProwDetId(uint32_t raw) : DetId(raw) {}
  constexpr ProwDetId(const DetId& id) : DetId(id) {}
  // layer runs from 1 to 8.
  ProwDetId(int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV);

  // The constructor sets the bit only for a negative zp, so zp = 0 reads back as +1.
  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? -1 : 1; }
  constexpr int type() const { return (id_ >> kTypeOffset) & kTypeMask; }
  constexpr int layer() const { return ((id_ >> kLayerOffset) & kLayerMask) + 1; }
  constexpr int cellU() const { return (id_ >> kCellUOffset) & kCellMask; }
  constexpr int cellV() const { return (id_ >> kCellVOffset) & kCellMask; }
  std::pair<int, int> cellUV() const { return {cellU(), cellV()}; }
  constexpr int waferUAbs() const { return (id_ >> kWaferUOffset) & kWaferMask; }
  constexpr int waferVAbs() const { return (id_ >> kWaferVOffset) & kWaferMask; }
  // Sign and magnitude, not two's complement: -3 is stored as 3 with bit 14 set, which limits the
  // range to -15 to 15.
  constexpr int waferU() const { return ((id_ >> kWaferUSignOffset) & 1) ? -waferUAbs() : waferUAbs(); }
  constexpr int waferV() const { return ((id_ >> kWaferVSignOffset) & 1) ? -waferVAbs() : waferVAbs(); }
  std::pair<int, int> waferUV() const { return {waferU(), waferV()}; }
  constexpr bool isEE() const { return layer() <= kLastEMLayer; }
  constexpr bool isHE() const { return layer() > kLastEMLayer; }
  constexpr int nCells() const { return type() == 0 ? 12 : 8; }
  // Clears bits 0 to 9 and keeps the rest, so every cell of a wafer gives the same id; cell (3,
  // 5), stored as 0xA3, becomes 0.
  ProwDetId moduleId() const {
    return ProwDetId(id_ & ~((uint32_t(kCellMask) << kCellUOffset) | (uint32_t(kCellMask) << kCellVOffset)));
  }
};

#endif
