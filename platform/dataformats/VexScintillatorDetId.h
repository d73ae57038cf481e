#ifndef PLATFORM_DATAFORMATS_VEXSCINTILLATORDETID_H
#define PLATFORM_DATAFORMATS_VEXSCINTILLATORDETID_H

// Scintillator tile id (detector 10), also the id of scintillator trigger cells and modules:
//   phi index bits 0-8, ring index bits 9-16, layer bits 17-21, trigger-cell flag bit 22,
//   smaller-SiPM flag bit 23, negative side bit 25, type bits 26-27.
// The ring passed to the constructor is signed: a negative ring puts the id on the negative side.

#include <utility>

#include "platform/dataformats/DetId.h"

class VexScintillatorDetId : public DetId {
public:
  static constexpr int kPhiOffset = 0, kPhiMask = 0x1FF;
  static constexpr int kRingOffset = 9, kRingMask = 0xFF;
  static constexpr int kLayerOffset = 17, kLayerMask = 0x1F;
  static constexpr int kTriggerOffset = 22;
  static constexpr int kSiPMOffset = 23;
  static constexpr int kZsideOffset = 25;
  static constexpr int kTypeOffset = 26, kTypeMask = 0x3;

  constexpr VexScintillatorDetId() : DetId() {}
  constexpr VexScintillatorDetId(uint32_t raw) : DetId(raw) {}
  constexpr VexScintillatorDetId(const DetId& id) : DetId(id) {}
  VexScintillatorDetId(int type, int layer, int ring, int iphi, bool trigger = false, int sipm = 0);

  constexpr int zside() const { return ((id_ >> kZsideOffset) & 1) ? -1 : 1; }
  constexpr int type() const { return (id_ >> kTypeOffset) & kTypeMask; }
  constexpr int layer() const { return (id_ >> kLayerOffset) & kLayerMask; }
  constexpr int ring() const { return (id_ >> kRingOffset) & kRingMask; }
  constexpr int ietaAbs() const { return ring(); }
  constexpr int ieta() const { return zside() * ring(); }
  constexpr int iphi() const { return (id_ >> kPhiOffset) & kPhiMask; }
  std::pair<int, int> ringphi() const { return {ring(), iphi()}; }
  constexpr bool trigger() const { return (id_ >> kTriggerOffset) & 1; }
  constexpr int sipm() const { return (id_ >> kSiPMOffset) & 1; }
  constexpr bool isEE() const { return false; }
  constexpr bool isHE() const { return true; }
  // The same tile without the trigger and SiPM flags.
  constexpr VexScintillatorDetId geometryId() const {
    return VexScintillatorDetId(id_ & ~((1u << kTriggerOffset) | (1u << kSiPMOffset)));
  }
};

#endif
