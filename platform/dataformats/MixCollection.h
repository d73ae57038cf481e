/*
 * The constructors check the frames and keep pointers to them; iteration is a small state machine
 * in MixItr. begin() ties an iterator to the collection and calls next() once to land on the first
 * object. signalSearch() opens the frames that have signals, then hands over to pileupSearch(),
 * which goes through the same frame list again. Comparisons use a running count of objects passed,
 * so end() is just an iterator holding size().
 */
#ifndef PLATFORM_DATAFORMATS_MIXCOLLECTION_H
#define PLATFORM_DATAFORMATS_MIXCOLLECTION_H

// A read-only view that walks one crossing frame, or several frames of one kind (one per
// sub-detector collection), as one sequence: the signal objects of every frame in the given order,
// then the pile-up objects of every frame in that order. It copies nothing; the frames must
// outlive it.
//
//   MixCollection<PCaloHit> hits(frames, {-999, 999});   // (-999, 999): the frames' own window
//   for (auto it = hits.begin(); it != hits.end(); it.next())
//     use(*it, it.bunchCrossing(), it.trigger());

#include <ostream>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/framework/Exception.h"
#include "platform/framework/TypeName.h"

template <typename T>
class MixCollection {
public:
  // Holds a pointer to the collection and positions inside the frames' own vectors, so the
  // collection must outlive it and those vectors must not change during a walk.
  class MixItr {
  public:
    MixItr() = default;
    explicit MixItr(const MixCollection* collection)
        : mixColl_(collection), nrDets_(collection->nrDets_), first_(true) {}
    virtual ~MixItr() = default;

    const T* operator->() const { return *pMixItr_; }
    const T& operator*() const { return **pMixItr_; }
    // Only the count is compared, so comparing iterators is meaningful only within one collection.
    bool operator!=(const MixItr& other) const { return counter_ != other.counter_; }
    bool operator==(const MixItr& other) const { return counter_ == other.counter_; }

    // Advances in place and returns the advanced iterator.
    MixItr next();

    bool trigger() const { return trigger_; }
    // Signal objects report crossing 0 and source index -1; for pile-up, the current frame is
    // asked by the object's index in its pile-up list.
    int bunchCrossing() const { return trigger_ ? 0 : myCF_->getBunchCrossing(unsigned(internalCtr_)); }
    int sourceIndex() const { return trigger_ ? -1 : myCF_->sourceIndex(unsigned(internalCtr_)); }
    int getStep() const { return counter_; }

  private:
    friend class MixCollection;
    // Builds the end marker. It has no frame and no position, so it must not be dereferenced,
    // advanced or asked for its crossing.
    explicit MixItr(int counter) : counter_(counter) {}
    void signalSearch();
    void pileupSearch();

    using Position = typename std::vector<const T*>::const_iterator;
    Position pMixItr_{};
    Position pMixItrEnd_{};
    const CrossingFrame<T>* myCF_ = nullptr;
    const MixCollection* mixColl_ = nullptr;
    int nrDets_ = 0;
    // True until the first next(), which positions the iterator without counting a step.
    bool first_ = false;
    // Index of the next frame to open in the signal pass; iPileup_ does the same for the pile-up
    // pass.
    int iSignal_ = 0;
    int iPileup_ = 0;
    bool trigger_ = false;
    // Index of the current object within the pile-up list of myCF_, restarting at 0 in each frame.
    int internalCtr_ = 0;
    int counter_ = 0;
  };
  using iterator = MixItr;

  MixCollection(const CrossingFrame<T>* frame, std::pair<int, int> bunchRange = {-999, 999})
      : bunchRange_(0, 0), inRegistry_(true), nrDets_(1) {
    if (!frame)
      throwInvalidPtr();
    crossingFrames_.push_back(frame);
    init(bunchRange);
  }
  // Frames of one kind with the same window; an empty list or a null entry is refused.
  MixCollection(const std::vector<const CrossingFrame<T>*>& frames, std::pair<int, int> bunchRange = {-999, 999})
      : bunchRange_(0, 0), inRegistry_(false), nrDets_(0) {
    if (frames.empty())
      throw vyr::Exception("Incompatible CrossingFrames") << "You gave as input an empty list of CrossingFrames!";
    for (const auto* f : frames)
      if (!f)
        throwInvalidPtr();
    // The windows must agree because init() reads only the first frame's.
    const auto window = frames.front()->getBunchRange();
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (frames[i]->getBunchRange() != window)
        throw vyr::Exception("Incompatible CrossingFrames")
            << "You gave as input CrossingFrames with different bunchRanges!";
    for (const auto* f : frames) {
      ++nrDets_;
      crossingFrames_.push_back(f);
      inRegistry_ = true;
    }
    init(bunchRange);
  }

  int size() const { return sizeSignal() + sizePileup(); }
  int sizeSignal() const {
    int n = 0;
    for (const auto* f : crossingFrames_)
      n += int(f->getNrSignals());
    return n;
  }
  int sizePileup() const {
    int n = 0;
    for (const auto* f : crossingFrames_)
      n += int(f->getNrPileups());
    return n;
  }
  int signalCount() const { return sizeSignal(); }
  int pileupCount() const { return sizePileup(); }
  std::pair<int, int> bunchrange() const { return bunchRange_; }
  bool inRegistry() const { return inRegistry_; }
  bool registry() const { return inRegistry_; }

  // In an empty collection both searches find nothing and the count stays 0, which equals end().
  MixItr begin() const { return MixItr(this).next(); }
  MixItr end() const { return MixItr(size()); }

  const T& getObject(unsigned int index) const;

private:
  void init(std::pair<int, int> bunchRange);
  [[noreturn]] static void throwInvalidPtr() {
    throw vyr::Exception("InvalidPtr") << "Could not construct MixCollection for " << typeid(T).name()
                                       << ", pointer to CrossingFrame invalid!";
  }

  std::pair<int, int> bunchRange_;
  bool inRegistry_;
  int nrDets_;
  std::vector<const CrossingFrame<T>*> crossingFrames_;
};

template <typename T>
void MixCollection<T>::init(std::pair<int, int> bunchRange) {
  bunchRange_ = bunchRange;
  const auto window = crossingFrames_.front()->getBunchRange();
  // This pair stands for the frames' own window, so it is handled before the bounds test, which it
  // would fail for any narrower window.
  if (bunchRange == std::pair<int, int>(-999, 999)) {
    bunchRange_ = window;
    return;
  }
  if (bunchRange == window)
    return;
  if (bunchRange.first < window.first || bunchRange.second > window.second)
    throw vyr::Exception("BadRunRange") << " You are asking for a runrange (" << bunchRange.first << ","
                                        << bunchRange.second << "), outside of the existing runrange (" << window.first
                                        << ", " << window.second << ")\n";
  // A range inside the window does not restrict the walk.
  bunchRange_ = window;
}

// Uses the same order as the iterator. With frames of 2 and 1 signals and 3 and 4 pile-ups, index
// 6 drops to 3 after the signals and to 0 after the first frame's pile-ups, so it is the second
// frame's first pile-up, asked for there as object 1.
template <typename T>
const T& MixCollection<T>::getObject(unsigned int index) const {
  if (index >= unsigned(size()))
    throw vyr::Exception("BadIndex") << "MixCollection::getObject called with an invalid index!";
  unsigned int r = index;
  for (const auto* f : crossingFrames_) {
    if (r < f->getNrSignals())
      return f->getObject(r);
    r -= f->getNrSignals();
  }
  for (const auto* f : crossingFrames_) {
    if (r < f->getNrPileups())
      return f->getObject(f->getNrSignals() + r);
    r -= f->getNrPileups();
  }
  throw vyr::Exception("InternalError") << "MixCollection::getObject reached impossible condition";
}

template <typename T>
typename MixCollection<T>::MixItr MixCollection<T>::MixItr::next() {
  if (first_) {
    first_ = false;
    trigger_ = true;
    signalSearch();
    return *this;
  }
  // Counted even when no object follows, so stepping off the last object brings the count to
  // size() and ends the loop.
  ++counter_;
  if (trigger_) {
    if (++pMixItr_ != pMixItrEnd_)
      return *this;
    signalSearch();
  } else {
    // Must move together with pMixItr_, since crossing and source are looked up by this index.
    ++internalCtr_;
    if (++pMixItr_ != pMixItrEnd_)
      return *this;
    pileupSearch();
  }
  return *this;
}

// The frame index advances as a frame is opened, so the next call resumes with the following one.
// Frames without signals are skipped.
template <typename T>
void MixCollection<T>::MixItr::signalSearch() {
  while (iSignal_ < nrDets_) {
    myCF_ = mixColl_->crossingFrames_[iSignal_++];
    pMixItr_ = myCF_->getSignal().begin();
    pMixItrEnd_ = myCF_->getSignal().end();
    if (pMixItr_ != pMixItrEnd_)
      return;
  }
  // Cleared before the pile-up pass so that next() and the origin accessors take their pile-up
  // branches.
  trigger_ = false;
  pileupSearch();
}

// When no frame has pile-up left, the position stays at the end of the last list opened and must
// not be dereferenced.
template <typename T>
void MixCollection<T>::MixItr::pileupSearch() {
  while (iPileup_ < nrDets_) {
    myCF_ = mixColl_->crossingFrames_[iPileup_++];
    pMixItr_ = myCF_->getPileups().begin();
    pMixItrEnd_ = myCF_->getPileups().end();
    if (pMixItr_ != pMixItrEnd_) {
      internalCtr_ = 0;
      return;
    }
  }
}

template <typename T>
std::ostream& operator<<(std::ostream& o, const MixCollection<T>& col) {
  return o << "MixCollection with bunchRange: " << col.bunchrange().first << "," << col.bunchrange().second
           << " size of signal: " << col.sizeSignal() << " ,size of pileup: " << col.sizePileup();
}

#endif
