#ifndef PLATFORM_DATAFORMATS_PILEUPSUMMARYINFO_H
#define PLATFORM_DATAFORMATS_PILEUPSUMMARYINFO_H

// The pile-up of one bunch crossing: the crossing number (0 the signal's), the number of pile-up
// interactions drawn for it and the true (mean) number it was drawn from.

#include <vector>

class PileupSummaryInfo {
public:
  PileupSummaryInfo() = default;
  PileupSummaryInfo(int numInteractions, int bunchCrossing, float trueNumInteractions)
      : numInteractions_(numInteractions), bunchCrossing_(bunchCrossing), trueNumInteractions_(trueNumInteractions) {}

  int getPU_NumInteractions() const { return numInteractions_; }
  int getBunchCrossing() const { return bunchCrossing_; }
  float getTrueNumInteractions() const { return trueNumInteractions_; }

private:
  int numInteractions_ = 0;
  int bunchCrossing_ = 0;
  float trueNumInteractions_ = 0.f;
};

#endif
