#ifndef PLATFORM_DATAFORMATS_HCALDETID_H
#define PLATFORM_DATAFORMATS_HCALDETID_H

// Hadronic-calorimeter id (detector 4). Two layouts, told apart by bit 24:
//   older: iphi bits 0-6, |ieta| bits 7-12, ieta sign (1 = positive) bit 13, depth bits 14-18;
//   newer (bit 24 set): iphi bits 0-9, |ieta| bits 10-18, ieta sign bit 19, depth bits 20-23.
// The constructor from fields writes the newer layout; both are read.

#include "platform/dataformats/DetId.h"

enum HcalSubdetector {
  HcalEmpty = 0,
  HcalBarrel = 1,
  HcalEndcap = 2,
  HcalOuter = 3,
  HcalForward = 4,
  HcalTriggerTower = 5,
  HcalOther = 7
};

class HcalDetId : public DetId {
public:
  static constexpr uint32_t kFormat2Flag = 1u << 24;

  constexpr HcalDetId() : DetId() {}
  // Throws vyr::Exception "Invalid DetId" unless the id is null or a hadronic-calorimeter id
  // of sub-detector 1 to 5 or 7.
  explicit HcalDetId(uint32_t raw);
  HcalDetId(const DetId& id);
  HcalDetId(HcalSubdetector subdet, int ieta, int iphi, int depth);

  HcalSubdetector subdet() const { return HcalSubdetector(subdetId()); }
  bool oldFormat() const { return (id_ & kFormat2Flag) == 0; }
  int zside() const;
  int ietaAbs() const;
  int ieta() const { return zside() * ietaAbs(); }
  int iphi() const;
  int depth() const;

private:
  void check() const;
};

#endif
