/*
 * Turns the configured full scales and bit counts into the steps, output maximum and
 * time-over-threshold offset that the inline sample arithmetic uses, then runs that arithmetic
 * over a list of frames.
 */
#include "trigger/frontend/vfe/VexelVFELinearizationImpl.h"

#include <cmath>

#include "platform/framework/Exception.h"

VexelVFELinearizationImpl::VexelVFELinearizationImpl(const edm::ParameterSet& conf)
    : adcLSB_(0),
      linLSB_(conf.getParameter<double>("linLSB")),
      adcsaturation_(conf.getParameter<double>("adcsaturation")),
      tdcnBits_(conf.getParameter<uint32_t>("tdcnBits")),
      tdcOnset_(conf.getParameter<double>("tdcOnset")),
      adcnBits_(conf.getParameter<uint32_t>("adcnBits")),
      tdcsaturation_(conf.getParameter<double>("tdcsaturation")),
      tdcLSB_(0),
      linMax_(0),
      linnBits_(conf.getParameter<uint32_t>("linnBits")),
      oot_coefficients_(conf.getParameter<std::vector<double>>("oot_coefficients")),
      tdcOffset_(0) {
  if (oot_coefficients_.size() != kNOotCoefficients)
    throw vyr::Exception("BadConfiguration") << "OOT subtraction needs " << kNOotCoefficients << " coefficients";
  // The output is an unsigned 32-bit count: a wider output cannot be represented.
  if (linnBits_ > 32)
    throw vyr::Exception("BadConfiguration")
        << "linnBits is " << linnBits_ << ", but the linearized output has at most 32 bits";
  // Written as a negation so that NaN is refused too; every amplitude is divided by this step.
  if (!(linLSB_ > 0))
    throw vyr::Exception("BadConfiguration") << "linLSB is " << linLSB_ << ", it must be positive";
  adcLSB_ = adcsaturation_ / std::ldexp(1.0, int(adcnBits_));
  tdcLSB_ = tdcsaturation_ / std::ldexp(1.0, int(tdcnBits_));
  // Shifted in 64 bits: an output of 32 bits gives 2^32 - 1, where a 32-bit shift by 32 would be
  // undefined.
  linMax_ = uint32_t((uint64_t(1) << linnBits_) - 1);
  // Needs adcLSB_ from above. With an onset of 60 and a step of 1 this gives 61; an onset lying
  // exactly on a step still moves up one whole step.
  tdcOffset_ = (std::floor(tdcOnset_ / adcLSB_) + 1) * adcLSB_;
}

void VexelVFELinearizationImpl::linearize(const std::vector<VexDigiFrame>& dataframes,
                                          std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes) const {
  for (const auto& frame : dataframes) {
    const uint32_t value = linearizeFrame(frame);
    if (value != 0)
      linearized_dataframes.emplace_back(frame.id(), value);
  }
}
