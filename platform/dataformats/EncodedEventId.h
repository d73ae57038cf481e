#ifndef PLATFORM_DATAFORMATS_ENCODEDEVENTID_H
#define PLATFORM_DATAFORMATS_ENCODEDEVENTID_H

// Where a mixed simulated object came from, in one 32-bit word: the event number within its
// source in bits 0-15, the magnitude of the bunch crossing in bits 16-30 and its sign in bit 31
// (set for a negative crossing). A signal object has the word 0.

#include <cstdint>

class EncodedEventId {
public:
  constexpr EncodedEventId() = default;
  constexpr explicit EncodedEventId(std::uint32_t raw) : id_(raw) {}
  // Crossing and event number, each masked to its field (16 bits of event number, 15 bits of
  // crossing magnitude), so that a large event number cannot run into the crossing bits.
  constexpr EncodedEventId(int bunchCrossing, int event)
      : id_((std::uint32_t(event) & 0xffffu) |
            ((std::uint32_t(bunchCrossing < 0 ? -bunchCrossing : bunchCrossing) & 0x7fffu) << 16) |
            (bunchCrossing < 0 ? 0x80000000u : 0u)) {}

  constexpr int bunchCrossing() const {
    const int magnitude = int((id_ >> 16) & 0x7fffu);
    return (id_ & 0x80000000u) ? -magnitude : magnitude;
  }
  constexpr int event() const { return int(id_ & 0xffffu); }
  constexpr std::uint32_t rawId() const { return id_; }

  constexpr bool operator==(const EncodedEventId& o) const { return id_ == o.id_; }
  constexpr bool operator!=(const EncodedEventId& o) const { return id_ != o.id_; }
  constexpr bool operator<(const EncodedEventId& o) const { return id_ < o.id_; }

private:
  std::uint32_t id_ = 0;
};

#endif
