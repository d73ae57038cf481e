#ifndef PLATFORM_DATAFORMATS_VEXUNCALIBRATEDRECHIT_H
#define PLATFORM_DATAFORMATS_VEXUNCALIBRATEDRECHIT_H

// An uncalibrated hit: the amplitude of one cell's in-time sample (MIP units for the Vexel
// sections), its pedestal, its time (the jitter, ns; -1 when the cell gave no time), a fit chi2,
// the out-of-time amplitude and chi2, a flags word and an auxiliary word.

#include <cstdint>
#include <ostream>

#include "platform/dataformats/DetId.h"

class VexUncalibratedRecHit {
public:
  VexUncalibratedRecHit() = default;
  VexUncalibratedRecHit(const DetId& id, float amplitude, float pedestal, float jitter, float chi2, uint32_t flags = 0,
                        uint32_t aux = 0)
      : id_(id), amplitude_(amplitude), pedestal_(pedestal), jitter_(jitter), chi2_(chi2), flags_(flags), aux_(aux) {}

  const DetId& id() const { return id_; }
  float amplitude() const { return amplitude_; }
  float pedestal() const { return pedestal_; }
  float jitter() const { return jitter_; }
  float chi2() const { return chi2_; }
  float outOfTimeEnergy() const { return outOfTimeAmplitude_; }
  float outOfTimeChi2() const { return outOfTimeChi2_; }
  uint32_t flags() const { return flags_; }
  uint32_t aux() const { return aux_; }

  void setId(const DetId& id) { id_ = id; }
  void setAmplitude(float a) { amplitude_ = a; }
  void setPedestal(float p) { pedestal_ = p; }
  void setJitter(float j) { jitter_ = j; }
  void setChi2(float c) { chi2_ = c; }
  void setOutOfTimeEnergy(float a) { outOfTimeAmplitude_ = a; }
  void setOutOfTimeChi2(float c) { outOfTimeChi2_ = c; }
  void setFlags(uint32_t f) { flags_ = f; }
  void setAux(uint32_t a) { aux_ = a; }

  bool operator==(const VexUncalibratedRecHit&) const = default;

private:
  DetId id_;
  float amplitude_ = 0;
  float pedestal_ = 0;
  float jitter_ = 0;
  float chi2_ = 0;
  float outOfTimeAmplitude_ = 0;
  float outOfTimeChi2_ = 0;
  uint32_t flags_ = 0;
  uint32_t aux_ = 0;
};

std::ostream& operator<<(std::ostream& os, const VexUncalibratedRecHit& hit);

#endif
