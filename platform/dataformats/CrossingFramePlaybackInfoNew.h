#ifndef PLATFORM_DATAFORMATS_CROSSINGFRAMEPLAYBACKINFONEW_H
#define PLATFORM_DATAFORMATS_CROSSINGFRAMEPLAYBACKINFONEW_H

// Which pile-up events were mixed into an event, per source and bunch crossing, so that the same
// mixing can be told (or replayed) later: the events of source s at crossing b are entries
// [start, start + count) of the event list, in mixing order.

#include <cstddef>
#include <vector>

#include "platform/dataformats/SecondaryEventIDAndFileInfo.h"

class CrossingFramePlaybackInfoNew {
public:
  CrossingFramePlaybackInfoNew() = default;
  CrossingFramePlaybackInfoNew(int minBunch, int maxBunch, unsigned int maxNbSources)
      : maxNbSources_(maxNbSources),
        nBcrossings_(maxBunch - minBunch + 1),
        minBunch_(minBunch),
        sizes_(std::size_t(maxNbSources) * std::size_t(nBcrossings_), 0) {}

  // The events of one source and crossing, appended in mixing order.
  void setInfo(unsigned int source, int bunchCrossing, const std::vector<edm::SecondaryEventIDAndFileInfo>& events) {
    const std::size_t k = slot(source, bunchCrossing);
    if (k >= sizes_.size())
      return;
    sizes_[k] = events.size();
    eventInfo_.insert(eventInfo_.end(), events.begin(), events.end());
    order_.push_back(k);
  }

  // Number of events of a source and crossing (0 outside the window).
  std::size_t getNumberOfEvents(int bunchCrossing, unsigned int source) const {
    const std::size_t k = slot(source, bunchCrossing);
    return k < sizes_.size() ? sizes_[k] : 0;
  }
  // The events of a source and crossing, in mixing order.
  std::vector<edm::SecondaryEventIDAndFileInfo> getEvents(int bunchCrossing, unsigned int source) const {
    const std::size_t k = slot(source, bunchCrossing);
    std::size_t start = 0;
    for (std::size_t slotDone : order_) {
      if (slotDone == k)
        return {eventInfo_.begin() + long(start), eventInfo_.begin() + long(start + sizes_[k])};
      start += sizes_[slotDone];
    }
    return {};
  }
  const std::vector<edm::SecondaryEventIDAndFileInfo>& getEventInfo() const { return eventInfo_; }
  unsigned int getMaxNbSources() const { return maxNbSources_; }
  int getMinBunch() const { return minBunch_; }
  int getNBcrossings() const { return nBcrossings_; }

  template <typename F>
  void visitFields(F&& f) {
    f("maxNbSources", maxNbSources_);
    f("nBcrossings", nBcrossings_);
    f("minBunch", minBunch_);
    f("sizes", sizes_);
    f("order", order_);
    f("eventInfo", eventInfo_);
  }

private:
  std::size_t slot(unsigned int source, int bunchCrossing) const {
    const int b = bunchCrossing - minBunch_;
    if (b < 0 || b >= nBcrossings_)
      return sizes_.size();
    return std::size_t(source) * std::size_t(nBcrossings_) + std::size_t(b);
  }

  unsigned int maxNbSources_ = 0;
  int nBcrossings_ = 0;
  int minBunch_ = 0;
  std::vector<std::size_t> sizes_;
  std::vector<std::size_t> order_;  // slots in the order they were filled
  std::vector<edm::SecondaryEventIDAndFileInfo> eventInfo_;
};

#endif
