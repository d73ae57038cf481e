#ifndef TRIGGER_DATAFORMATS_VEXELTOWERID_H
#define TRIGGER_DATAFORMATS_VEXELTOWERID_H

// The 16-bit id of a trigger tower: phi bin in bits 0-6, eta bin in bits 7-13 (each masked
// to 7 bits), bit 14 always 0, bit 15 set on the positive side.

#include <cstdint>

namespace l1t {

  class VexelTowerID {
  public:
    static constexpr unsigned kBinMask = 0x7F;
    static constexpr unsigned kEtaShift = 7;
    static constexpr unsigned kSideBit = 15;

    constexpr VexelTowerID() = default;
    constexpr explicit VexelTowerID(std::uint16_t rawId) : rawId_(rawId) {}
    // The side is positive for zside > 0.
    constexpr VexelTowerID(int zside, unsigned iEta, unsigned iPhi)
        : rawId_(static_cast<std::uint16_t>((zside > 0 ? 1u << kSideBit : 0u) | ((iEta & kBinMask) << kEtaShift) |
                                            (iPhi & kBinMask))) {}

    constexpr std::uint16_t rawId() const { return rawId_; }
    constexpr unsigned iEta() const { return (rawId_ >> kEtaShift) & kBinMask; }
    constexpr unsigned iPhi() const { return rawId_ & kBinMask; }
    constexpr int zside() const { return (rawId_ >> kSideBit) & 1u ? 1 : -1; }

    constexpr bool operator==(const VexelTowerID&) const = default;

  private:
    std::uint16_t rawId_ = 0;
  };

}  // namespace l1t

#endif
