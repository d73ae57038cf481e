#ifndef MIXING_PREMIXING_PREMIXINGPILEUPCOPY_H
#define MIXING_PREMIXING_PREMIXINGPILEUPCOPY_H

// Copies the pile-up information of one pre-mixed pile-up event into the pre-mixing module's
// output: the per-crossing summaries, the bunch spacing (10000 when the pile-up event has none),
// the playback record (only when the pile-up event had one) and the generator-level pile-up
// protons, one product per tag under the tag's module label.
//
//   "pileup": { "PileupInfoInputTag": "mix", "BunchSpacingInputTag": "mix:bunchSpacing",
//               "CFPlaybackInputTag": "mix", "GenPUProtonsInputTags": [] }
//
// Per event at most one addPileupInfo (the first accepted pile-up event), then putPileupInfo.
// An event without accepted pile-up gets empty summaries, no protons and no playback record; the
// bunch spacing of the last pile-up event taken is kept.

#include <string>
#include <vector>

#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/framework/Event.h"
#include "platform/framework/InputTag.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/mixing/PileUpEventPrincipal.h"
#include "trigger/dataformats/GenParticle.h"

namespace edm {

  class PreMixingPileupCopy {
  public:
    PreMixingPileupCopy(const ParameterSet& ps, ProducesCollector producer, ConsumesCollector&& iC);

    // True number of interactions of the first crossing-0 summary of the pile-up event.
    float getTrueNumInteractions(const PileUpEventPrincipal& pep) const;
    void addPileupInfo(const PileUpEventPrincipal& pep);
    void putPileupInfo(Event& event);

    const std::vector<PileupSummaryInfo>& getPileupSummaryInfo() const { return pileupSummaryStorage_; }
    int getBunchSpacing() const { return bsStorage_; }

  private:
    InputTag pileupInfoInputTag_;
    InputTag bunchSpacingInputTag_;
    InputTag cfPlaybackInputTag_;
    std::vector<InputTag> genPUProtonsInputTags_;

    std::vector<PileupSummaryInfo> pileupSummaryStorage_;
    int bsStorage_ = 10000;
    CrossingFramePlaybackInfoNew crossingFramePlaybackStorage_;
    bool foundPlayback_ = false;
    std::vector<std::vector<reco::GenParticle>> genPUProtons_;
    std::vector<std::string> genPUProtons_labels_;
  };

}  // namespace edm

#endif
