#ifndef PLATFORM_DATAFORMATS_EBDETID_H
#define PLATFORM_DATAFORMATS_EBDETID_H

// Electromagnetic-crystal ids (detector 3).
//   EBDetId, barrel crystal (sub-detector 1): iphi bits 0-8 (1..360), |ieta| bits 9-15 (1..85),
//            positive-side bit 16.
//   EEDetId, endcap crystal (sub-detector 2): iy bits 0-8 (1..511), ix bits 9-15 (1..127),
//            positive-side bit 16.
// The constructors from fields throw vyr::Exception "Invalid DetId" for fields out of range; the
// constructors from a raw id throw it for an id of another detector or sub-detector.

#include "platform/dataformats/DetId.h"

enum EcalSubdetector { EcalBarrel = 1, EcalEndcap = 2, EcalPreshower = 3 };

class EBDetId : public DetId {
public:
  static constexpr int kMaxIEta = 85;
  static constexpr int kMaxIPhi = 360;
  constexpr EBDetId() : DetId() {}
  explicit EBDetId(uint32_t raw);
  EBDetId(int ieta, int iphi);
  int zside() const { return (id_ & (1u << 16)) ? 1 : -1; }
  int ietaAbs() const { return int((id_ >> 9) & 0x7F); }
  int ieta() const { return zside() * ietaAbs(); }
  int iphi() const { return int(id_ & 0x1FF); }
};

class EEDetId : public DetId {
public:
  static constexpr int kMaxIX = 127;
  static constexpr int kMaxIY = 511;
  constexpr EEDetId() : DetId() {}
  explicit EEDetId(uint32_t raw);
  EEDetId(int ix, int iy, int zside);
  int zside() const { return (id_ & (1u << 16)) ? 1 : -1; }
  int ix() const { return int((id_ >> 9) & 0x7F); }
  int iy() const { return int(id_ & 0x1FF); }
};

#endif
