/*
 * Packs the older Vexel cell id by OR-ing masked fields onto the detector and sub-detector set by
 * the base constructor.
 */
#include "platform/dataformats/VexelDetId.h"

VexelDetId::VexelDetId(int subdet, int zp, int layer, int waferType, int wafer, int cell)
    : DetId(DetId::Forward, subdet) {
  id_ |= ((zp > 0 ? 1u : 0u) << kZsideOffset) | (uint32_t(layer & kLayerMask) << kLayerOffset) |
         ((waferType > 0 ? 1u : 0u) << kWaferTypeOffset) | (uint32_t(wafer & kWaferMask) << kWaferOffset) |
         (uint32_t(cell & kCellMask) << kCellOffset);
}
