/*
 * Packs tile coordinates into the id by or-ing masked fields onto the detector part set by the
 * base constructor.
 */
#include "platform/dataformats/VexScintillatorDetId.h"

#include <cstdlib>

VexScintillatorDetId::VexScintillatorDetId(int type, int layer, int ring, int iphi, bool trigger, int sipm)
    : DetId(DetId::VexelHSc, 0) {
  // Ring -5 sets bit 25 and stores 5; ring 0 counts as positive.
  id_ |= (uint32_t(type & kTypeMask) << kTypeOffset) | ((ring < 0 ? 1u : 0u) << kZsideOffset) |
         (uint32_t(sipm ? 1 : 0) << kSiPMOffset) | (uint32_t(trigger ? 1 : 0) << kTriggerOffset) |
         (uint32_t(layer & kLayerMask) << kLayerOffset) | (uint32_t(std::abs(ring) & kRingMask) << kRingOffset) |
         (uint32_t(iphi & kPhiMask) << kPhiOffset);
}
