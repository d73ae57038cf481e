#ifndef MIXING_TESTANALYZERS_INPUTANALYZER_H
#define MIXING_TESTANALYZERS_INPUTANALYZER_H

// Checks, event by event, whether a job can read its mixing input: the simulated tracks of an
// ordinary simulated event ("dataStep2" false, "collSimTrack") or the persistent crossing frame
// of simulated tracks written by the crossing-frame writer ("dataStep2" true, "collPCF"), and
// says so on standard output. A missing input is reported and nothing more is done with it.
//
//   "inputAnalyzer": { "@type": "InputAnalyzer", "dataStep2": false,
//                      "collPCF": "CFwriter:g4SimHits", "collSimTrack": "g4SimHits" }

#include <vector>

#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleKinds.h"

namespace edm {

  class InputAnalyzer : public edm::one::EDAnalyzer<> {
  public:
    explicit InputAnalyzer(const edm::ParameterSet& pset);
    ~InputAnalyzer() override;

    void beginJob() override {}
    void analyze(const edm::Event& event, const edm::EventSetup& setup) override;
    void endJob() override {}

  private:
    bool dataStep2_;
    edm::EDGetTokenT<PCrossingFrame<SimTrack>> labelPCF_;
    edm::EDGetTokenT<std::vector<SimTrack>> labelSimTr_;
  };

}  // namespace edm

#endif
