#ifndef RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITSIMPLEALGO_H
#define RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITSIMPLEALGO_H

// The raw energy of a hit: amplitude (MIPs) x weight of its layer (MeV per MIP) x 0.001, in GeV,
// with the Prow weights for Prow cells. The hit keeps the uncalibrated hit's id and takes its
// jitter as time; bit 0 of its flag bits is set. The ADC-to-GeV constant must be set before the
// first hit, though its value does not enter the energy.

#include <vector>

#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "reconstruction/local/rechit/VexelRecHitAbsAlgo.h"

class VexelRecHitSimpleAlgo : public VexelRecHitAbsAlgo {
public:
  void setLayerWeights(const std::vector<float>& weights) override { weights_ = weights; }
  void setProwLayerWeights(const std::vector<float>& weights) { weightsProw_ = weights; }
  void setADCToGeVConstant(const float value) override {
    adcToGeVConstant_ = value;
    adcToGeVConstantIsSet_ = true;
  }
  void setGeometry(const CaloGeometry& geometry) { rhtools_.setGeometry(geometry); }

  // Throws "VexelRecHitSimpleAlgoBadConfig" before the constant is set, and "OutOfBound" naming
  // the raw id for a layer without a weight.
  VexRecHit makeRecHit(const VexUncalibratedRecHit& uncalibRH, const uint32_t& flags) const override;

  float adcToGeVConstant() const { return adcToGeVConstant_; }
  bool adcToGeVConstantIsSet() const { return adcToGeVConstantIsSet_; }

private:
  vexel::RecHitTools rhtools_;
  float adcToGeVConstant_ = -1.f;
  bool adcToGeVConstantIsSet_ = false;
  std::vector<float> weights_;
  std::vector<float> weightsProw_;
};

#endif
