/*
 * Packs all fields of a sample into one unsigned word, which is the only state. Setters go through
 * setWord(), which replaces one field and leaves the others alone, while getters shift the field
 * down and then mask it. The masks are therefore unshifted, and each must be paired with its own
 * shift.
 */
#ifndef PLATFORM_DATAFORMATS_VEXSAMPLE_H
#define PLATFORM_DATAFORMATS_VEXSAMPLE_H

// One digitized sample as a 32-bit word:
//   bit 31 threshold passed, bit 30 time-over-threshold mode, bit 29 time of arrival fired,
//   bits 22-25 gain index, bits 12-21 time of arrival, bits 0-11 data.

#include <cstdint>
#include <ostream>

class VexSample {
public:
  enum Masks {
    kThreshMask = 0x1,
    kModeMask = 0x1,
    kToAValidMask = 0x1,
    kGainMask = 0xF,
    kToAMask = 0x3FF,
    kDataMask = 0xFFF
  };
  enum Shifts {
    kThreshShift = 31,
    kModeShift = 30,
    kToAValidShift = 29,
    kGainShift = 22,
    kToAShift = 12,
    kDataShift = 0
  };

  // All bits zero: every flag is false and every number is 0.
  constexpr VexSample() : value_(0) {}
  constexpr explicit VexSample(uint32_t value) : value_(value) {}

  void setThreshold(bool thr) { setWord(thr, kThreshMask, kThreshShift); }
  void setMode(bool mode) { setWord(mode, kModeMask, kModeShift); }
  void setToAValid(bool valid) { setWord(valid, kToAValidMask, kToAValidShift); }
  // Only the low 4 bits are kept, so 17 is stored as 1.
  void setGain(uint16_t gain) { setWord(gain, kGainMask, kGainShift); }
  void setToA(uint16_t toa) { setWord(toa, kToAMask, kToAShift); }
  void setData(uint16_t data) { setWord(data, kDataMask, kDataShift); }
  // Sets threshold, mode, time of arrival and data; toaFired marks the time of arrival as valid.
  void set(bool thr, bool mode, uint16_t toa, uint16_t data, bool toaFired = false) {
    // The gain is not touched here, so a reused sample keeps its earlier gain until setGain() is
    // called.
    setThreshold(thr);
    setMode(mode);
    setToA(toa);
    setData(data);
    setToAValid(toaFired);
  }
  // Overwrites every field at once, including bits 26-28, which no setter reaches.
  void setRaw(uint32_t value) { value_ = value; }

  constexpr uint32_t raw() const { return value_; }
  constexpr bool threshold() const { return (value_ >> kThreshShift) & kThreshMask; }
  constexpr bool mode() const { return (value_ >> kModeShift) & kModeMask; }
  constexpr bool getToAValid() const { return (value_ >> kToAValidShift) & kToAValidMask; }
  constexpr uint32_t gain() const { return (value_ >> kGainShift) & kGainMask; }
  constexpr uint32_t toa() const { return (value_ >> kToAShift) & kToAMask; }
  constexpr uint32_t data() const { return (value_ >> kDataShift) & kDataMask; }
  constexpr uint32_t operator()() const { return value_; }
  // Compares whole words, so bits outside the named fields count too.
  constexpr bool operator==(const VexSample& o) const { return value_ == o.value_; }

private:
  // Clears the field, then ors in the new value cut to the field's width, so an oversized value
  // wraps instead of spilling into its neighbours: setToA(1025) stores 1025 & 0x3FF = 1. Unsigned
  // arguments keep the shift by 31 well defined.
  void setWord(uint32_t word, uint32_t mask, int shift) {
    value_ = (value_ & ~(mask << shift)) | ((word & mask) << shift);
  }
  uint32_t value_;
};

std::ostream& operator<<(std::ostream& os, const VexSample& s);

#endif
