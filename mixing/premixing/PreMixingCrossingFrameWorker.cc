/*
 * Builds one frame per event in merged_: addSignals fills it from the signal frame, addPileups
 * exchanges all but the signal objects and event id, and put moves it into the event. The calls
 * must come in this order, and the last two throw when merged_ is empty. An event without pile-up
 * is allowed and puts the signal frame as it came.
 */
#include "mixing/premixing/PreMixingCrossingFrameWorker.h"

#include <type_traits>

#include "mixing/premixing/PreMixingWorkerFactory.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace edm {

  // The signal frame is read through a token from the event itself, the pile-up frame by tag from
  // the pile-up event. Both outputs share one instance label and differ by type.
  template <typename T>
  PreMixingCrossingFrameWorker<T>::PreMixingCrossingFrameWorker(const ParameterSet& ps, ProducesCollector producer,
                                                                ConsumesCollector&& iC)
      : signalToken_(iC.consumes<CrossingFrame<T>>(ps.getParameter<InputTag>("labelSig"))),
        pileupTag_(ps.getParameter<InputTag>("pileInputTag")),
        collectionDM_(ps.getParameter<std::string>("collectionDM")) {
    producer.produces<PCrossingFrame<T>>(collectionDM_);
    producer.produces<CrossingFrame<T>>(collectionDM_);
  }

  template <typename T>
  void PreMixingCrossingFrameWorker<T>::addSignals(const Event& event, const EventSetup&) {
    const auto& frame = event.get(signalToken_);
    // Pile-up in the signal frame would be lost without notice, since addPileups overwrites that
    // part.
    if (frame.getNrPileups() > 0)
      throw vyr::Exception("LogicError") << "Got CrossingFrame from signal with pileup content?";
    // Also discards a frame left over from an event that never reached put.
    merged_ = std::make_unique<PCrossingFrame<T>>(frame);
    pileupTaken_ = false;
  }

  template <typename T>
  void PreMixingCrossingFrameWorker<T>::addPileups(const PileUpEventPrincipal& pep, const EventSetup&) {
    Handle<PCrossingFrame<T>> handle;
    pep.getByLabel(pileupTag_, handle);
    const PCrossingFrame<T>& pileup = *handle;
    // Signal objects in the pile-up frame would be replaced by the merge below, so they are
    // refused instead of dropped silently.
    if (!pileup.getSignals().empty())
      throw vyr::Exception("LogicError") << "Got PCrossingFrame from pileup with signal content?";
    if (!merged_)
      throw vyr::Exception("LogicError") << "PreMixingCrossingFrameWorker (" << collectionDM_
                                         << "): pile-up frame before the signal frame of the event";
    if (pileupTaken_)
      LogWarning("PreMixingCrossingFrameWorker")
          << "a second pile-up PCrossingFrame for '" << collectionDM_ << "' in event " << merged_->getEventID()
          << " replaces the first; only the last pile-up event's objects are kept";
    // Everything of the pile-up frame but its signal objects and event id, which stay the signal's.
    PCrossingFrame<T> combined = pileup;
    // Copied out before *merged_ is overwritten. Because they come from merged_, the signal
    // objects survive a second pile-up frame too.
    std::vector<T> signals = merged_->getSignals();
    const EventID id = merged_->getEventID();
    // The type test is made at compile time, so each assignment is compiled just for fields it
    // fits; the name then tells apart fields of the same type.
    combined.visitFields([&](const char* name, auto& field) {
      using F = std::remove_reference_t<decltype(field)>;
      if constexpr (std::is_same_v<F, std::vector<T>>) {
        if (std::string_view(name) == "signals")
          field = std::move(signals);
      } else if constexpr (std::is_same_v<F, EventID>) {
        if (std::string_view(name) == "id")
          field = id;
      }
    });
    *merged_ = std::move(combined);
    pileupTaken_ = true;
  }

  template <typename T>
  void PreMixingCrossingFrameWorker<T>::put(Event& event, const EventSetup&, const std::vector<PileupSummaryInfo>&,
                                            int) {
    if (!merged_)
      throw vyr::Exception("LogicError") << "PreMixingCrossingFrameWorker (" << collectionDM_
                                         << "): put without the event's signal frame (addSignals was not called)";
    // Must come first: the second product is built from the stored frame, not from merged_, which
    // is given away here.
    const auto stored = event.put(std::move(merged_), collectionDM_);
    // The rebuilt frame points into the stored one and carries both offset tables, so that every
    // pile-up object reports its own crossing and source.
    event.put(std::make_unique<CrossingFrame<T>>(*stored), collectionDM_);
    // An empty merged_ makes a put without a new addSignals throw instead of repeating this
    // event's frame.
    merged_.reset();
  }

  // The member definitions are in this source file, so another hit type needs its own
  // instantiation here, with an alias and a registration like those below.
  template class PreMixingCrossingFrameWorker<PSimHit>;

}  // namespace edm

using PreMixingCrossingFramePSimHitWorker = edm::PreMixingCrossingFrameWorker<PSimHit>;
EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, PreMixingCrossingFramePSimHitWorker, "PreMixingCrossingFramePSimHitWorker");
