#ifndef PLATFORM_DIGITIZER_VEXDIGITIZERTYPES_H
#define PLATFORM_DIGITIZER_VEXDIGITIZERTYPES_H

// The digitization driver's per-cell record, handed to the section digitizers: the charge (fC, or
// keV for the scintillator tiles) collected in each of 15 bunch crossings (index 9 in time), the
// charge-weighted time sum of each crossing (fC ns; the time is counted from the start of the
// crossing), the thickness type + 1 and the relative cell size (written by the digitizer).

#include <array>
#include <cstdint>
#include <unordered_map>

namespace vex_digi {

  constexpr int nSamples = 15;
  constexpr int inTimeSample = 9;

  struct VexCellInfo {
    std::array<float, nSamples> charge{};
    std::array<float, nSamples> time{};
    int thickness = 0;
    double size = 0.;
  };

}  // namespace vex_digi

using VexCellInfoMap = std::unordered_map<std::uint32_t, vex_digi::VexCellInfo>;

#endif
