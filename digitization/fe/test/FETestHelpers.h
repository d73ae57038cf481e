#ifndef DIGITIZATION_FE_TEST_FETESTHELPERS_H
#define DIGITIZATION_FE_TEST_FETESTHELPERS_H

// Small fixtures shared by the front-end tests: configurations written in code.

#include <string>

#include "digitization/fe/VexFEElectronics.h"
#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexSample.h"
#include "platform/framework/ParameterSet.h"

namespace fetest {

  using Frame = VexDataFrame<DetId, VexSample>;
  using FE = VexFEElectronics<Frame>;
  using Charges = FE::Charges;

  // A 10-bit ADC over 100 fC and a 12-bit TDC over 10 pC; `extra` adds or replaces keys
  // (a JSON fragment starting with a comma).
  inline edm::ParameterSet config(unsigned fwVersion, const std::string& extra = "") {
    return edm::ParameterSet::fromJsonText("{\"fwVersion\": " + std::to_string(fwVersion) +
                                           ", \"adcNbits\": 10, \"adcSaturation_fC\": 100.0"
                                           ", \"tdcNbits\": 12, \"tdcSaturation_fC\": 10000.0" +
                                           extra + "}");
  }

  // A drain law with a constant drain time T (ns) and decay time `decay`.
  inline std::string constantDrain(double T, double decay = 5.0) {
    const std::string t = std::to_string(T);
    return ", \"tdcChargeDrainParameterisation\": [0, 0, " + t + ", 1000, 0, 0, " + t + ", 2000, 0, 0, " + t + ", " +
           std::to_string(decay) + "]";
  }

  inline Frame frame(int samples = 15) { return Frame(DetId(0x20000000u), samples); }

  inline Charges zeros() {
    Charges c{};
    c.fill(0.f);
    return c;
  }

}  // namespace fetest

#endif
