#ifndef PLATFORM_DATAFORMATS_CROSSINGFRAME_H
#define PLATFORM_DATAFORMATS_CROSSINGFRAME_H

// The simulated objects of one kind in a mixed event: the signal event's objects and those of every
// pile-up event mixed into it over a window of bunch crossings, held by pointer.
//
// Pile-up objects are grouped by bunch crossing from the first to the last, and inside a crossing by
// source. The mixing fills a frame in this order, per crossing:
//   frame.setBcrOffset();                 // the crossing starts here
//   frame.setSourceOffset(s);             // source s of this crossing starts here
//   frame.addPileups(copiesOfOneEvent);   // once per pile-up event of the source
// The frame keeps the pile-up products it points into alive (addPileups takes them shared); the
// signal objects live in the signal event, which outlives the frame's use.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/EventID.h"
#include "platform/framework/Exception.h"

template <typename T>
class PCrossingFrame;

template <typename T>
class CrossingFrame {
public:
  CrossingFrame() = default;
  CrossingFrame(int minBunch, int maxBunch, int bunchSpace, std::string subdet, unsigned int maxNbSources)
      : firstCrossing_(minBunch),
        lastCrossing_(maxBunch),
        bunchSpace_(bunchSpace),
        subdet_(std::move(subdet)),
        pileupOffsetsSource_(maxNbSources) {}
  // The frame as read back from its persistent form (pointers into that form, which must outlive it).
  explicit CrossingFrame(const PCrossingFrame<T>& p);

  // Signal objects: pointers to the elements of the signal event's collection.
  void addSignals(const std::vector<T>* objects, const edm::EventID& id) {
    id_ = id;
    if (!objects)
      return;
    signals_.reserve(signals_.size() + objects->size());
    for (const T& o : *objects)
      signals_.push_back(&o);
  }
  void addSignal(const T* object, const edm::EventID& id) {
    id_ = id;
    signals_.push_back(object);
  }
  // The objects of one pile-up event; the frame keeps the collection alive.
  void addPileups(std::shared_ptr<const std::vector<T>> objects) {
    if (!objects)
      return;
    pileups_.reserve(pileups_.size() + objects->size());
    for (const T& o : *objects)
      pileups_.push_back(&o);
    holders_.push_back(std::move(objects));
  }
  // One pile-up object (null when the pile-up event had none), kept alive by the holder.
  void addPileup(const T* object, std::shared_ptr<const void> holder) {
    pileups_.push_back(object);
    if (holder)
      holders_.push_back(std::move(holder));
  }
  void setBcrOffset() { pileupOffsetsBcr_.push_back(static_cast<unsigned int>(pileups_.size())); }
  void setSourceOffset(unsigned int source) {
    if (source >= pileupOffsetsSource_.size())
      pileupOffsetsSource_.resize(source + 1);
    pileupOffsetsSource_[source].push_back(static_cast<unsigned int>(pileups_.size()));
  }
  void setEventID(const edm::EventID& id) { id_ = id; }
  void setPileupFileNr(int nr) { pileupFileNr_ = nr; }
  void setIdFirstPileup(const edm::EventID& id) { idFirstPileup_ = id; }

  int getBunchSpace() const { return bunchSpace_; }
  std::pair<int, int> getBunchRange() const { return {firstCrossing_, lastCrossing_}; }
  unsigned int getMaxNbSources() const { return static_cast<unsigned int>(pileupOffsetsSource_.size()); }
  const std::string& getSubDet() const { return subdet_; }
  const edm::EventID& getEventID() const { return id_; }
  int getPileupFileNr() const { return pileupFileNr_; }
  const edm::EventID& getIdFirstPileup() const { return idFirstPileup_; }
  const std::vector<const T*>& getSignal() const { return signals_; }
  const std::vector<const T*>& getPileups() const { return pileups_; }
  unsigned int getNrSignals() const { return static_cast<unsigned int>(signals_.size()); }
  unsigned int getNrPileups() const { return static_cast<unsigned int>(pileups_.size()); }
  const std::vector<unsigned int>& getPileupOffsetsBcr() const { return pileupOffsetsBcr_; }
  const std::vector<std::vector<unsigned int>>& getPileupOffsetsSource() const { return pileupOffsetsSource_; }

  // Bunch crossing of pile-up object `index`: the crossing whose offsets enclose it, the last
  // crossing from the last offset on, 999 beyond the pile-up objects.
  int getBunchCrossing(unsigned int index) const {
    const std::size_t n = pileupOffsetsBcr_.size();
    for (std::size_t i = 1; i < n; ++i)
      if (pileupOffsetsBcr_[i - 1] <= index && index < pileupOffsetsBcr_[i])
        return firstCrossing_ + int(i) - 1;
    return index < pileups_.size() ? lastCrossing_ : 999;
  }
  // Pile-up source of pile-up object `index`; -1 beyond the pile-up objects (or with no source).
  int getSourceType(unsigned int index) const {
    if (index >= pileups_.size())
      return -1;
    const std::size_t m = pileupOffsetsSource_.size();
    const std::size_t k = std::size_t(getBunchCrossing(index) - firstCrossing_);
    for (std::size_t s = 0; s + 1 < m; ++s) {
      const auto& row = pileupOffsetsSource_[s];
      const auto& next = pileupOffsetsSource_[s + 1];
      if (k < row.size() && k < next.size() && row[k] <= index && index < next[k])
        return int(s);
    }
    return int(m) - 1;
  }
  int sourceIndex(unsigned int index) const { return getSourceType(index); }

  // Object `index` of the frame's numbering, signals first.
  const T& getObject(unsigned int index) const {
    if (index >= signals_.size() + pileups_.size())
      throw vyr::Exception("BadIndex") << "CrossingFrame::getObject called with an invalid index- index was " << index
                                       << "!";
    return index < signals_.size() ? *signals_[index] : *pileups_[index - signals_.size()];
  }

private:
  int firstCrossing_ = 0;
  int lastCrossing_ = 0;
  int bunchSpace_ = 25;
  edm::EventID id_;
  std::string subdet_;
  int pileupFileNr_ = 0;
  edm::EventID idFirstPileup_;
  std::vector<const T*> signals_;
  std::vector<const T*> pileups_;
  std::vector<unsigned int> pileupOffsetsBcr_;
  std::vector<std::vector<unsigned int>> pileupOffsetsSource_;
  std::vector<std::shared_ptr<const void>> holders_;
};

#include "platform/dataformats/PCrossingFrame.h"

template <typename T>
CrossingFrame<T>::CrossingFrame(const PCrossingFrame<T>& p)
    : firstCrossing_(p.getBunchRange().first),
      lastCrossing_(p.getBunchRange().second),
      bunchSpace_(p.getBunchSpace()),
      id_(p.getEventID()),
      subdet_(p.getSubDet()),
      pileupFileNr_(p.getPileupFileNr()),
      idFirstPileup_(p.getIdFirstPileup()),
      pileupOffsetsBcr_(p.getPileupOffsetsBcr()),
      pileupOffsetsSource_(p.getPileupOffsetsSource()) {
  signals_.reserve(p.getSignals().size());
  for (const T& o : p.getSignals())
    signals_.push_back(&o);
  pileups_.reserve(p.getPileups().size());
  for (const T& o : p.getPileups())
    pileups_.push_back(&o);
}

#endif
