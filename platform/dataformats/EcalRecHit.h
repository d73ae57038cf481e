#ifndef PLATFORM_DATAFORMATS_ECALRECHIT_H
#define PLATFORM_DATAFORMATS_ECALRECHIT_H

// The quality flags of an electromagnetic crystal hit: each flag is one bit of the hit's 32-bit
// flags word (bit number = the enumerator's value).

#include <string_view>

class EcalRecHit {
public:
  enum Flags {
    kGood = 0,        // no problem seen
    kPoorReco,        // the amplitude fit did not converge well
    kOutOfTime,       // the pulse peaks outside the expected window
    kFaultyHardware,  // the channel's electronics report an error
    kNoisy,           // the channel is known to be noisy
    kPoorCalib,       // the calibration constant is uncertain
    kSaturated,       // the amplifier saturated
    kDead,            // the channel gives no signal
    kKilled,          // the channel is switched off in reconstruction
    kSpike,           // an isolated spike
    kDoubleSpike,     // one of two adjacent spikes
    kUnknown          // anything else
  };
  static constexpr int kFlagCount = kUnknown + 1;

  // The flag of this enumerator name; false for a name that is none of them.
  static bool flagFromName(std::string_view name, Flags& flag) {
    static constexpr std::string_view kNames[kFlagCount] = {"kGood",   "kPoorReco",  "kOutOfTime",   "kFaultyHardware",
                                                            "kNoisy",  "kPoorCalib", "kSaturated",   "kDead",
                                                            "kKilled", "kSpike",     "kDoubleSpike", "kUnknown"};
    for (int i = 0; i < kFlagCount; ++i)
      if (kNames[i] == name) {
        flag = Flags(i);
        return true;
      }
    return false;
  }
};

#endif
