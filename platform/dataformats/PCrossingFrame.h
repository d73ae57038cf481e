#ifndef PLATFORM_DATAFORMATS_PCROSSINGFRAME_H
#define PLATFORM_DATAFORMATS_PCROSSINGFRAME_H

// The persistent form of a crossing frame: the same bookkeeping with copies of the objects, so that
// it owns everything it holds and can be stored in an event file.

#include <string>
#include <utility>
#include <vector>

#include "platform/framework/EventID.h"

template <typename T>
class CrossingFrame;

template <typename T>
class PCrossingFrame {
public:
  PCrossingFrame() = default;
  explicit PCrossingFrame(const CrossingFrame<T>& cf);

  unsigned int getNrSources() const { return nSources_; }
  int getBunchSpace() const { return bunchSpace_; }
  const edm::EventID& getEventID() const { return id_; }
  std::pair<int, int> getBunchRange() const { return {firstCrossing_, lastCrossing_}; }
  const std::vector<T>& getPileups() const { return pileups_; }
  const std::vector<T>& getSignals() const { return signals_; }
  const std::string& getSubDet() const { return subdet_; }
  int getPileupFileNr() const { return pileupFileNr_; }
  const edm::EventID& getIdFirstPileup() const { return idFirstPileup_; }
  const std::vector<unsigned int>& getPileupOffsetsBcr() const { return pileupOffsetsBcr_; }
  const std::vector<std::vector<unsigned int>>& getPileupOffsetsSource() const { return pileupOffsetsSource_; }

  // Every field by reference, in storage order, for serializers: f(name, field) per field.
  template <typename F>
  void visitFields(F&& f) {
    f("nSources", nSources_);
    f("bunchSpace", bunchSpace_);
    f("id", id_);
    f("firstCrossing", firstCrossing_);
    f("lastCrossing", lastCrossing_);
    f("pileups", pileups_);
    f("signals", signals_);
    f("subdet", subdet_);
    f("pileupFileNr", pileupFileNr_);
    f("idFirstPileup", idFirstPileup_);
    f("pileupOffsetsBcr", pileupOffsetsBcr_);
    f("pileupOffsetsSource", pileupOffsetsSource_);
  }

private:
  unsigned int nSources_ = 0;
  int bunchSpace_ = 25;
  edm::EventID id_;
  int firstCrossing_ = 0;
  int lastCrossing_ = 0;
  std::vector<T> pileups_;
  std::vector<T> signals_;
  std::string subdet_;
  int pileupFileNr_ = 0;
  edm::EventID idFirstPileup_;
  std::vector<unsigned int> pileupOffsetsBcr_;
  std::vector<std::vector<unsigned int>> pileupOffsetsSource_;
};

#include "platform/dataformats/CrossingFrame.h"

template <typename T>
PCrossingFrame<T>::PCrossingFrame(const CrossingFrame<T>& cf)
    : nSources_(cf.getMaxNbSources()),
      bunchSpace_(cf.getBunchSpace()),
      id_(cf.getEventID()),
      firstCrossing_(cf.getBunchRange().first),
      lastCrossing_(cf.getBunchRange().second),
      subdet_(cf.getSubDet()),
      pileupFileNr_(cf.getPileupFileNr()),
      idFirstPileup_(cf.getIdFirstPileup()),
      pileupOffsetsBcr_(cf.getPileupOffsetsBcr()),
      pileupOffsetsSource_(cf.getPileupOffsetsSource()) {
  // A pile-up event without the product leaves a null entry: it becomes an empty object, so that
  // the offsets still count the same entries.
  pileups_.reserve(cf.getNrPileups());
  for (const T* o : cf.getPileups())
    pileups_.push_back(o ? *o : T());
  signals_.reserve(cf.getNrSignals());
  for (const T* o : cf.getSignal())
    signals_.push_back(o ? *o : T());
}

#endif
