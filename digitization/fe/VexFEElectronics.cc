/*
 * Turns the charges one cell collects per bunch crossing into packed sample words. The constructor
 * reads and checks the configuration, and runShaper then picks a shaper by firmware version. The
 * trivial shaper quantizes each crossing alone, the simple one first spreads charge over
 * neighbouring crossings, and the time-over-threshold one runs timeOfArrival, totPass, pulsePass
 * and quantizeToT in that order. The last two shapers keep flags and shaped charges in member
 * arrays that are reset for each call, so one object must not shape two cells at the same time.
 */
#include "digitization/fe/VexFEElectronics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "CLHEP/Random/RandGaussQ.h"
#include "platform/dataformats/DetId.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexSample.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace {

  constexpr float kBunchSpacing_ns = 25.f;

  // floor(value) as an unsigned count. Negative and NaN values give 0 and values beyond the range the
  // largest count, so that a stray input can never make the conversion undefined.
  uint32_t toCount(float value) {
    const float f = std::floor(value);
    // The negated comparison also holds for NaN, which a plain test for f <= 0 would let through
    // to the cast.
    if (!(f > 0.f))
      return 0;
    if (f >= 4294967040.f)  // the largest float below 2^32
      return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(f);
  }

  // The time-of-arrival code: the arrival time in LSB units, truncated toward zero, low 10 bits
  // (two's complement for a negative time). No LSB, or a time without a finite code, gives 0.
  uint32_t toaCode(float t, float toaLSB) {
    if (toaLSB == 0.f)
      return 0;
    const float r = std::trunc(t / toaLSB);
    // The bound lies just below 2^63, so the cast to a signed 64-bit integer stays in range.
    if (!std::isfinite(r) || std::fabs(r) >= 9.2e18f)
      return 0;
    // The value passes through a signed integer because casting a negative float straight to
    // unsigned is undefined. A code of -1 comes out as 1023.
    return static_cast<uint32_t>(static_cast<int64_t>(r)) & VexSample::kToAMask;
  }

  // Busy crossings of a drain time: floor(T / 25 ns) + 1, held to 1..16 (a drain time below zero,
  // which no sensible law gives, still occupies its own crossing; 16 already covers any frame).
  int busyCount(float drainTime_ns) {
    // A drain time of 60 ns gives floor(2.4) + 1 = 3 crossings, and one of exactly 25 ns gives 2.
    const float b = std::floor(drainTime_ns / kBunchSpacing_ns) + 1.f;
    if (!(b >= 1.f))
      return 1;
    // The upper limit is tested on the float, before the cast, so that a huge drain time cannot
    // overflow the int.
    return b > 16.f ? 16 : static_cast<int>(b);
  }

  // The masks keep each field inside its own bits, so an oversized gain, time or count loses its
  // high bits instead of spilling into a neighbouring field.
  uint32_t sampleWord(bool thr, bool tot, bool toaFired, uint32_t gain, uint32_t toa, uint32_t data) {
    return (uint32_t(thr) << VexSample::kThreshShift) | (uint32_t(tot) << VexSample::kModeShift) |
           (uint32_t(toaFired) << VexSample::kToAValidShift) |
           ((gain & VexSample::kGainMask) << VexSample::kGainShift) |
           ((toa & VexSample::kToAMask) << VexSample::kToAShift) | (data & VexSample::kDataMask);
  }

  template <class DFr>
  void writeSample(DFr& frame, int i, uint32_t word) {
    frame[i] = typename DFr::sample_type(word);
  }

  // Samples a shaper may write: those below the frame's sample count.
  template <class DFr>
  int samplesOf(const DFr& frame, int maxSamples) {
    // The limit keeps the sample index inside the charge arrays as well as inside the frame.
    return std::min(frame.size() % 16, maxSamples);
  }

  // Reads one value per sensor thickness. A list of another length is refused because
  // getTimeJitter indexes these arrays by thickness minus one.
  std::array<float, 3> readTriple(const edm::ParameterSet& ps, const char* key, const char* what) {
    const auto values = ps.getParameter<std::vector<double>>(key);
    if (values.size() != 3)
      throw vyr::Exception("BadConfiguration") << " VexFEElectronics wrong size for " << what << " ";
    return {float(values[0]), float(values[1]), float(values[2])};
  }

}  // namespace

// checkShapeable comes last because it looks at the drain parameters that readOptional fills. A
// bad configuration throws here, before a cell is shaped.
template <class DFr>
VexFEElectronics<DFr>::VexFEElectronics(const edm::ParameterSet& ps)
    : fwVersion_(ps.getParameter<unsigned>("fwVersion")) {
  edm::LogVerbatim("VexFE") << "[VexFEElectronics] running with version " << fwVersion_ << std::endl;
  readPulse(ps);
  readADC(ps);
  readTDC(ps);
  readOptional(ps);
  checkShapeable();
}

// Without "adcPulse" the function returns at once, so "pulseAvgT" is not read either; when the
// pulse is given, the average times are required too.
template <class DFr>
void VexFEElectronics<DFr>::readPulse(const edm::ParameterSet& ps) {
  if (!ps.exists("adcPulse"))
    return;
  const auto pulse = ps.getParameter<std::vector<double>>("adcPulse");
  if (pulse.size() != kPulseTaps)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: \"adcPulse\" needs " << kPulseTaps << " values, got " << pulse.size();
  for (int k = 0; k < kPulseTaps; ++k)
    adcPulse_[k] = float(pulse[k]);
  // The pulse is normalised to its in-time weight, which must therefore be a finite non-zero number.
  const float inTime = adcPulse_[2];
  if (inTime == 0.f || !std::isfinite(inTime))
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: the third \"adcPulse\" value (the in-time weight) is " << inTime
        << "; the pulse is normalised to it and it must not be zero";
  // The divisor is a copy. Dividing by adcPulse_[2] itself would turn it into 1 halfway through
  // the loop and leave the later taps unscaled.
  for (auto& p : adcPulse_)
    p /= inTime;
  const auto avgT = ps.getParameter<std::vector<double>>("pulseAvgT");
  if (avgT.size() != kPulseTaps)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: \"pulseAvgT\" needs " << kPulseTaps << " values, got " << avgT.size();
  for (int k = 0; k < kPulseTaps; ++k)
    pulseAvgT_[k] = float(avgT[k]);
}

template <class DFr>
void VexFEElectronics<DFr>::readADC(const edm::ParameterSet& ps) {
  // Every shaping call may fall back to the configured LSB, so the ADC must be defined.
  if (!ps.exists("adcNbits"))
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: \"adcNbits\" is missing; without it the ADC has no LSB and no sample can be digitized";
  const auto nbits = ps.getParameter<unsigned>("adcNbits");
  adcSaturation_fC_ = float(ps.getParameter<double>("adcSaturation_fC"));
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(adcSaturation_fC_ > 0.f) || !std::isfinite(adcSaturation_fC_))
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: \"adcSaturation_fC\" must be a positive number, got " << adcSaturation_fC_;
  // The full scale is divided into 2^nbits steps: 100 fC with 10 bits gives 100 / 1024, about
  // 0.0977 fC. Holding the exponent to 1000 keeps the power of two finite in double.
  adcLSB_fC_ = float(double(adcSaturation_fC_) / std::ldexp(1.0, int(std::min(nbits, 1000u))));
  edm::LogVerbatim("VexFE") << "[VexFEElectronics] " << nbits << " bit ADC defined"
                            << " with LSB=" << adcLSB_fC_ << " saturation to occur @ " << adcSaturation_fC_
                            << std::endl;
}

template <class DFr>
void VexFEElectronics<DFr>::readTDC(const edm::ParameterSet& ps) {
  if (!ps.exists("tdcNbits"))
    return;
  tdcNbits_ = ps.getParameter<unsigned>("tdcNbits");
  // Must be set before the call to setTDCfsc below, which throws without it.
  hasTdcNbits_ = true;
  const float fullScale = float(ps.getParameter<double>("tdcSaturation_fC"));
  if (!(fullScale > 0.f) || !std::isfinite(fullScale))
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: \"tdcSaturation_fC\" must be a positive number, got " << fullScale;
  setTDCfsc(fullScale);
  edm::LogVerbatim("VexFE") << "[VexFEElectronics] " << tdcNbits_ << " bit TDC defined with LSB=" << tdcLSB_fC_
                            << " saturation to occur @ " << tdcSaturation_fC_ << " (NB lowered by 1 part in a million)"
                            << std::endl;
}

// Each key is optional, and a missing one leaves its member as it was initialised. The drain
// parameters are only collected here; whether there are enough of them is decided by
// checkShapeable, since only one firmware version needs them.
template <class DFr>
void VexFEElectronics<DFr>::readOptional(const edm::ParameterSet& ps) {
  if (ps.exists("targetMIPvalue_ADC"))
    targetMIPvalue_ADC_ = ps.getParameter<unsigned>("targetMIPvalue_ADC");
  if (ps.exists("adcThreshold_fC"))
    adcThreshold_fC_ = float(ps.getParameter<double>("adcThreshold_fC"));
  if (ps.exists("tdcOnset_fC"))
    tdcOnset_fC_ = float(ps.getParameter<double>("tdcOnset_fC"));
  if (ps.exists("tdcForToAOnset_fC"))
    tdcForToAOnset_fC_ = readTriple(ps, "tdcForToAOnset_fC", "ToA thresholds");
  if (ps.exists("toaLSB_ns"))
    toaLSB_ns_ = float(ps.getParameter<double>("toaLSB_ns"));
  if (ps.exists("tdcChargeDrainParameterisation"))
    for (double d : ps.getParameter<std::vector<double>>("tdcChargeDrainParameterisation"))
      tdcChargeDrainParameterisation_.push_back(float(d));
  // Converts picoseconds to nanoseconds, the unit of the arrival times: 50 becomes 0.05.
  if (ps.exists("tdcResolutionInPs"))
    tdcResolutionInNs_ = float(ps.getParameter<double>("tdcResolutionInPs") * 0.001);
  if (ps.exists("toaMode"))
    toaMode_ = ps.getParameter<unsigned>("toaMode");
  if (ps.exists("jitterNoise_ns"))
    jitterNoise2_ns_ = readTriple(ps, "jitterNoise_ns", "ToA jitterNoise");
  if (ps.exists("jitterConstant_ns"))
    jitterConstant2_ns_ = readTriple(ps, "jitterConstant_ns", "ToA jitterConstant");
}

template <class DFr>
void VexFEElectronics<DFr>::checkShapeable() const {
  if (fwVersion_ != kWithToT)
    return;
  // The time-over-threshold chip drains its charge by a twelve-value law whose last value is the
  // decay time of the remainder leaking into the next crossing.
  if (tdcChargeDrainParameterisation_.size() < kDrainParameters)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: firmware version 2 needs " << kDrainParameters
        << " \"tdcChargeDrainParameterisation\" values, got " << tdcChargeDrainParameterisation_.size();
  // Reading element 11 is valid only after the size test above. The value divides the exponent of
  // the leakage term in totPass.
  if (tdcChargeDrainParameterisation_[11] == 0.f)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: the decay time (twelfth \"tdcChargeDrainParameterisation\" value) must not be zero";
}

// Sets the saturation and the LSB together, since the count is valid only if both belong to the
// same full scale. The saturation sits slightly lower so that a full charge still fits the bits:
// with 10000 fC and 12 bits, 9999.99 / 2.4414 gives 4095, where the full 10000 would give 4096.
template <class DFr>
void VexFEElectronics<DFr>::setTDCfsc(float fullScale) {
  if (!hasTdcNbits_)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: a TDC full scale was set but \"tdcNbits\" was not configured";
  if (!(fullScale > 0.f) || !std::isfinite(fullScale))
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: TDC full scale must be a positive number, got " << fullScale;
  tdcSaturation_fC_ = float(double(fullScale) * 0.999999);
  tdcLSB_fC_ = float(double(fullScale) / std::ldexp(1.0, int(std::min(tdcNbits_, 1000u))));
}

// The working arrays are members reused from cell to cell. Without this reset, the busy flags of
// the previous cell would make totPass skip crossings of the next one.
template <class DFr>
void VexFEElectronics<DFr>::clearWorkingState() {
  busyFlags_.fill(false);
  totFlags_.fill(false);
  toaFlags_.fill(false);
  newCharge_.fill(0.f);
}

// Quantizes each crossing on its own, with no pulse shape, time of arrival or time over threshold.
// A negative lsb or maxADC means that the configured value is used.
template <class DFr>
void VexFEElectronics<DFr>::runTrivialShaper(DFr& frame, Charges& chargeColl, uint32_t thrADC, float lsb,
                                             uint32_t gainIdx, float maxADC) {
  if (lsb < 0)
    lsb = adcLSB_fC_;
  // The factor keeps a saturated charge below the next power of two: for 100 fC and 10 bits,
  // 99.9999 / 0.09766 gives 1023 rather than 1024.
  if (maxADC < 0)
    maxADC = float(double(adcSaturation_fC_) * 0.999999);
  const int n = samplesOf(frame, kNSamples);
  for (int i = 0; i < n; ++i) {
    const uint32_t count = toCount(std::min(maxADC, chargeColl[i]) / lsb);
    // The threshold is compared strictly, so with a threshold of 5 a count of 5 does not set the
    // bit and 6 does.
    writeSample(frame, i, sampleWord(count > thrADC, false, false, gainIdx, 0, count));
  }
}

// Spreads each charge over its neighbours with the pulse and quantizes the sums afterwards. The
// sums must be complete first, because a later crossing still adds to the two samples before it.
template <class DFr>
void VexFEElectronics<DFr>::runSimpleShaper(DFr& frame, Charges& chargeColl, uint32_t thrADC, float lsb,
                                            uint32_t gainIdx, float maxADC, const Pulse& pulse) {
  if (lsb < 0)
    lsb = adcLSB_fC_;
  if (maxADC < 0)
    maxADC = float(double(adcSaturation_fC_) * 0.999999);
  newCharge_.fill(0.f);
  const int n = samplesOf(frame, kNSamples);
  // Runs over the full charge array even for a shorter frame, since the first two taps carry
  // charge back into samples the frame does hold.
  for (int i = 0; i < kNSamples; ++i) {
    if (chargeColl[i] == 0.f)
      continue;
    for (int k = 0; k < kPulseTaps; ++k) {
      // Tap 2 is the in-time one. Charge in crossing 9 goes to sample 7 with tap 0, to sample 9
      // with tap 2 and to sample 10 with tap 3.
      const int j = i - 2 + k;
      if (j >= 0 && j < n)
        newCharge_[j] += pulse[k] * chargeColl[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t count = toCount(std::min(maxADC, newCharge_[i]) / lsb);
    writeSample(frame, i, sampleWord(count > thrADC, false, false, gainIdx, 0, count));
  }
}

// The width of the arrival time shrinks as the charge grows against the noise of that thickness,
// down to the constant term. Thickness counts from 1, and the noise list has its own length check
// because it may hold fewer than three values.
template <class DFr>
float VexFEElectronics<DFr>::getTimeJitter(float totalCharge, int thickness) const {
  if (thickness < 1 || thickness > 3)
    throw std::out_of_range("VexFEElectronics::getTimeJitter: thickness " + std::to_string(thickness) +
                            " is not 1, 2 or 3");
  const std::size_t k = std::size_t(thickness - 1);
  if (k >= noise_fC_.size())
    throw std::out_of_range("VexFEElectronics::getTimeJitter: no noise value for thickness " +
                            std::to_string(thickness) + " (" + std::to_string(noise_fC_.size()) + " given)");
  const float ratio = totalCharge / noise_fC_[k];
  const float ratio2 = float(std::pow(double(ratio), 2));
  return std::sqrt(jitterNoise2_ns_[k] / ratio2 + jitterConstant2_ns_[k]);
}

// Evaluates one of three quadratics, chosen by where the charge lies relative to d[3] and d[7].
// The upper two are written in the distance from their lower edge, so from d[7] upwards the result
// is d[8]*x*x + d[9]*x + d[10] with x = q - d[7]. The higher edge is tested first because such a
// charge would also pass the lower test.
template <class DFr>
float VexFEElectronics<DFr>::drainTime(float q) const {
  const auto& d = tdcChargeDrainParameterisation_;
  int offset = 0;
  float x = q;
  if (q >= d[7]) {
    offset = 8;
    x = q - d[7];
  } else if (q >= d[3]) {
    offset = 4;
    x = q - d[3];
  }
  return (d[offset] * x + d[offset + 1]) * x + d[offset + 2];
}

template <class DFr>
float VexFEElectronics<DFr>::timeOfArrival(const Charges& chargeColl, const Charges& toaColl,
                                           CLHEP::HepRandomEngine* engine, int thickness) {
  float t = toaColl[kInTimeSample];
  // Zero stands for no recorded time. Returning here leaves the flag clear and draws no random
  // number, so the engine's sequence depends on which cells have a time.
  if (t == 0.f)
    return 0.f;
  const float sigma = getTimeJitter(chargeColl[kInTimeSample], thickness);
  // The configured TDC resolution takes over only when the jitter is zero. If both are zero the
  // time stays unsmeared and no engine is needed.
  const float width = sigma != 0.f ? sigma : tdcResolutionInNs_;
  if (width != 0.f) {
    if (engine == nullptr)
      throw vyr::Exception("LogicError")
          << "VexFEElectronics: a time of arrival is to be smeared but no engine was given";
    t = float(double(toaColl[kInTimeSample]) + double(width) * CLHEP::RandGaussQ::shoot(engine));
  }
  // Smearing can push the time out of its crossing. The time is still returned and encoded then,
  // but the flag stays false; 0 and 25 ns themselves count as inside.
  toaFlags_[kInTimeSample] = (t >= 0.f && t <= kBunchSpacing_ns);
  return t;
}

// Finds the crossings whose charge reaches the onset and integrates the charge over the time each
// one keeps the channel busy. Crossings are taken in time order, because a busy window opened by
// an earlier one stops the later ones inside it from starting their own.
template <class DFr>
void VexFEElectronics<DFr>::totPass(const Charges& chargeColl, double tdcOnset, int nSamples, const Pulse& pulse) {
  const float decay = tdcChargeDrainParameterisation_[11];
  for (int i = 0; i < kNSamples; ++i) {
    if (busyFlags_[i] || chargeColl[i] < tdcOnset)
      continue;
    totFlags_[i] = true;
    int busy = 0, previousBusy = 0;
    float total = chargeColl[i];
    float drain = 0.f;
    // The busy window grows with the charge it gathers; it settles within a frame's worth of passes.
    for (int pass = 0; pass < kNSamples; ++pass) {
      // The drain law takes its charge in thousandths of the unit used here, so 2000 fC enters as
      // 2.
      drain = drainTime(float(total * 0.001));
      busy = busyCount(drain);
      // busyCount returns at least 1, so the first pass cannot stop here. Once the window length
      // repeats, total already belongs to it.
      if (busy == previousBusy)
        break;
      // The sum is rebuilt from the crossing's own charge in each pass, so the additions of the
      // previous pass are not counted twice.
      total = chargeColl[i];
      // Adds the pulse tails of up to three earlier crossings: the one just before contributes
      // with tap 3, the one three back with tap 5. Crossings already flagged are left out, since a
      // time-over-threshold window has taken their charge.
      for (int j = i - 1; j >= 0 && j >= i - 3; --j)
        if (chargeColl[j] != 0.f && !totFlags_[j] && !busyFlags_[j])
          total += chargeColl[j] * pulse[i - j + 2];
      if (busy > 1)
        for (int k = i + 1; k < std::min(i + busy, nSamples); ++k) {
          // A window of 3 crossings opened at 9 marks 10 and 11 as busy and takes in their whole
          // charge, not a pulse fraction of it.
          busyFlags_[k] = true;
          total += chargeColl[k];
        }
      previousBusy = busy;
    }
    newCharge_[i] = float(double(total) - tdcOnset);
    // What the window leaves over leaks into the first crossing after it.
    if (i + busy <= kNSamples - 1 && decay != 0.f) {
      // The window ends after the drain does, so the difference is negative. A drain of 60 ns with
      // 3 busy crossings gives -15 ns; with a decay time of 15 ns, exp(-1), or about 37% of the
      // onset charge, leaks over.
      const float exponent = (drain - kBunchSpacing_ns * float(busy)) / decay;
      // Below -88 the exponential falls under the smallest normal float, so it is taken as zero.
      const float leak = exponent < -88.f ? 0.f : std::exp(exponent);
      newCharge_[i + busy] = float(double(newCharge_[i + busy]) + tdcOnset * double(leak));
    }
  }
}

// Shapes the crossings that totPass left alone, so it must run after the flags are final. Flagged
// crossings neither give charge here, as theirs is already integrated, nor receive any, as their
// stored result would change. The sums start from the leaked charge and must not be cleared in
// between.
template <class DFr>
void VexFEElectronics<DFr>::pulsePass(const Charges& chargeColl, const Pulse& pulse) {
  for (int i = 0; i < kNSamples; ++i) {
    if (totFlags_[i] || busyFlags_[i] || chargeColl[i] == 0.f)
      continue;
    for (int k = 0; k < kPulseTaps; ++k) {
      const int j = i - 2 + k;
      if (j >= 0 && j < kNSamples && !totFlags_[j] && !busyFlags_[j])
        newCharge_[j] += chargeColl[i] * pulse[k];
    }
  }
}

// Writes one of three kinds of sample. A crossing that opened a window carries the TDC count with
// threshold and mode set; one inside a window has the mode bit without the threshold bit and no
// data; the rest carry an ADC count. The arrival code goes into each sample that is not busy, but
// only the in-time one can have its valid flag set.
template <class DFr>
void VexFEElectronics<DFr>::quantizeToT(DFr& frame, uint32_t thrADC, float lsb, uint32_t gainIdx, float maxADC,
                                        uint32_t toa) const {
  const int n = samplesOf(frame, kNSamples);
  for (int i = 0; i < n; ++i) {
    if (totFlags_[i]) {
      // A chip without a TDC range (LSB 0) reports no TDC count.
      const uint32_t count = tdcLSB_fC_ > 0.f ? toCount(std::min(tdcSaturation_fC_, newCharge_[i]) / tdcLSB_fC_) : 0;
      writeSample(frame, i, sampleWord(true, true, toaFlags_[i], gainIdx, toa, count));
    } else if (busyFlags_[i]) {
      writeSample(frame, i, sampleWord(false, true, false, gainIdx, 0, 0));
    } else {
      const uint32_t count = toCount(std::min(maxADC, newCharge_[i]) / lsb);
      const bool thr = uint16_t(count) > thrADC;
      writeSample(frame, i, sampleWord(thr, false, toaFlags_[i], gainIdx, toa, count));
    }
  }
}

template <class DFr>
void VexFEElectronics<DFr>::runShaperWithToT(DFr& frame, Charges& chargeColl, Charges& toaColl,
                                             CLHEP::HepRandomEngine* engine, uint32_t thrADC, float lsb,
                                             uint32_t gainIdx, float maxADC, int thickness, float /*tdcOnsetAuto*/,
                                             const Pulse& pulse) {
  // The constructor checks this for firmware version 2 only, while drainTime and totPass read the
  // values by fixed index up to 11.
  if (tdcChargeDrainParameterisation_.size() < kDrainParameters)
    throw vyr::Exception("BadConfiguration")
        << "VexFEElectronics: time-over-threshold shaping needs " << kDrainParameters
        << " \"tdcChargeDrainParameterisation\" values, got " << tdcChargeDrainParameterisation_.size();
  clearWorkingState();
  // A given maxADC is both the ADC ceiling and the onset of time over threshold. It must be copied
  // before the next lines replace a negative value; in that case the configured saturation and
  // onset are used instead.
  double tdcOnset = maxADC;
  if (maxADC < 0) {
    maxADC = adcSaturation_fC_;
    tdcOnset = tdcOnset_fC_;
  }
  if (lsb < 0)
    lsb = adcLSB_fC_;
  // Comes after clearWorkingState, which would otherwise erase the flag set here, and before
  // quantizeToT, which needs both the flag and the time.
  const float t = timeOfArrival(chargeColl, toaColl, engine, thickness);
  totPass(chargeColl, tdcOnset, frame.size() % 16, pulse);
  pulsePass(chargeColl, pulse);
  quantizeToT(frame, thrADC, lsb, gainIdx, maxADC, toaCode(t, toaLSB_ns_));
}

// Versions other than the two named ones fall through to the trivial shaper, which ignores pulse,
// times, engine and thickness. The engine can therefore be null there, while the
// time-over-threshold path throws if it has a time to smear without one.
template <class DFr>
void VexFEElectronics<DFr>::runShaper(DFr& frame, Charges& chargeColl, Charges& toaColl, const Pulse& pulse,
                                      CLHEP::HepRandomEngine* engine, uint32_t thrADC, float lsb, uint32_t gainIdx,
                                      float maxADC, int thickness, float tdcOnsetAuto) {
  switch (fwVersion_) {
    case kSimple:
      runSimpleShaper(frame, chargeColl, thrADC, lsb, gainIdx, maxADC, pulse);
      break;
    case kWithToT:
      runShaperWithToT(frame, chargeColl, toaColl, engine, thrADC, lsb, gainIdx, maxADC, thickness, tdcOnsetAuto,
                       pulse);
      break;
    default:
      runTrivialShaper(frame, chargeColl, thrADC, lsb, gainIdx, maxADC);
      break;
  }
}

// The member templates are defined in this source file, so the linker finds them only for the
// frame types instantiated here. Another frame type needs its own line.
template class VexFEElectronics<VexDataFrame<DetId, VexSample>>;
template class VexFEElectronics<VexDataFrame<VexelDetId, VexSample>>;
template class VexFEElectronics<VexDataFrame<HcalDetId, VexSample>>;
