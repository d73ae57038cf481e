#ifndef PLATFORM_DATAFORMATS_PILEUPSUMMARYINFO_H
#define PLATFORM_DATAFORMATS_PILEUPSUMMARYINFO_H

// The pile-up of one bunch crossing of a mixed event: the crossing, the number of pile-up
// interactions mixed into it, the true (mean) number of interactions the count was drawn from, the
// ids of the pile-up events and the bunch spacing (ns).

#include <vector>

#include "platform/framework/EventID.h"

class PileupSummaryInfo {
public:
  PileupSummaryInfo() = default;
  PileupSummaryInfo(int bunchCrossing, int numInteractions, float trueNumInteractions,
                    std::vector<edm::EventID> eventIds = {}, int bunchSpacing = 25)
      : bunchCrossing_(bunchCrossing),
        numInteractions_(numInteractions),
        trueNumInteractions_(trueNumInteractions),
        bunchSpacing_(bunchSpacing),
        eventIds_(std::move(eventIds)) {}

  int getBunchCrossing() const { return bunchCrossing_; }
  int getPU_NumInteractions() const { return numInteractions_; }
  float getTrueNumInteractions() const { return trueNumInteractions_; }
  int getBunchSpacing() const { return bunchSpacing_; }
  const std::vector<edm::EventID>& getPU_EventID() const { return eventIds_; }

  bool operator==(const PileupSummaryInfo&) const = default;

  // Every field by reference, in storage order, for serializers: f(name, field) per field.
  template <typename F>
  void visitFields(F&& f) {
    f("bunchCrossing", bunchCrossing_);
    f("numInteractions", numInteractions_);
    f("trueNumInteractions", trueNumInteractions_);
    f("bunchSpacing", bunchSpacing_);
    f("eventIds", eventIds_);
  }

private:
  int bunchCrossing_ = 0;
  int numInteractions_ = 0;
  float trueNumInteractions_ = 0.f;
  int bunchSpacing_ = 25;
  std::vector<edm::EventID> eventIds_;
};

#endif
