/*
 * Writes ids in the newer layout and decodes both. Each accessor tests the layout flag first,
 * because the same field sits at different bits in the two layouts.
 */
#include "platform/dataformats/HcalDetId.h"

#include <cstdlib>
#include <ios>
#include <sstream>

#include "platform/framework/Exception.h"

HcalDetId::HcalDetId(uint32_t raw) : DetId(raw) { check(); }
HcalDetId::HcalDetId(const DetId& id) : DetId(id) { check(); }

// Values are masked to their fields, not rejected: depth 17 is stored as 1. Barrel, ieta -5, iphi
// 10, depth 2 gives 0x4320140A.
HcalDetId::HcalDetId(HcalSubdetector subdet, int ieta, int iphi, int depth) : DetId(DetId::Hcal, subdet) {
  id_ |= kFormat2Flag | (uint32_t(depth & 0xF) << 20) | ((ieta > 0 ? 1u : 0u) << 19) |
         (uint32_t(std::abs(ieta) & 0x1FF) << 10) | uint32_t(iphi & 0x3FF);
}

// Zero is accepted as the null id; otherwise only the detector and sub-detector codes are
// examined.
void HcalDetId::check() const {
  if (id_ == 0)
    return;
  const int sub = subdetId();
  if (det() != DetId::Hcal || sub < 1 || sub > 7 || sub == 6) {
    std::ostringstream hex;
    hex << std::hex << id_;
    throw vyr::Exception("Invalid DetId") << "Cannot initialize HcalDetId from " << hex.str();
  }
}

int HcalDetId::zside() const {
  if (oldFormat())
    return (id_ & (1u << 13)) ? 1 : -1;
  return (id_ & (1u << 19)) ? 1 : -1;
}
int HcalDetId::ietaAbs() const { return oldFormat() ? int((id_ >> 7) & 0x3F) : int((id_ >> 10) & 0x1FF); }
int HcalDetId::iphi() const { return oldFormat() ? int(id_ & 0x7F) : int(id_ & 0x3FF); }
int HcalDetId::depth() const { return oldFormat() ? int((id_ >> 14) & 0x1F) : int((id_ >> 20) & 0xF); }
