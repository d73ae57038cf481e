#ifndef PLATFORM_MIXING_BMIXINGMODULE_H
#define PLATFORM_MIXING_BMIXINGMODULE_H

// The base of mixing modules: the bunch-crossing window, the pile-up source slots and the order of
// the per-event hooks: initializeEvent, checkSignal, addSignals, doPileUp, put.
//
//   "bunchspace": 25, "minBunch": -3, "maxBunch": 3,   // ns; the crossings mixed
//   "input": { ... }                                   // the pile-up source (see PileUp.h); optional
//
// Without "input" nothing is mixed but the signal. A source slot without pile-up ("type" "none",
// average 0) reads nothing and draws nothing.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ModuleKinds.h"
#include "platform/mixing/PileUp.h"

namespace edm {

  class BMixingModule : public stream::EDProducer<> {
  public:
    explicit BMixingModule(const ParameterSet& ps);
    ~BMixingModule() override;

    void produce(Event& event, const EventSetup& setup) override;
    void endStream() override;

    virtual void initializeEvent(const Event&, const EventSetup&) {}
    virtual void checkSignal(const Event&) {}
    virtual void addSignals(const Event&, const EventSetup&) {}
    virtual void doPileUp(Event&, const EventSetup&) {}
    virtual void put(Event&, const EventSetup&) {}
    // Called once per event before the pile-up is read (event-setup dependent preparation).
    virtual void setupPileUpEvent(const EventSetup&) {}

    int minBunch() const { return minBunch_; }
    int maxBunch() const { return maxBunch_; }
    int bunchSpace() const { return bunchSpace_; }
    // The names of the pile-up source slots, in order; a slot that is configured has a source.
    static const std::vector<std::string>& sourceNames();

  protected:
    int bunchSpace_;
    int minBunch_;
    int maxBunch_;
    bool mixProdStep1_ = false;
    bool mixProdStep2_ = false;
    bool playback_;
    unsigned int maxNbSources_;
    // One pile-up source per slot of sourceNames() (null: not configured).
    std::vector<std::shared_ptr<PileUp>> inputSources_;
    // Per slot, the true number of interactions of each crossing of the current event.
    std::vector<std::vector<float>> TrueNumInteractions_;
  };

}  // namespace edm

#endif
