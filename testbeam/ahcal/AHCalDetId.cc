/*
 * Packs signed row and column numbers and a depth into the bits of a detector id and unpacks them
 * again. Construction and assignment from a general DetId share one check, so both accept the same
 * ids.
 */
#include "testbeam/ahcal/AHCalDetId.h"

#include <ios>
#include <sstream>

#include "platform/framework/Exception.h"

// Not the null id: row 0 and column 0 are each stored as 16, which gives the raw value 0x4e002810.
const AHCalDetId AHCalDetId::Undefined(0, 0, 0);

namespace {
  // Positive values survive a round trip only up to 15, since 16 would decode to 0.
  uint32_t code(int v) { return uint32_t(v > 0 ? v : 16 - v); }
}  // namespace

AHCalDetId::AHCalDetId(int row, int col, int depth)
    : DetId(((uint32_t(depth) << 14) & 0xfc000u) | ((code(row) << 7) & 0x1f80u) | (code(col) & 0x7fu) | 0x4e002000u) {}

uint32_t AHCalDetId::checked(const DetId& gen) {
  if (!gen.null() && (gen.det() != kDetector || gen.subdetId() != kSubdetector)) {
    std::ostringstream hex;
    hex << std::hex << gen.rawId() << std::dec;
    throw vyr::Exception("Invalid DetId") << "Cannot initialize AHCalDetId from " << hex.str();
  }
  return gen.rawId();
}

AHCalDetId::AHCalDetId(const DetId& gen) : DetId(checked(gen)) {}

AHCalDetId& AHCalDetId::operator=(const DetId& gen) {
  id_ = checked(gen);
  return *this;
}

// The mask 0x30 is non-zero exactly when the field is 16 or more: 17 gives 16 - 17 = -1.
int AHCalDetId::irow() const {
  const int f = int((id_ >> 7) & 0x3f);
  return ((id_ >> 7) & 0x30) ? 16 - f : f;
}

int AHCalDetId::icol() const {
  const int f = int(id_ & 0x7f);
  return (id_ & 0x70) ? 16 - f : f;
}

std::ostream& operator<<(std::ostream& s, const AHCalDetId& id) {
  return s << "(AHCal " << id.irow() << ',' << id.icol() << ',' << id.depth() << ')';
}
