/*
 * Describes a trigger module as bit fields in one 32-bit id. The constructor packs the fields, and
 * the getters shift and mask them out of the inherited id_ on each call, so the offsets and masks
 * here are the single description that both directions share. The object adds no data of its own
 * to DetId, which lets it be rebuilt from a raw word or a plain DetId.
 */
#ifndef PLATFORM_DATAFORMATS_VEXELTRIGGERMODULEDETID_H
#define PLATFORM_DATAFORMATS_VEXELTRIGGERMODULEDETID_H

// Trigger-module id (detector 6, sub-detector 7):
//   module u bits 0-3, module v bits 4-7, sector bits 8-9,
//   layer bits 14-18, thickness type bits 19-20, trigger sub-detector type bits 22-23
//   (VexelTriggerSubdetector), negative side bit 24.

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexelTriggerSubdetector.h"

class VexelTriggerModuleDetId : public DetId {
public:
  static constexpr int kModuleUOffset = 0, kModuleVOffset = 4, kModuleMask = 0xF;
  // Bits 10-13, between sector and layer, belong to no field of this class.
  static constexpr int kSectorOffset = 8, kSectorMask = 0x3;
  static constexpr int kLayerOffset = 14, kLayerMask = 0x1F;
  static constexpr int kTypeOffset = 19, kTypeMask = 0x3;
  static constexpr int kSubdetTypeOffset = 22, kSubdetTypeMask = 0x3;
  static constexpr int kZsideOffset = 24;

  constexpr VexelTriggerModuleDetId() : DetId() {}
  // Neither this nor the DetId form below checks here that the word really is a trigger-module id.
  constexpr VexelTriggerModuleDetId(uint32_t raw) : DetId(raw) {}
  constexpr VexelTriggerModuleDetId(const DetId& id) : DetId(id) {}
  VexelTriggerModuleDetId(int subdetType, int zp, int type, int layer, int sector, int moduleU, int moduleV);

  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? -1 : 1; }
  // Differs from the inherited subdetId(), which is VexTrigger for ids packed by the field
  // constructor.
  constexpr int triggerSubdetId() const { return (id_ >> kSubdetTypeOffset) & kSubdetTypeMask; }
  constexpr int type() const { return (id_ >> kTypeOffset) & kTypeMask; }
  constexpr int layer() const { return (id_ >> kLayerOffset) & kLayerMask; }
  constexpr int sector() const { return (id_ >> kSectorOffset) & kSectorMask; }
  constexpr int moduleU() const { return (id_ >> kModuleUOffset) & kModuleMask; }
  constexpr int moduleV() const { return (id_ >> kModuleVOffset) & kModuleMask; }
  constexpr bool isEE() const { return triggerSubdetId() == VexelEETrigger; }
  constexpr bool isHSilicon() const { return triggerSubdetId() == VexelHSiTrigger; }
  constexpr bool isHScintillator() const { return triggerSubdetId() == VexelHScTrigger; }
  constexpr bool isProw() const { return triggerSubdetId() == ProwTrigger; }
};

#endif
