/*
 * Overlays pile-up events on a signal event for two kinds of consumer: digitizer accumulators,
 * which take in events one at a time, and workers, which build the mixed frames. The base class
 * calls the hooks in order: the signal is added first, doPileUp then draws the event counts and
 * walks the crossings, and put hands over the results. The counts, summaries and playback record
 * are members filled during doPileUp, and put empties the latter two.
 */
#include "platform/mixing/MixingModule.h"

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"

namespace edm {

  // The base constructor has already filled inputSources_, so counts_ gets one entry per slot,
  // unconfigured slots included.
  MixingModule::MixingModule(const ParameterSet& ps)
      : BMixingModule(ps),
        summaryToken_(produces<std::vector<PileupSummaryInfo>>()),
        bunchSpacingToken_(produces<int>("bunchSpacing")),
        playbackToken_(produces<CrossingFramePlaybackInfoNew>()),
        counts_(inputSources_.size()) {
    const auto digitizers = ps.getParameter<ParameterSet>("digitizers");
    auto consumes = consumesCollector();
    for (const auto& name : digitizers.getParameterNames())
      accumulators_.push_back(DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(
          digitizers.getParameter<ParameterSet>(name), producesCollector(), consumes));
    // Without "mixObjects" there are no workers, and the accumulators alone see the events.
    if (ps.exists("mixObjects"))
      createWorkers(ps.getParameter<ParameterSet>("mixObjects"));
  }

  MixingModule::~MixingModule() = default;

  template <typename T>
  void MixingModule::addWorker(const std::string& subdet, const std::vector<InputTag>& tags, bool wrap) {
    // The frame's label joins the label and instance of the first tag, even when the worker is
    // given several tags.
    const InputTag tag = tags.empty() ? InputTag() : tags.front();
    MixingWorkerConfig c;
    c.minBunch = minBunch_;
    c.maxBunch = maxBunch_;
    c.bunchSpace = bunchSpace_;
    c.subdet = subdet;
    c.label = tag.label() + tag.instance();
    c.maxNbSources = maxNbSources_;
    c.tags = tags;
    c.wrap = wrap;
    auto worker = std::make_unique<MixingWorker<T>>(std::move(c), producesCollector());
    // This pointer does not own the worker. It stays valid after the move below, because moving a
    // unique_ptr leaves the object where it is. If several SimVertex sets are configured, the last
    // one is kept.
    if constexpr (std::is_same_v<T, SimVertex>)
      vertexWorker_ = worker.get();
    workers_.push_back(std::move(worker));
  }

  void MixingModule::createWorkers(const ParameterSet& mixObjects) {
    for (const auto& name : mixObjects.getParameterNames()) {
      const auto set = mixObjects.getParameter<ParameterSet>(name);
      if (!set.exists("type"))
        continue;
      const auto type = set.getParameter<std::string>("type");
      const auto tags = set.getParameter<std::vector<InputTag>>("input");
      // Tracks, vertices and the generator event come from the first tag that has them; the frame is
      // named after the first tag.
      const std::string first = tags.empty() ? std::string() : tags.front().label();
      if (type == "SimTrack")
        addWorker<SimTrack>(first, tags, false);
      else if (type == "SimVertex")
        addWorker<SimVertex>(first, tags, false);
      else if (type == "HepMCProduct")
        addWorker<HepMCProduct>(first, tags, false);
      else if (type == "PCaloHit" || type == "PSimHit") {
        const auto subdets = set.getParameter<std::vector<std::string>>("subdets");
        // One tag serves all sub-detectors, and with three tags for three sub-detectors they pair
        // up by position. Two tags for three would run past the end of tags below, so that is
        // refused. No tags at all gives each worker an empty InputTag.
        if (tags.size() >= 2 && tags.size() < subdets.size())
          throw Exception(errors::Configuration)
              << set.path() << ": \"input\" has " << tags.size() << " tags for " << subdets.size()
              << " \"subdets\" entries; give one tag for all or one per sub-detector";
        const bool wrap = set.getUntrackedParameter<bool>("wrapLongTimes", false);
        for (std::size_t i = 0; i < subdets.size(); ++i) {
          const InputTag tag = tags.empty() ? InputTag() : tags.size() == 1 ? tags.front() : tags[i];
          if (type == "PCaloHit")
            addWorker<PCaloHit>(subdets[i], {tag}, false);
          else
            addWorker<PSimHit>(subdets[i], {tag}, wrap);
        }
      } else {
        // An unknown type is reported and skipped, and the remaining sets are still processed.
        LogWarning("MixingModule") << "You did not mix a type of object(" << type << ").";
      }
    }
  }

  // Run and luminosity-block transitions go to the accumulators only; the workers take part in
  // events alone.
  void MixingModule::beginRun(const Run& run, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->beginRun(run, setup);
  }
  void MixingModule::beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->beginLuminosityBlock(lumi, setup);
  }
  void MixingModule::endLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->endLuminosityBlock(lumi, setup);
  }
  void MixingModule::endRun(const Run& run, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->endRun(run, setup);
  }

  void MixingModule::initializeEvent(const Event& event, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->initializeEvent(event, setup);
    for (auto& w : workers_)
      w->createnewEDProduct();
  }

  // The check runs for the first event this module instance sees, and the flag then skips it for
  // later ones.
  void MixingModule::checkSignal(const Event& event) {
    if (signalChecked_)
      return;
    signalChecked_ = true;
    for (auto& w : workers_)
      w->checkSignal(event);
  }

  void MixingModule::addSignals(const Event& event, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->accumulate(event, setup);
    for (auto& w : workers_)
      w->addSignals(event);
  }

  // Passes one pile-up event to the workers first and then to the accumulators, which see it
  // wrapped with its crossing and its number within the source.
  bool MixingModule::mixOneEvent(const EventPrincipal& principal, int bunchCrossing, unsigned int eventNr,
                                 const Event& event, const EventSetup& setup) {
    if (!workers_.empty()) {
      // The offset is the number of vertices in the frame before this event adds its own: with 2
      // signal and 5 pile-up vertices it is 7. It is taken once ahead of the loop, since reading
      // it inside would give workers placed after the vertex worker a larger value.
      const CrossingFrame<SimVertex>* vertices = vertexWorker_ ? vertexWorker_->frame() : nullptr;
      const int vertexOffset = vertices ? int(vertices->getNrSignals() + vertices->getNrPileups()) : 0;
      for (auto& w : workers_) {
        w->setPileupContext(bunchCrossing, vertexOffset);
        w->addPileups(principal, currentModuleContext(), eventNr);
      }
    }
    const PileUpEventPrincipal pileUp(principal, bunchCrossing, bunchSpace_, eventNr);
    for (auto& a : accumulators_)
      a->accumulate(pileUp, setup, event.streamID());
    return true;
  }

  // Handles one crossing from start to finish. The index k counts from the start of the window, so
  // with minBunch_ = -3, k = 5 is crossing 2.
  void MixingModule::mixCrossing(std::size_t k, Event& event, const EventSetup& setup) {
    const int bunchCrossing = minBunch_ + int(k);
    // The total over all slots decides whether the accumulators are told of this crossing. The
    // opening and closing calls use the same total, so they stay paired, and an empty crossing
    // gets neither.
    int total = 0;
    for (const auto& c : counts_)
      total += c[k];
    for (auto& w : workers_)
      w->setBcrOffset();
    if (total > 0)
      for (auto& a : accumulators_)
        a->initializeBunchCrossing(event, setup, bunchCrossing);
    // While s numbers the slots, source numbers just the configured ones, matching maxNbSources_,
    // with which the playback record is sized. If slot 0 were null and slot 1 configured, slot 1
    // would have source 0.
    unsigned int source = 0;
    for (std::size_t s = 0; s < inputSources_.size(); ++s) {
      if (!inputSources_[s])
        continue;
      for (auto& w : workers_)
        w->setSourceOffset(source);
      // Both the IDs and the event number start afresh for each source in each crossing, so
      // eventNr is unique only within that pair.
      ids_.clear();
      unsigned int eventNr = 0;
      inputSources_[s]->readPileUp(
          event.id(), ids_,
          [&](const EventPrincipal& p, std::size_t) { return mixOneEvent(p, bunchCrossing, eventNr++, event, setup); },
          counts_[s][k], event.streamID());
      playbackInfo_->setInfo(source, bunchCrossing, ids_);
      // Summaries describe slot 0 alone. When it is configured, each crossing gets an entry, even
      // one where no events were read.
      if (s == 0) {
        std::vector<EventID> eventIds;
        eventIds.reserve(ids_.size());
        for (const auto& id : ids_)
          eventIds.push_back(id.eventID());
        summaries_.emplace_back(bunchCrossing, int(ids_.size()), TrueNumInteractions_[s][k], std::move(eventIds),
                                bunchSpace_);
      }
      ++source;
    }
    if (total > 0)
      for (auto& a : accumulators_)
        a->finalizeBunchCrossing(event, setup, bunchCrossing);
  }

  // Counts for the whole window are drawn before the first crossing is mixed, because mixCrossing
  // adds up counts_[s][k] over all slots. Slots without a source are filled with zeros so that
  // this sum stays in range.
  void MixingModule::doPileUp(Event& event, const EventSetup& setup) {
    const std::size_t crossings = std::size_t(maxBunch_ - minBunch_ + 1);
    summaries_.clear();
    playbackInfo_ = std::make_unique<CrossingFramePlaybackInfoNew>(minBunch_, maxBunch_, maxNbSources_);
    for (std::size_t s = 0; s < inputSources_.size(); ++s)
      if (inputSources_[s])
        inputSources_[s]->CalculatePileup(minBunch_, maxBunch_, counts_[s], TrueNumInteractions_[s], event.streamID());
      else
        counts_[s].assign(crossings, 0);
    for (std::size_t k = 0; k < crossings; ++k)
      mixCrossing(k, event, setup);
  }

  // Gives the accumulators the pile-up summary before they finalize the event, so that it is at
  // hand when they finish, and then moves the module's own products into the event.
  void MixingModule::put(Event& event, const EventSetup& setup) {
    if (!summaries_.empty()) {
      std::vector<int> numbers, crossings;
      std::vector<float> trueNumbers;
      std::vector<EventID> events;
      // Event IDs of all crossings go into one flat list, in crossing order. With counts 2, 0 and
      // 3 it holds five IDs, and the third crossing's begin at index 2, the sum of the counts
      // before it.
      for (const auto& s : summaries_) {
        numbers.push_back(s.getPU_NumInteractions());
        crossings.push_back(s.getBunchCrossing());
        trueNumbers.push_back(s.getTrueNumInteractions());
        events.insert(events.end(), s.getPU_EventID().begin(), s.getPU_EventID().end());
      }
      for (auto& a : accumulators_)
        a->StorePileupInformation(numbers, crossings, trueNumbers, events, bunchSpace_);
    }
    for (auto& w : workers_)
      w->put(event);
    for (auto& a : accumulators_)
      a->finalizeEvent(event, setup);
    event.emplace(summaryToken_, std::move(summaries_));
    // A moved-from vector has no guaranteed content, so it is set to empty explicitly.
    summaries_ = {};
    event.emplace(bunchSpacingToken_, bunchSpace_);
    // Ownership passes to the event, leaving the member null until doPileUp creates the next
    // record.
    event.put(playbackToken_, std::move(playbackInfo_));
  }

}  // namespace edm

EDM_REGISTER_MODULE_AS(edm::MixingModule, "MixingModule");
