#ifndef PLATFORM_MIXING_MIXINGMODULE_H
#define PLATFORM_MIXING_MIXINGMODULE_H

// The mixing module: creates the digi accumulators named in its configuration (one set per
// stream) and drives them through each event in the order they rely on: initializeEvent,
// accumulate with the signal event, the pile-up crossings, then finalizeEvent, which puts the
// accumulators' products under this module's label.
//
//   "mix": { "@type": "MixingModule",
//            "digitizers": { "vexEE": { "accumulatorType": "VexDigiProducer", ... }, ... },
//            "bunchspace": 25, "minBunch": -3, "maxBunch": 3 }
//
// Accumulators run in the order of "digitizers". Pile-up: this module mixes the signal event
// only; the crossing loop (initializeBunchCrossing, accumulate per pile-up event,
// finalizeBunchCrossing, for each crossing of [minBunch, maxBunch] that has pile-up) runs over
// the pile-up events a source hands it, and there is no source yet, so no crossing has any.

#include <memory>
#include <string>
#include <vector>

#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/mixing/PileUpEventPrincipal.h"

namespace edm {

  class MixingModule : public stream::EDProducer<> {
  public:
    explicit MixingModule(const ParameterSet& ps);
    ~MixingModule() override;

    void beginRun(const Run& run, const EventSetup& setup) override;
    void beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) override;
    void produce(Event& event, const EventSetup& setup) override;
    void endLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) override;
    void endRun(const Run& run, const EventSetup& setup) override;

    int minBunch() const { return minBunch_; }
    int maxBunch() const { return maxBunch_; }
    int bunchSpace() const { return bunchSpace_; }

  private:
    // The pile-up events of one crossing (none without a pile-up source).
    struct Crossing {
      int bunchCrossing;
      std::vector<const EventPrincipal*> events;
    };

    void initializeEvent(const Event& event, const EventSetup& setup);
    void addSignals(const Event& event, const EventSetup& setup);
    void doPileUp(Event& event, const EventSetup& setup);
    void put(Event& event, const EventSetup& setup);

    std::vector<std::unique_ptr<DigiAccumulatorMixMod>> accumulators_;
    std::vector<Crossing> crossings_;
    int bunchSpace_, minBunch_, maxBunch_;
  };

}  // namespace edm

#endif
