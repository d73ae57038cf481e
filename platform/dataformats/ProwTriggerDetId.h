/*
 * Adds constructors and the electromagnetic/hadronic split to the base id, which does the packing
 * and decoding.
 */
#ifndef PLATFORM_DATAFORMATS_PROWTRIGGERDETID_H
#define PLATFORM_DATAFORMATS_PROWTRIGGERDETID_H

// Prow trigger-cell id: the VexelTriggerDetId layout with trigger sub-detector 0.

#include "platform/dataformats/VexelTriggerDetId.h"

class ProwTriggerDetId : public VexelTriggerDetId {
public:
  constexpr ProwTriggerDetId() : VexelTriggerDetId() {}
  constexpr ProwTriggerDetId(uint32_t raw) : VexelTriggerDetId(raw) {}
  constexpr ProwTriggerDetId(const DetId& id) : VexelTriggerDetId(id) {}
  ProwTriggerDetId(int subdet, int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV)
      : VexelTriggerDetId(subdet, zp, type, layer, waferU, waferV, cellU, cellV) {}
  // Differs from the constructor above only in having seven integers instead of eight, so a
  // forgotten argument there selects this one without an error.
  ProwTriggerDetId(int zp, int type, int layer, int waferU, int waferV, int cellU, int cellV)
      : VexelTriggerDetId(ProwTrigger, zp, type, layer, waferU, waferV, cellU, cellV) {}

  // The boundary matches ProwDetId::kLastEMLayer but is written out, so both must change together.
  constexpr bool isEE() const { return layer() <= 6; }
  constexpr bool isHE() const { return layer() > 6; }
};

#endif
