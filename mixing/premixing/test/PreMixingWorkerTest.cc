// The digi-accumulator worker's forwarding (a recording accumulator) and the order of the workers.

#include <gtest/gtest.h>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "mixing/premixing/PreMixingModule.h"
#include "mixing/premixing/PreMixingWorkerFactory.h"
#include "mixing/premixing/test/PreMixingTestTools.h"
#include "platform/testing/JobHarness.h"

namespace {

  using premixtest::record;

  // Records every call it receives; the run and luminosity-block ones must never come.
  class RecordingAccumulator : public DigiAccumulatorMixMod {
  public:
    // All three arguments go unnamed because this accumulator needs no settings and declares no
    // products; everything it shows comes from the calls made on it afterwards.
    RecordingAccumulator(const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&) {}
    void initializeEvent(const edm::Event& e, const edm::EventSetup&) override {
      record("initializeEvent " + std::to_string(e.id().event()));
    }
    void accumulate(const edm::Event&, const edm::EventSetup&) override { record("signal"); }
    // Besides the event number, the entry says whether the stream id handed over equals the one
    // the pile-up event's own principal reports. A worker that passed on a different stream would
    // yield "pileup 1 other" where the test expects "pileup 1 same stream".
    void accumulate(const edm::PileUpEventPrincipal& p, const edm::EventSetup&, const edm::StreamID& s) override {
      record("pileup " + std::to_string(p.id().event()) + (s == p.principal().streamID() ? " same stream" : " other"));
    }
    void finalizeEvent(edm::Event&, const edm::EventSetup&) override { record("finalizeEvent"); }
    void initializeBunchCrossing(const edm::Event&, const edm::EventSetup&, int bx) override {
      record("initializeBunchCrossing " + std::to_string(bx));
    }
    void finalizeBunchCrossing(edm::Event&, const edm::EventSetup&, int bx) override {
      record("finalizeBunchCrossing " + std::to_string(bx));
    }
    // These four record rather than stay empty so that a forwarded run or block call adds an entry
    // and breaks the exact list comparison in the test.
    void beginRun(const edm::Run&, const edm::EventSetup&) override { record("beginRun"); }
    void endRun(const edm::Run&, const edm::EventSetup&) override { record("endRun"); }
    void beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) override { record("beginLumi"); }
    void endLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) override { record("endLumi"); }
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, RecordingAccumulator, "RecordingAccumulator");

  // Records its name ("name") at initializeEvent.
  class NamedWorker : public PreMixingWorker {
  public:
    NamedWorker(const edm::ParameterSet& ps, edm::ProducesCollector, edm::ConsumesCollector&&)
        : name_(ps.getParameter<std::string>("name")) {}
    void initializeEvent(const edm::Event&, const edm::EventSetup&) override { record(name_); }
    // The remaining calls leave no trace, so each worker adds one entry per event and the recorded
    // list is purely the order in which the workers are called.
    void addSignals(const edm::Event&, const edm::EventSetup&) override {}
    void addPileups(const edm::PileUpEventPrincipal&, const edm::EventSetup&) override {}
    void put(edm::Event&, const edm::EventSetup&, const std::vector<PileupSummaryInfo>&, int) override {}

  private:
    std::string name_;
  };
  EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, NamedWorker, "NamedWorker");

  TEST(PreMixingDigiAccumulatorWorker, ForwardsEventAndCrossingCallsButNotRunsOrBlocks) {
    // Six events are just what the job needs: crossings -1, 0 and 1 take two each, so the
    // sequential reading ends at event 6 without starting over.
    premixtest::publish("premixed", std::vector<premixtest::PileupEvent>(6));
    premixtest::JobText job;
    job.minBunch = -1;
    job.maxBunch = 1;
    job.input = R"("type": "fixed", "averageNumber": 2, "sequential": true)";
    job.workers = R"(, "acc": { "workerType": "PreMixingDigiAccumulatorWorker",
                               "accumulator": { "accumulatorType": "RecordingAccumulator" } })";
    // Taking the calls also empties the record, so whatever ran earlier in the process cannot leak
    // into the comparison below.
    premixtest::takeCalls();
    edm::test::JobHarness(job.text()).run();
    // Sequential reading: event 1 starts at entry 0 and takes two events per crossing.
    const std::vector<std::string> expected = {"initializeEvent 1",
                                               "signal",
                                               "initializeBunchCrossing -1",
                                               "pileup 1 same stream",
                                               "pileup 2 same stream",
                                               "finalizeBunchCrossing -1",
                                               "initializeBunchCrossing 0",
                                               "pileup 3 same stream",
                                               "pileup 4 same stream",
                                               "finalizeBunchCrossing 0",
                                               "initializeBunchCrossing 1",
                                               "pileup 5 same stream",
                                               "pileup 6 same stream",
                                               "finalizeBunchCrossing 1",
                                               "finalizeEvent"};
    // Comparing the whole vector checks order and absence together: the signal comes before any
    // crossing, crossings run upwards, each is closed before the next opens, and the event is
    // finalized last.
    EXPECT_EQ(premixtest::takeCalls(), expected);

    // Every pile-up event refused (probability 0): empty summaries reach put, which only finalizes.
    job.adjust = R"({ "firstRun": 1, "firstBinPileup": 0, "pileupProbabilities": [0] })";
    // This run reuses the same job text apart from the adjustment, and asks the harness to keep
    // the "mixData" summaries so that they can be inspected after the job has ended.
    const auto result = edm::test::JobHarness(job.text()).record<std::vector<PileupSummaryInfo>>("mixData").run();
    EXPECT_TRUE(result.products.get<std::vector<PileupSummaryInfo>>(1, "mixData").empty());
    // Each crossing is still opened and closed although nothing is added in between; only the six
    // pile-up entries of the first run are gone.
    const std::vector<std::string> refused = {"initializeEvent 1",
                                              "signal",
                                              "initializeBunchCrossing -1",
                                              "finalizeBunchCrossing -1",
                                              "initializeBunchCrossing 0",
                                              "finalizeBunchCrossing 0",
                                              "initializeBunchCrossing 1",
                                              "finalizeBunchCrossing 1",
                                              "finalizeEvent"};
    EXPECT_EQ(premixtest::takeCalls(), refused);
  }

  // The ordering is checked twice: on the static function with a list of names, then in a real
  // job, which shows that the module calls its workers in that order.
  TEST(PreMixingModule, CallsEcalHcalStripPixelFirstThenTheOthersInTheirOrder) {
    // The detector names are matched exactly, so "Ecal" stays with the others, between
    // "firstOther" and "secondOther" as in the input. "ecal" moves up from third place to first
    // and "hcal" from sixth to second, while "pileup" is not a worker and drops out.
    EXPECT_EQ(
        edm::PreMixingModule::workerOrder({"pixel", "firstOther", "ecal", "Ecal", "secondOther", "hcal", "pileup"}),
        (std::vector<std::string>{"ecal", "hcal", "pixel", "firstOther", "Ecal", "secondOther"}));
    premixtest::publish("premixed", std::vector<premixtest::PileupEvent>(1));
    premixtest::JobText job;
    // Emptied first, because the loop appends to this text and only the five named workers should
    // run.
    job.workers = "";
    // Each fragment starts with a comma because it continues an already open JSON object, for
    // example , "pixel": { "workerType": "NamedWorker", "name": "pixel" }. Key and "name" are the
    // same, so a recorded entry identifies the configured worker.
    for (const char* name : {"pixel", "firstOther", "ecal", "secondOther", "hcal"})
      job.workers += std::string(R"(, ")") + name + R"(": { "workerType": "NamedWorker", "name": ")" + name + "\" }";
    premixtest::takeCalls();
    edm::test::JobHarness(job.text()).run();
    EXPECT_EQ(premixtest::takeCalls(),
              (std::vector<std::string>{"ecal", "hcal", "pixel", "firstOther", "secondOther"}));
  }

}  // namespace
