#ifndef PLATFORM_DATAFORMATS_VEXRECHIT_H
#define PLATFORM_DATAFORMATS_VEXRECHIT_H

// A calibrated hit: energy (GeV), time and time error (ns; a time error of -1 means none
// applies), a flags word, a word of flag bits and the signal over noise (energy over the
// expected noise of the cell, a pure number, kept in single precision).

#include <cstdint>
#include <ostream>

#include "platform/dataformats/DetId.h"

class VexRecHit {
public:
  VexRecHit() = default;
  VexRecHit(const DetId& id, float energy, float time, uint32_t flags = 0, uint32_t flagBits = 0,
            float signalOverSigmaNoise = 0, float timeError = 0)
      : id_(id),
        energy_(energy),
        time_(time),
        timeError_(timeError),
        signalOverSigmaNoise_(signalOverSigmaNoise),
        flags_(flags),
        flagBits_(flagBits) {}

  const DetId& id() const { return id_; }
  const DetId& detid() const { return id_; }
  float energy() const { return energy_; }
  float time() const { return time_; }
  float timeError() const { return timeError_; }
  float signalOverSigmaNoise() const { return signalOverSigmaNoise_; }
  uint32_t flags() const { return flags_; }
  uint32_t flagBits() const { return flagBits_; }
  // Whether bit `bit` (0-31) of the flag bits is set.
  bool checkFlag(int bit) const { return bit >= 0 && bit < 32 && ((flagBits_ >> bit) & 1u); }

  void setId(const DetId& id) { id_ = id; }
  void setEnergy(float e) { energy_ = e; }
  void setTime(float t) { time_ = t; }
  void setTimeError(float e) { timeError_ = e; }
  void setSignalOverSigmaNoise(float son) { signalOverSigmaNoise_ = son; }
  void setFlags(uint32_t f) { flags_ = f; }
  void setFlagBits(uint32_t bits) { flagBits_ = bits; }
  // Sets bit `bit` (0-31) of the flag bits; other values are ignored.
  void setFlag(int bit) {
    if (bit >= 0 && bit < 32)
      flagBits_ |= (1u << bit);
  }
  void clearFlag(int bit) {
    if (bit >= 0 && bit < 32)
      flagBits_ &= ~(1u << bit);
  }

  bool operator==(const VexRecHit&) const = default;

private:
  DetId id_;
  float energy_ = 0;
  float time_ = 0;
  float timeError_ = 0;
  float signalOverSigmaNoise_ = 0;
  uint32_t flags_ = 0;
  uint32_t flagBits_ = 0;
};

std::ostream& operator<<(std::ostream& os, const VexRecHit& hit);

#endif
