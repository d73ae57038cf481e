#ifndef MIXING_PREMIXING_PREMIXINGCROSSINGFRAMEWORKER_H
#define MIXING_PREMIXING_PREMIXINGCROSSINGFRAMEWORKER_H

// Pre-mixing of a crossing frame: the signal objects of the signal event's CrossingFrame<T> with
// the pile-up part (objects, crossing range, bunch spacing, sub-detector, sources and offset
// tables) of the pre-mixed pile-up event's PCrossingFrame<T>; put as a PCrossingFrame<T> and as a
// CrossingFrame<T> pointing into it, both under "collectionDM".
//
//   { "workerType": "PreMixingCrossingFramePSimHitWorker", "labelSig": "mix:g4SimHitsTrackerHits",
//     "pileInputTag": "mix:g4SimHitsTrackerHits", "collectionDM": "g4SimHitsTrackerHits" }
//
// A second pile-up frame in one event replaces the first (with a warning). A put without the
// event's signals (no addSignals) is a LogicError.

#include <memory>
#include <string>

#include "mixing/premixing/PreMixingWorker.h"
#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/framework/EDGetToken.h"
#include "platform/framework/InputTag.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"

namespace edm {

  template <typename T>
  class PreMixingCrossingFrameWorker : public PreMixingWorker {
  public:
    PreMixingCrossingFrameWorker(const ParameterSet& ps, ProducesCollector producer, ConsumesCollector&& iC);
    ~PreMixingCrossingFrameWorker() override = default;

    void initializeEvent(const Event&, const EventSetup&) override {}
    void addSignals(const Event& event, const EventSetup& setup) override;
    void addPileups(const PileUpEventPrincipal& pep, const EventSetup& setup) override;
    void put(Event& event, const EventSetup& setup, const std::vector<PileupSummaryInfo>&, int) override;

  private:
    EDGetTokenT<CrossingFrame<T>> signalToken_;
    InputTag pileupTag_;
    std::string collectionDM_;
    std::unique_ptr<PCrossingFrame<T>> merged_;
    bool pileupTaken_ = false;
  };

}  // namespace edm

#endif
