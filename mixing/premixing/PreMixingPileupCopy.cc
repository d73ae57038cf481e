/*
 * Carries pile-up products from one pile-up event to the output event through member storage.
 * addPileupInfo fills that storage and putPileupInfo turns it into products and resets it, so
 * within an event they must run in that order. getTrueNumInteractions reads the pile-up event
 * directly and leaves the storage alone, so a pile-up event can be judged before it is taken.
 */
#include "mixing/premixing/PreMixingPileupCopy.h"

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace edm {

  PreMixingPileupCopy::PreMixingPileupCopy(const ParameterSet& ps, ProducesCollector producer, ConsumesCollector&&)
      : pileupInfoInputTag_(ps.getParameter<InputTag>("PileupInfoInputTag")),
        bunchSpacingInputTag_(ps.getParameter<InputTag>("BunchSpacingInputTag")),
        cfPlaybackInputTag_(ps.getParameter<InputTag>("CFPlaybackInputTag")),
        genPUProtonsInputTags_(ps.getParameter<std::vector<InputTag>>("GenPUProtonsInputTags")) {
    producer.produces<std::vector<PileupSummaryInfo>>();
    producer.produces<int>("bunchSpacing");
    producer.produces<CrossingFramePlaybackInfoNew>();
    // Products are declared per tag up front; a tag whose product is not found later gets no put
    // in that event.
    for (const auto& tag : genPUProtonsInputTags_)
      producer.produces<std::vector<reco::GenParticle>>(tag.label());
  }

  float PreMixingPileupCopy::getTrueNumInteractions(const PileUpEventPrincipal& pep) const {
    Handle<std::vector<PileupSummaryInfo>> summaries;
    pep.getByLabel(pileupInfoInputTag_, summaries);
    // The first match wins: crossings -1, 0, 0 with values 11, 12.7, 9 give 12.7.
    for (const auto& s : *summaries)
      if (s.getBunchCrossing() == 0)
        return s.getTrueNumInteractions();
    throw vyr::Exception("LogicError") << "Did not find PileupSummaryInfo in bunch crossing 0";
  }

  void PreMixingPileupCopy::addPileupInfo(const PileUpEventPrincipal& pep) {
    Handle<std::vector<PileupSummaryInfo>> summaries;
    if (pep.getByLabel(pileupInfoInputTag_, summaries))
      pileupSummaryStorage_ = *summaries;

    Handle<int> bunchSpacing;
    // Assigned on both branches, so a pile-up event without a spacing replaces an earlier 50 by
    // 10000 instead of inheriting it.
    bsStorage_ = pep.getByLabel(bunchSpacingInputTag_, bunchSpacing) ? *bunchSpacing : 10000;

    for (const auto& tag : genPUProtonsInputTags_) {
      Handle<std::vector<reco::GenParticle>> protons;
      if (pep.getByLabel(tag, protons)) {
        // Both vectors grow together, and only when the product is found, so index i still pairs
        // protons with their label after a skipped tag.
        genPUProtons_.push_back(*protons);
        genPUProtons_labels_.push_back(tag.label());
      } else {
        LogWarning("PreMixingPileupCopy") << "Missing product with label: " << tag.label();
      }
    }

    Handle<CrossingFramePlaybackInfoNew> playback;
    foundPlayback_ = false;
    if (pep.getByLabel(cfPlaybackInputTag_, playback)) {
      crossingFramePlaybackStorage_ = *playback;
      foundPlayback_ = true;
    }
  }

  void PreMixingPileupCopy::putPileupInfo(Event& event) {
    if (foundPlayback_)
      event.put(std::make_unique<CrossingFramePlaybackInfoNew>(crossingFramePlaybackStorage_));
    event.put(std::make_unique<std::vector<PileupSummaryInfo>>(std::move(pileupSummaryStorage_)));
    event.put(std::make_unique<int>(bsStorage_), "bunchSpacing");
    for (std::size_t i = 0; i < genPUProtons_.size(); ++i)
      event.put(std::make_unique<std::vector<reco::GenParticle>>(std::move(genPUProtons_[i])), genPUProtons_labels_[i]);
    // A moved-from vector has an unspecified state, so clear makes it surely empty for the next
    // event. getPileupSummaryInfo returns an empty list from here on; a caller that needs the
    // summaries must read them before putPileupInfo.
    pileupSummaryStorage_.clear();
    genPUProtons_.clear();
    genPUProtons_labels_.clear();
    // The playback record belongs to the event it was taken in: an event without accepted pile-up
    // must not report the pile-up events of an earlier one. The bunch spacing is kept.
    foundPlayback_ = false;
  }

}  // namespace edm
