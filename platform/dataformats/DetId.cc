/*
 * Prints a DetId in hex and restores the stream's flags.
 */
#include "platform/dataformats/DetId.h"

#include <ios>

std::ostream& operator<<(std::ostream& os, DetId id) {
  std::ios::fmtflags f = os.flags();
  os << "DetId(0x" << std::hex << id.rawId() << ")";
  os.flags(f);
  return os;
}
