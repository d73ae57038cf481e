// Checks that the true pile-up of every event (crossing 0 of the pre-mixing module's summaries,
// truncated to a whole number; a negative one counts as 0) is one of "allowedPileups".
//
//   "check": { "@type": "TestPreMixingPileupAnalyzer", "src": "mixData", "allowedPileups": [34, 35] }

#include <cstdint>
#include <vector>

#include "mixing/premixing/PreMixingModule.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"

// The members are set in the constructor and only read in analyze, because a global module may run
// analyze for several events at once.
class TestPreMixingPileupAnalyzer : public edm::global::EDAnalyzer<> {
public:
  explicit TestPreMixingPileupAnalyzer(const edm::ParameterSet& ps)
      : src_(consumes<std::vector<PileupSummaryInfo>>(ps.getUntrackedParameter<edm::InputTag>("src"))),
        allowedPileups_(ps.getUntrackedParameter<std::vector<unsigned>>("allowedPileups")) {}

  void analyze(edm::StreamID, const edm::Event& event, const edm::EventSetup&) const override {
    const auto& summaries = event.get(src_);
    // Stops at the first crossing-0 summary, the same choice as
    // PreMixingPileupCopy::getTrueNumInteractions, so the value checked is the one the pile-up
    // event was selected by.
    const auto zero = std::find_if(summaries.begin(), summaries.end(),
                                   [](const PileupSummaryInfo& s) { return s.getBunchCrossing() == 0; });
    if (zero == summaries.end())
      throw vyr::Exception("LogicError") << "Did not find PileupSummaryInfo in bunch crossing 0";
    const float trueNumInteractions = zero->getTrueNumInteractions();
    // Uses the module's own binning so that check and acceptance agree: with [34, 35] a value of
    // 34.9 gives bin 34 and passes, while 36.0 gives bin 36 and throws.
    const std::uint32_t bin = edm::PreMixingModule::pileupBin(trueNumInteractions);
    if (std::find(allowedPileups_.begin(), allowedPileups_.end(), bin) != allowedPileups_.end())
      return;
    // A named exception lets the loop append the allowed values before the throw. An empty list of
    // allowed values fails each event that gets this far.
    vyr::Exception e("LogicError");
    e << "Got event with true number of interactions " << trueNumInteractions << ", pileup bin is thus " << bin
      << ", that is not in the list of allowed values:";
    for (unsigned v : allowedPileups_)
      e << " " << v;
    throw e;
  }

private:
  edm::EDGetTokenT<std::vector<PileupSummaryInfo>> src_;
  std::vector<unsigned> allowedPileups_;
};

EDM_REGISTER_MODULE(TestPreMixingPileupAnalyzer);
