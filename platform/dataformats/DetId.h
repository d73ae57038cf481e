/*
 * Packs a detector code and a sub-detector code into the top seven bits of one 32-bit word and
 * reads them back by shift and mask. Comparison, ordering and hashing use the whole word.
 */
#ifndef PLATFORM_DATAFORMATS_DETID_H
#define PLATFORM_DATAFORMATS_DETID_H

// A 32-bit detector id: detector code in bits 28-31, sub-detector code in bits 25-27; the rest
// is laid out by the id classes of each detector.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

#include "platform/dataformats/ForwardSubdetector.h"

class DetId {
public:
  enum Detector {
    Tracker = 1,
    Muon = 2,
    Ecal = 3,
    Hcal = 4,
    Calo = 5,
    Forward = 6,
    VeryForward = 7,
    VexelEE = 8,
    VexelHSi = 9,
    VexelHSc = 10,
    VexelTrigger = 11
  };

  static constexpr int kDetOffset = 28;
  static constexpr int kSubdetOffset = 25;
  static constexpr uint32_t kDetMask = 0xF;
  static constexpr uint32_t kSubdetMask = 0x7;

  constexpr DetId() : id_(0) {}
  constexpr DetId(uint32_t id) : id_(id) {}
  // Each code is masked to its width before shifting, so neither can spill into the other.
  // DetId(Ecal, 1) gives 0x30000000 | 0x02000000 = 0x32000000.
  constexpr DetId(Detector det, int subdet)
      : id_(((static_cast<uint32_t>(det) & kDetMask) << kDetOffset) |
            ((static_cast<uint32_t>(subdet) & kSubdetMask) << kSubdetOffset)) {}

  // The four bits can also hold codes with no enumerator, such as 0 for a null id.
  constexpr Detector det() const { return Detector((id_ >> kDetOffset) & kDetMask); }
  constexpr int subdetId() const { return (id_ >> kSubdetOffset) & kSubdetMask; }
  constexpr uint32_t rawId() const { return id_; }
  constexpr bool null() const { return id_ == 0; }
  constexpr operator uint32_t() const { return id_; }

  constexpr bool operator==(DetId o) const { return id_ == o.id_; }
  // An exact match for raw words; with conversions in both directions, comparing a DetId with a
  // uint32_t would otherwise be ambiguous.
  constexpr bool operator==(uint32_t o) const { return id_ == o; }
  constexpr bool operator<(DetId o) const { return id_ < o.id_; }
  constexpr bool operator>(DetId o) const { return id_ > o.id_; }
  constexpr bool operator<=(DetId o) const { return id_ <= o.id_; }
  constexpr bool operator>=(DetId o) const { return id_ >= o.id_; }

protected:
  // Protected so that derived id classes can OR their own fields into the low bits.
  uint32_t id_;
};

std::ostream& operator<<(std::ostream& os, DetId id);

template <>
struct std::hash<DetId> {
  std::size_t operator()(DetId id) const noexcept { return std::hash<uint32_t>()(id.rawId()); }
};

#endif
