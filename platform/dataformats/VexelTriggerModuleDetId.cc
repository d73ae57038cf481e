/*
 * Packs a trigger-module id on top of the Forward detector and VexTrigger sub-detector bits.
 */
#include "platform/dataformats/VexelTriggerModuleDetId.h"

VexelTriggerModuleDetId::VexelTriggerModuleDetId(int subdetType, int zp, int type, int layer, int sector, int moduleU,
                                                 int moduleV)
    : DetId(DetId::Forward, ForwardSubdetector::VexTrigger) {
  // Each value is masked to its width, so a sector of 4 would be stored as 0; the side bit is set
  // only for negative zp.
  id_ |= (uint32_t(subdetType & kSubdetTypeMask) << kSubdetTypeOffset) | ((zp < 0 ? 1u : 0u) << kZsideOffset) |
         (uint32_t(type & kTypeMask) << kTypeOffset) | (uint32_t(layer & kLayerMask) << kLayerOffset) |
         (uint32_t(sector & kSectorMask) << kSectorOffset) | (uint32_t(moduleU & kModuleMask) << kModuleUOffset) |
         (uint32_t(moduleV & kModuleMask) << kModuleVOffset);
}
