#ifndef TRIGGER_DATAFORMATS_VEXELTOWERCOORD_H
#define TRIGGER_DATAFORMATS_VEXELTOWERCOORD_H

// One trigger-tower coordinate: the tower id (VexelTowerID layout, in a 32-bit field) and
// the direction of the tower centre.

#include <cstdint>

namespace l1t {

  struct VexelTowerCoord {
    VexelTowerCoord() = default;
    VexelTowerCoord(std::uint32_t rawId, float eta, float phi) : rawId(rawId), eta(eta), phi(phi) {}

    std::uint32_t rawId = 0;
    float eta = 0;
    float phi = 0;
  };

}  // namespace l1t

#endif
