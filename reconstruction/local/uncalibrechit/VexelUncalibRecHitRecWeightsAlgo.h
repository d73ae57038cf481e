#ifndef RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITRECWEIGHTSALGO_H
#define RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITRECWEIGHTSALGO_H

// One section's conversion of a digi into an uncalibrated hit. The in-time sample (index 2 of the
// five-sample frame) gives the charge: ADC step x data, or, for a silicon front end in
// time-over-threshold mode, the charge at the TDC onset plus (data + 0.5) TDC steps. The charge
// over the MIP charge of the cell's wafer type is the amplitude in MIPs. A silicon front end whose
// time of arrival fired gives the time (ToA count x ToA step, ns); otherwise the time is -1.
//
// Unconfigured steps are -1, the MIP charges {1}. The section constants (borrowed event-setup
// data) give the wafer type; without them the type is 0.

#include <cmath>
#include <vector>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelBlueprintConstants.h"

template <class C>
class VexelUncalibRecHitRecWeightsAlgo {
public:
  // The sample that holds the in-time bunch crossing; shorter frames give no hit.
  static constexpr int kInTimeSample = 2;

  virtual ~VexelUncalibRecHitRecWeightsAlgo() = default;

  void set_adcLSB(double v) { adcLSB_ = v; }
  void set_tdcLSB(double v) { tdcLSB_ = v; }
  void set_toaLSBToNS(double v) { toaLSBToNS_ = v; }
  void set_tdcOnset(double v) { tdcOnset_ = v; }
  void set_isSiFESim(bool v) { isSiFESim_ = v; }
  void set_fCPerMIP(const std::vector<double>& v) { fCPerMIP_ = v; }
  void setGeometry(const VexelBlueprintConstants* ddd) { ddd_ = ddd; }

  double adcLSB() const { return adcLSB_; }
  double tdcLSB() const { return tdcLSB_; }
  double toaLSBToNS() const { return toaLSBToNS_; }
  double tdcOnset() const { return tdcOnset_; }
  bool isSiFESim() const { return isSiFESim_; }
  const std::vector<double>& fCPerMIP() const { return fCPerMIP_; }
  const VexelBlueprintConstants* geometry() const { return ddd_; }

  static bool hasInTimeSample(const C& frame) { return frame.size() > kInTimeSample; }

  // The hit of one frame. A frame without the in-time sample throws "OutOfBound"; a wafer type
  // without a MIP charge throws "BadConversionFactor"; both name the raw id.
  virtual VexUncalibratedRecHit makeRecHit(const C& frame) {
    if (!hasInTimeSample(frame))
      throw vyr::Exception("OutOfBound") << "digi of detid = " << frame.id().rawId() << " has " << frame.size()
                                         << " samples; the in-time sample is number " << kInTimeSample + 1;
    const auto& sample = frame[kInTimeSample];
    const double data = double(sample.data());
    double amplitude = adcLSB_ * data;
    double jitter = -1.;
    uint32_t flag = 0;
    if (isSiFESim_) {
      if (sample.mode()) {
        amplitude = adcLSB_ * (std::floor(tdcOnset_ / adcLSB_) + 1.) + (data + 0.5) * tdcLSB_;
        flag = sample.threshold() ? 0u : 1u;
      }
      if (sample.getToAValid())
        jitter = double(sample.toa()) * toaLSBToNS_;
    }
    amplitude /= mipCharge(frame.id());
    return VexUncalibratedRecHit(frame.id(), float(amplitude), -1.f, float(jitter), -1.f, flag, 0u);
  }

private:
  double mipCharge(const DetId& id) const {
    const int type = ddd_ ? ddd_->waferType(id, false) : 0;
    if (type < 0 || std::size_t(type) >= fCPerMIP_.size())
      throw vyr::Exception("BadConversionFactor") << "digi of detid = " << id.rawId() << " has wafer type " << type
                                                  << " but fCPerMIP has " << fCPerMIP_.size() << " entries";
    return fCPerMIP_[type];
  }

  double adcLSB_ = -1.;
  double tdcLSB_ = -1.;
  double toaLSBToNS_ = -1.;
  double tdcOnset_ = -1.;
  bool isSiFESim_ = false;
  std::vector<double> fCPerMIP_{1.0};
  const VexelBlueprintConstants* ddd_ = nullptr;
};

#endif
