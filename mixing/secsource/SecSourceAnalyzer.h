#ifndef MIXING_SECSOURCE_SECSOURCEANALYZER_H
#define MIXING_SECSOURCE_SECSOURCEANALYZER_H

// Checks the pile-up (secondary) input: opens the pile-up source "input" through edm::PileUp,
// reads pile-up events at bunch crossing 0 and reports on standard output, for each, whether a
// product is there: the simulated tracks "collSimTrack" of a first-step file, or the persistent
// crossing frame of simulated tracks that a crossing-frame writer labelled "CFwriter" put under
// "g4SimHits" in a second-step file ("dataStep2").
//
//   "secSource": { "@type": "SecSourceAnalyzer", "dataStep2": false, "collSimTrack": "g4SimHits",
//                  "input": { "type": "fixed", "averageNumber": 1, "sequential": true,
//                             "source": { "type": "EventFileVectorSource", "fileNames": ["minbias.vxe"] } },
//                  "eventsPerCrossing": 1 }
//
// "eventsPerCrossing" (untracked, default 1) is how many pile-up events each event asks for at
// crossing 0. The ids of the events read accumulate over the job.

#include <memory>
#include <vector>

#include "platform/dataformats/SecondaryEventIDAndFileInfo.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/mixing/PileUp.h"

namespace edm {

  class ModuleCallingContext;

  class SecSourceAnalyzer : public edm::one::EDAnalyzer<> {
  public:
    explicit SecSourceAnalyzer(const edm::ParameterSet& pset);
    ~SecSourceAnalyzer() override;

    void beginJob() override {}
    void analyze(const edm::Event& event, const edm::EventSetup& setup) override;
    void endJob() override;

    bool getBranches(const EventPrincipal& ep, const ModuleCallingContext* mcc);
    bool dummyFunction(const EventPrincipal&) { return true; }

  private:
    int minBunch_ = 0;
    int maxBunch_ = 0;
    bool dataStep2_;
    edm::InputTag label_;
    edm::InputTag tag_;
    int eventsPerCrossing_;
    std::shared_ptr<PileUpConfig> config_;
    std::unique_ptr<PileUp> input_;
    std::vector<std::vector<SecondaryEventIDAndFileInfo>> vectorEventIDs_;
  };

}  // namespace edm

#endif
