#ifndef MIXING_DIGIACCUMULATOR_MIXEDPILEUPRECORD_H
#define MIXING_DIGIACCUMULATOR_MIXEDPILEUPRECORD_H

// The pile-up information an accumulator hands back to the mixing module: per bunch crossing the
// number of interactions, the true number of interactions, and the ids of the events mixed in,
// plus the bunch spacing. A new record is empty (every list empty, the spacing zero).

#include <vector>

#include "platform/framework/EventID.h"

class MixedPileupRecord {
public:
  MixedPileupRecord() = default;

  bool empty() const {
    return bunchCrossings.empty() && interactions.empty() && trueInteractions.empty() && eventIds.empty();
  }

  std::vector<int> bunchCrossings;
  std::vector<int> interactions;
  std::vector<float> trueInteractions;
  std::vector<edm::EventID> eventIds;
  int bunchSpacing = 0;
};

#endif
