#ifndef DIGITIZATION_FE_VEXFEELECTRONICS_H
#define DIGITIZATION_FE_VEXFEELECTRONICS_H

// Front-end readout chip of one calorimeter section. It turns the charge a cell collected in each
// of 15 bunch crossings (index 9 in time) into the 15 sample words of a frame. The firmware version
// chooses the shaping mode:
//   1      simple: charges are spread over neighbouring samples by a six-tap pulse, then digitized;
//   2      time over threshold: a charge at or above the onset is measured by the TDC while the chip
//          stays busy draining it, and the in-time sample carries a jittered time of arrival;
//   other  trivial: each crossing's charge is digitized on its own.
// Configured once from the digitizer's "feCfg" set. Shaping allocates nothing: the per-sample working
// state lives in the object, so one instance serves one thread at a time.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}

template <class DFr>
class VexFEElectronics {
public:
  static constexpr int kNSamples = 15;
  static constexpr int kInTimeSample = 9;
  static constexpr int kPulseTaps = 6;
  static constexpr std::size_t kDrainParameters = 12;
  using Charges = std::array<float, kNSamples>;
  using Pulse = std::array<float, kPulseTaps>;
  enum FirmwareVersion : uint32_t { kTrivial = 0, kSimple = 1, kWithToT = 2 };

  // Reads "feCfg". A configuration that cannot shape (no "adcNbits", a pulse without an in-time
  // weight, a time-over-threshold chip without its drain law) throws "BadConfiguration".
  explicit VexFEElectronics(const edm::ParameterSet& ps);

  // Appends the per-thickness noise (fC); entry t-1 serves thickness t.
  void SetNoiseValues(const std::vector<float>& noise) {
    noise_fC_.insert(noise_fC_.end(), noise.begin(), noise.end());
  }
  void setADClsb(float lsb) { adcLSB_fC_ = lsb; }
  // New TDC full scale (fC) with the configured TDC bit count.
  void setTDCfsc(float fullScale);

  float getADClsb() const { return adcLSB_fC_; }
  float getTDClsb() const { return tdcLSB_fC_; }
  float getMaxADC() const { return adcSaturation_fC_; }
  float getMaxTDC() const { return tdcSaturation_fC_; }
  float getADCThreshold() const { return adcThreshold_fC_; }
  float getTDCOnset() const { return tdcOnset_fC_; }
  uint32_t getTargetMipValue() const { return targetMIPvalue_ADC_; }
  std::array<float, 3> getTDCForToAOnset() const { return tdcForToAOnset_fC_; }
  uint32_t toaMode() const { return toaMode_; }
  uint32_t fwVersion() const { return fwVersion_; }
  const std::vector<float>& getNoiseValues() const { return noise_fC_; }
  const std::vector<float>& getChargeDrainParameters() const { return tdcChargeDrainParameterisation_; }
  // The pulse used by shaping calls without an explicit pulse; the owner may overwrite it.
  Pulse& getDefaultADCPulse() { return adcPulse_; }
  const Pulse& getPulseAvgT() const { return pulseAvgT_; }

  // Shaping. A negative lsb or maxADC means the configured ADC LSB or saturation; gainIdx goes into
  // the gain field (low 4 bits); only samples below the frame's sample count are written.
  void runTrivialShaper(DFr& frame, Charges& chargeColl, uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC);
  void runSimpleShaper(DFr& frame, Charges& chargeColl, uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC,
                       const Pulse& pulse);
  void runSimpleShaper(DFr& frame, Charges& chargeColl, uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC) {
    runSimpleShaper(frame, chargeColl, thrADC, lsb, gainIdx, maxADC, adcPulse_);
  }
  // Time-over-threshold mode; toaColl holds the arrival time (ns) per crossing. Draws at most one
  // Gaussian number from the engine, none when toaColl[9] is 0. tdcOnsetAuto is not used.
  void runShaperWithToT(DFr& frame, Charges& chargeColl, Charges& toaColl, CLHEP::HepRandomEngine* engine,
                        uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC, int thickness, float tdcOnsetAuto,
                        const Pulse& pulse);
  void runShaperWithToT(DFr& frame, Charges& chargeColl, Charges& toaColl, CLHEP::HepRandomEngine* engine,
                        uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC, int thickness, float tdcOnsetAuto) {
    runShaperWithToT(frame, chargeColl, toaColl, engine, thrADC, lsb, gainIdx, maxADC, thickness, tdcOnsetAuto,
                     adcPulse_);
  }
  // The mode of the firmware version.
  void runShaper(DFr& frame, Charges& chargeColl, Charges& toaColl, const Pulse& pulse, CLHEP::HepRandomEngine* engine,
                 uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC, int thickness, float tdcOnsetAuto);
  void runShaper(DFr& frame, Charges& chargeColl, Charges& toaColl, CLHEP::HepRandomEngine* engine, uint32_t thrADC,
                 float lsb, uint32_t gainIdx, float maxADC, int thickness) {
    runShaper(frame, chargeColl, toaColl, adcPulse_, engine, thrADC, lsb, gainIdx, maxADC, thickness, -1.f);
  }

  // Time-of-arrival resolution (ns) for a charge (fC) in a cell of thickness 1 to 3;
  // std::out_of_range for another thickness or one without a noise entry.
  float getTimeJitter(float totalCharge, int thickness) const;

private:
  void readPulse(const edm::ParameterSet& ps);
  void readADC(const edm::ParameterSet& ps);
  void readTDC(const edm::ParameterSet& ps);
  void readOptional(const edm::ParameterSet& ps);
  void checkShapeable() const;
  void clearWorkingState();

  // Time over threshold, in the order of a call.
  float timeOfArrival(const Charges& chargeColl, const Charges& toaColl, CLHEP::HepRandomEngine* engine, int thickness);
  void totPass(const Charges& chargeColl, double tdcOnset, int nSamples, const Pulse& pulse);
  void pulsePass(const Charges& chargeColl, const Pulse& pulse);
  void quantizeToT(DFr& frame, uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC, uint32_t toaCode) const;
  float drainTime(float charge_pC) const;

  uint32_t fwVersion_;
  Pulse adcPulse_{};
  Pulse pulseAvgT_{};
  std::array<float, 3> tdcForToAOnset_fC_{};
  std::vector<float> tdcChargeDrainParameterisation_;
  float adcSaturation_fC_ = -1.f;
  float adcLSB_fC_ = 0.f;
  float tdcLSB_fC_ = 0.f;
  float tdcSaturation_fC_ = -1.f;
  float adcThreshold_fC_ = 0.f;
  float tdcOnset_fC_ = 0.f;
  float toaLSB_ns_ = 0.f;
  float tdcResolutionInNs_ = 1e-9f;
  uint32_t targetMIPvalue_ADC_ = 0;
  std::array<float, 3> jitterNoise2_ns_{};
  std::array<float, 3> jitterConstant2_ns_{};
  std::vector<float> noise_fC_;
  uint32_t toaMode_ = 0;
  uint32_t tdcNbits_ = 0;
  bool hasTdcNbits_ = false;

  // Per-sample working state, cleared at every shaping call.
  std::array<bool, kNSamples> busyFlags_{}, totFlags_{}, toaFlags_{};
  std::array<float, kNSamples> newCharge_{};
};

#endif
