#ifndef RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITABSALGO_H
#define RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITABSALGO_H

// A calibration of uncalibrated hits: layer weights, an ADC-to-GeV constant and the making of one
// calibrated hit.

#include <cstdint>
#include <vector>

#include "platform/dataformats/VexRecHit.h"
#include "platform/dataformats/VexUncalibratedRecHit.h"

class VexelRecHitAbsAlgo {
public:
  virtual ~VexelRecHitAbsAlgo() = default;
  virtual void setLayerWeights(const std::vector<float>& weights) = 0;
  virtual void setADCToGeVConstant(const float value) = 0;
  virtual VexRecHit makeRecHit(const VexUncalibratedRecHit& uncalibRH, const uint32_t& flags) const = 0;
};

#endif
