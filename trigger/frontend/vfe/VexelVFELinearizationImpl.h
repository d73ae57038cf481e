#ifndef TRIGGER_FRONTEND_VFE_VEXELVFELINEARIZATIONIMPL_H
#define TRIGGER_FRONTEND_VFE_VEXELVFELINEARIZATIONIMPL_H

// Turns the in-time sample of each digitized cell into one linear amplitude on a common scale,
// whether the ADC (small charges) or the time-over-threshold counter (large charges) measured it.
// ADC samples are corrected for the signal left by the two previous bunch crossings.
//
// Frames must hold at least 3 samples: the in-time one at position 2, the two earlier crossings
// at positions 1 and 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/ParameterSet.h"

class VexelVFELinearizationImpl {
public:
  explicit VexelVFELinearizationImpl(const edm::ParameterSet& conf);

  // Appends (cell id, amplitude) for every frame whose amplitude is not 0, in frame order.
  void linearize(const std::vector<VexDigiFrame>& dataframes,
                 std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes) const;

  // The amplitude of one frame in linearized counts (0: the cell is dropped).
  uint32_t linearizeFrame(const VexDigiFrame& frame) const { return linearizeSamples(frame[0], frame[1], frame[2]); }
  // The same from the frame's first three samples (the in-time one last), for a caller that reads
  // them where they are.
  uint32_t linearizeSamples(VexSample beforePrevious, VexSample previous, VexSample inTime) const {
    const double d2 = inTime.data();
    double amplitude;
    if (inTime.mode()) {
      amplitude = d2 * tdcLSB_ + tdcOffset_;
    } else {
      amplitude = d2;
      if (!previous.mode()) {
        amplitude += previous.data() * oot_coefficients_[1];
        if (!beforePrevious.mode())
          amplitude += beforePrevious.data() * oot_coefficients_[0];
      }
      amplitude = std::max(amplitude, 0.) * adcLSB_;
    }
    // The counts are floor(amplitude / linLSB + 0.5), clamped to 0..linMax in floating point
    // before converting, so that a large amplitude saturates at the output's maximum instead of
    // wrapping around in the unsigned conversion. The maximum is an integer, so the tests read
    // the unrounded value (below 1: 0 counts, NaN too; from linMax on: linMax), and between them
    // the conversion's truncation is the floor.
    const double rounded = amplitude / linLSB_ + 0.5;
    if (!(rounded >= 1))
      return 0;
    if (rounded >= double(linMax_))
      return linMax_;
    return uint32_t(rounded);
  }

  double adcLSB() const { return adcLSB_; }
  double tdcLSB() const { return tdcLSB_; }
  uint32_t linMax() const { return linMax_; }

private:
  static constexpr unsigned kNOotCoefficients = 2;

  double adcLSB_;
  double linLSB_;
  double adcsaturation_;
  uint32_t tdcnBits_;
  double tdcOnset_;
  uint32_t adcnBits_;
  double tdcsaturation_;
  double tdcLSB_;
  uint32_t linMax_;
  uint32_t linnBits_;
  std::vector<double> oot_coefficients_;
  // Charge added to every time-over-threshold amplitude: the ADC step just above the onset.
  double tdcOffset_;
};

#endif
