/*
 * Builds and validates barrel and endcap crystal ids. The raw constructors store the word first
 * and then check its detector and sub-detector codes; the field constructors check ranges first
 * and then OR the fields below those codes.
 */
#include "platform/dataformats/EBDetId.h"

#include <cstdlib>
#include <ios>
#include <sstream>

#include "platform/framework/Exception.h"

namespace {
  // Zero passes as the null id. Only the codes are checked, not the crystal fields.
  void checkRaw(uint32_t raw, int subdet, const char* kind) {
    const DetId id(raw);
    if (raw != 0 && (id.det() != DetId::Ecal || id.subdetId() != subdet)) {
      std::ostringstream hex;
      hex << std::hex << raw;
      throw vyr::Exception("Invalid DetId") << "Cannot initialize " << kind << " from " << hex.str();
    }
  }
}  // namespace

EBDetId::EBDetId(uint32_t raw) : DetId(raw) { checkRaw(raw, EcalBarrel, "EBDetId"); }

EBDetId::EBDetId(int ieta, int iphi) : DetId(DetId::Ecal, EcalBarrel) {
  if (ieta == 0 || std::abs(ieta) > kMaxIEta || iphi < 1 || iphi > kMaxIPhi)
    throw vyr::Exception("Invalid DetId") << "EBDetId: ieta " << ieta << " or iphi " << iphi << " out of range";
  // The sign is kept apart from the magnitude: ieta -5, iphi 10 leaves bit 16 clear and adds 0xA00
  // | 0xA, giving 0x32000A0A.
  id_ |= (ieta > 0 ? 1u << 16 : 0u) | (uint32_t(std::abs(ieta)) << 9) | uint32_t(iphi);
}

EEDetId::EEDetId(uint32_t raw) : DetId(raw) { checkRaw(raw, EcalEndcap, "EEDetId"); }

EEDetId::EEDetId(int ix, int iy, int zside) : DetId(DetId::Ecal, EcalEndcap) {
  if (ix < 1 || ix > kMaxIX || iy < 1 || iy > kMaxIY || (zside != 1 && zside != -1))
    throw vyr::Exception("Invalid DetId")
        << "EEDetId: ix " << ix << ", iy " << iy << " or side " << zside << " out of range";
  id_ |= (zside > 0 ? 1u << 16 : 0u) | (uint32_t(ix) << 9) | uint32_t(iy);
}
