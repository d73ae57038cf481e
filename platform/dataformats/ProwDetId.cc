/*
 * Packs the coordinates into the id by OR, on top of the detector and sub-detector handed to the
 * base constructor.
 */
#include "platform/dataformats/ProwDetId.h"

#include <cstdlib>

ProwDetId::ProwDetId(int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV)
    : DetId(DetId::Forward, ForwardSubdetector::Prow) {
  // Each field is masked to its width, so callers must keep to the ranges: layer 9 would be stored
  // as 0 and read back as 1.
  id_ |= (uint32_t(type & kTypeMask) << kTypeOffset) | ((zp < 0 ? 1u : 0u) << kZsideOffset) |
         (uint32_t((layer - 1) & kLayerMask) << kLayerOffset) |
         (uint32_t(std::abs(waferU) & kWaferMask) << kWaferUOffset) | ((waferU < 0 ? 1u : 0u) << kWaferUSignOffset) |
         (uint32_t(std::abs(waferV) & kWaferMask) << kWaferVOffset) | ((waferV < 0 ? 1u : 0u) << kWaferVSignOffset) |
         (uint32_t(cellU & kCellMask) << kCellUOffset) | (uint32_t(cellV & kCellMask) << kCellVOffset);
}
