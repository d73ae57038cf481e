#ifndef PLATFORM_MIXING_MIXINGMODULE_H
#define PLATFORM_MIXING_MIXINGMODULE_H

// The mixing module: mixes pile-up events into each signal event, crossing by crossing, for the
// digi accumulators and the crossing frames it is configured with.
//
//   "mix": { "@type": "MixingModule",
//            "digitizers": { "vexEE": { "accumulatorType": "VexDigiProducer", ... }, ... },
//            "mixObjects": { "mixCH": { "type": "PCaloHit", "input": ["g4SimHits:VexelHitsEE"],
//                                        "subdets": ["VexelHitsEE"] },
//                            "mixTracks": { "type": "SimTrack", "input": ["g4SimHits"] } },
//            "bunchspace": 25, "minBunch": -3, "maxBunch": 3,
//            "input": { "type": "poisson", "averageNumber": 50, "source": { ... } } }
//
// Per event: the accumulators' initializeEvent and the new crossing frames; the signal event to the
// accumulators and the frames; then for every crossing of [minBunch, maxBunch] the pile-up counts
// of the source (PileUp.h), and for a crossing with pile-up the accumulators'
// initializeBunchCrossing, each pile-up event to the accumulators and the frames (its objects
// offset to the crossing, see mixing/workers/Adjuster.h), finalizeBunchCrossing; last the
// accumulators' finalizeEvent and the frames. Accumulators run in the order of "digitizers".
//
// Products, under the module's label: the accumulators' own; CrossingFrame<T> per mixed object
// under its product label (input tag label + instance: "g4SimHits", "g4SimHitsVexelHitsEE", ...);
// std::vector<PileupSummaryInfo> (one per crossing when a source is configured), int
// "bunchSpacing" and CrossingFramePlaybackInfoNew (the pile-up events mixed). A hit kind's "input"
// has one tag for all "subdets" or one per entry; "wrapLongTimes" (PSimHit, default false) wraps
// tracker-hit times into the bunch spacing.

#include <memory>
#include <string>
#include <vector>

#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"
#include "mixing/workers/MixingWorker.h"
#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/mixing/BMixingModule.h"
#include "platform/mixing/PileUpEventPrincipal.h"

namespace edm {

  class MixingModule : public BMixingModule {
  public:
    explicit MixingModule(const ParameterSet& ps);
    ~MixingModule() override;

    void beginRun(const Run& run, const EventSetup& setup) override;
    void beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) override;
    void endLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) override;
    void endRun(const Run& run, const EventSetup& setup) override;

    void initializeEvent(const Event& event, const EventSetup& setup) override;
    void checkSignal(const Event& event) override;
    void addSignals(const Event& event, const EventSetup& setup) override;
    void doPileUp(Event& event, const EventSetup& setup) override;
    void put(Event& event, const EventSetup& setup) override;

  private:
    void createWorkers(const ParameterSet& mixObjects);
    template <typename T>
    void addWorker(const std::string& subdet, const std::vector<InputTag>& tags, bool wrap);
    void mixCrossing(std::size_t k, Event& event, const EventSetup& setup);
    bool mixOneEvent(const EventPrincipal& principal, int bunchCrossing, unsigned int eventNr, const Event& event,
                     const EventSetup& setup);

    std::vector<std::unique_ptr<DigiAccumulatorMixMod>> accumulators_;
    std::vector<std::unique_ptr<MixingWorkerBase>> workers_;
    const MixingWorker<SimVertex>* vertexWorker_ = nullptr;  // gives the tracks' vertex offset
    bool signalChecked_ = false;
    EDPutTokenT<std::vector<PileupSummaryInfo>> summaryToken_;
    EDPutTokenT<int> bunchSpacingToken_;
    EDPutTokenT<CrossingFramePlaybackInfoNew> playbackToken_;

    // Per-event state, reused.
    std::vector<std::vector<int>> counts_;  // [source][crossing]
    std::vector<SecondaryEventIDAndFileInfo> ids_;
    std::vector<PileupSummaryInfo> summaries_;
    std::unique_ptr<CrossingFramePlaybackInfoNew> playbackInfo_;
  };

}  // namespace edm

#endif
