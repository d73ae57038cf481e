// The pre-mixing module's pile-up selection: the adjustment entry of a run, the acceptance
// table, draws only with a table, and the pile-up copy fed by the first accepted event only.

#include <gtest/gtest.h>

#include <CLHEP/Random/RandomEngine.h>

#include <cmath>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "mixing/premixing/PreMixingModule.h"
#include "mixing/premixing/test/PreMixingTestTools.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/LogCapture.h"

namespace {

  using premixtest::PileupEvent;

  // Records the accepted pile-up events and, at the end of the event, the module's next draw.
  class DrawRecorder : public DigiAccumulatorMixMod {
  public:
    // Has the signature the accumulator factory calls; nothing needs to be consumed or produced,
    // as results leave through premixtest::record.
    DrawRecorder(const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&) {}
    void initializeEvent(const edm::Event&, const edm::EventSetup&) override {}
    void accumulate(const edm::Event&, const edm::EventSetup&) override {}
    void accumulate(const edm::PileUpEventPrincipal& p, const edm::EventSetup&, const edm::StreamID&) override {
      premixtest::record("pileup " + std::to_string(p.id().event()));
    }
    // Draws from the stream's engine after the mixing. With a fixed seed the number shows how far
    // the engine has moved, so two jobs whose modules drew equally often record the same line.
    void finalizeEvent(edm::Event& e, const edm::EventSetup&) override {
      edm::Service<edm::RandomNumberGenerator> rng;
      premixtest::record("draw " + std::to_string(rng->getEngine(e.streamID()).flat()));
    }
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, DrawRecorder, "DrawRecorder");

  // Starts with a comma because JobText puts it straight after the "pileup" worker's closing
  // brace.
  const char* kRecorder =
      R"(, "acc": { "workerType": "PreMixingDigiAccumulatorWorker", "accumulator": { "accumulatorType": "DrawRecorder" } })";

  // Sets the summaries as (crossing, true pile-up) pairs and leaves the other products at their
  // defaults.
  PileupEvent withTruePileup(std::vector<std::pair<int, float>> summaries) {
    PileupEvent e;
    e.summaries = std::move(summaries);
    return e;
  }

  TEST(PreMixingModule, TheEntryOfTheLatestFirstRunAppliesAndEarlierRunsFail) {
    premixtest::publish("premixed", {withTruePileup({{0, 20.f}})});
    premixtest::JobText job;
    job.workers = kRecorder;
    // Three events with one event per run, starting at 99, give the runs 99, 100 and 101.
    job.events = 3;
    job.source = R"("@type": "EmptySource", "firstRun": 99, "numberEventsInRun": 1)";
    // Run 99 takes the first entry (accept), runs 100 and 101 the second (refuse); the two entries
    // of run 100 keep their order, so the later one (refuse) applies.
    job.adjust = R"({ "firstRun": 100, "firstBinPileup": 20, "pileupProbabilities": [1] },
                    { "firstRun": 1, "firstBinPileup": 20, "pileupProbabilities": [1] },
                    { "firstRun": 100, "firstBinPileup": 20, "pileupProbabilities": [0] })";
    // Drops the lines that earlier tests have left in the shared list.
    premixtest::takeCalls();
    edm::test::JobHarness(job.text()).run();
    auto calls = premixtest::takeCalls();
    // Each event also records a draw, so the pile-up lines are counted by their prefix. The true
    // pile-up 20 is bin 20, the first table entry, and only run 99 has probability 1 there.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("pileup"); }), 1);
    EXPECT_EQ(calls.at(0), "pileup 1");

    job.events = 1;
    job.source = R"("@type": "EmptySource", "firstRun": 1)";
    // Run 1 lies before the earliest entry, so no table applies. The configuration itself is
    // valid, and the error comes while the job runs.
    job.adjust = R"({ "firstRun": 5, "firstBinPileup": 20, "pileupProbabilities": [1] })";
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job.text()).run(), "LogicError",
                          "Encountered run 1, but the first run available in the pileup adjustment configuration is 5. "
                          "Please fix the configuration.");
    job.adjust = R"({ "firstRun": 5, "firstBinPileup": 20, "pileupProbabilities": [0.5, 1.5] })";
    // The bad table is found when the job is built, before a run begins. The value 0.5 is
    // accepted, so the message names 1.5.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job.text()).build(), "Configuration",
                          "Invalid probability value 1.5 for firstRun 5. The probability must be >= 0. and <= 1.");
  }

  TEST(PreMixingModule, AcceptanceTableByTruncatedTruePileup) {
    // 9.9 (bin 9) and 13.0 are outside [10, 12]; 10.2 has probability 0; 12.7 the third one; the
    // true pile-up is that of the first crossing-0 summary.
    premixtest::publish("premixed", {withTruePileup({{0, 9.9f}}), withTruePileup({{0, 13.f}}),
                                     withTruePileup({{0, 10.2f}}), withTruePileup({{-1, 11.f}, {0, 12.7f}, {0, 9.f}})});
    premixtest::JobText job;
    job.workers = kRecorder;
    // Three entries from bin 10 on cover the bins 10, 11 and 12. The accepted event has 12.7,
    // hence bin 12, index 2 and probability 1.
    job.adjust = R"({ "firstRun": 1, "firstBinPileup": 10, "pileupProbabilities": [0, 0.5, 1] })";
    premixtest::takeCalls();
    const auto result = edm::test::JobHarness(job.text()).run();
    const auto calls = premixtest::takeCalls();
    // One pile-up line and the closing draw. A single pile-up event is asked for and number 4
    // arrives, so the three refused ones before it do not use up the requested count.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "pileup 4");
    std::vector<std::string> warnings;
    for (const auto& m : result.messages)
      if (m.category == "PreMixingModule")
        warnings.push_back(m.text);
    // The messages show the bin, so 9.9 appears as 9. The event with 10.2 gives no warning: its
    // bin is inside the table and merely has probability 0.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Got pileup event with true pileup 9 that is outside of the configured pileup adjustment "
                            "bounds [10, 12]. Using probability 0.",
                            "Got pileup event with true pileup 13 that is outside of the configured pileup adjustment "
                            "bounds [10, 12]. Using probability 0."}));

    // A negative true pile-up counts as bin 0, never as a huge unsigned number.
    EXPECT_EQ(edm::PreMixingModule::pileupBin(-3.5f), 0u);
    // Not-a-number also has to end in bin 0, because converting it to an integer directly is
    // undefined behaviour.
    EXPECT_EQ(edm::PreMixingModule::pileupBin(std::nanf("")), 0u);
    EXPECT_EQ(edm::PreMixingModule::pileupBin(12.7f), 12u);
    // The capture must exist before probability is called, or a warning from that call would be
    // missed.
    edm::test::LogCapture capture(edm::Severity::Warning);
    // The value -2 counts as bin 0, which is index 0 of a table starting at bin 0, so it gets 0.25
    // and lies within the bounds.
    EXPECT_EQ(edm::PreMixingModule::AdjustPileupDistribution(1, 0, {0.25, 1}).probability(-2.f), 0.25);
    EXPECT_EQ(capture.count(edm::Severity::Warning, "PreMixingModule"), 0u);
  }

  TEST(PreMixingModule, AnEmptyTableAcceptsEverythingWithoutDrawing) {
    premixtest::publish("premixed", std::vector<PileupEvent>(3));
    premixtest::JobText job;
    job.workers = kRecorder;
    // Crossings 0 to 2 with one pile-up event each use the three published events.
    job.maxBunch = 2;
    // Captures the job by reference, so each call runs it with the input and table set just
    // before, and returns that run's lines alone.
    auto run = [&] {
      premixtest::takeCalls();
      edm::test::JobHarness(job.text()).run();
      return premixtest::takeCalls();
    };
    const auto withPileup = run();
    // Three accepted pile-up events and the draw at the end of the event.
    EXPECT_EQ(withPileup.size(), 4u);
    job.input = R"("type": "none")";
    const auto without = run();
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(withPileup.back(), without.back());  // the engine is untouched by the mixing
    // Restores the default input, so the difference from the first run is the table alone.
    job.input = R"("type": "fixed", "averageNumber": 1, "sequential": true)";
    job.adjust = R"({ "firstRun": 1, "firstBinPileup": 0, "pileupProbabilities": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                    1, 1, 1, 1, 1, 1, 1, 1, 1] })";
    // The default true pile-up of 20 falls in a bin with probability 1, so the same events are
    // accepted, but each decision now takes a number from the engine.
    const auto drawn = run();
    EXPECT_EQ(drawn.size(), 4u);
    // The decisions have moved the engine on, so the recorder's own draw differs from the one
    // without pile-up.
    EXPECT_NE(drawn.back(), without.back());
  }

  TEST(PreMixingModule, OnlyTheFirstAcceptedPileupEventFeedsTheCopy) {
    // Event 1 is refused (bin 5), events 2 and 3 accepted in crossings -1 and 0.
    premixtest::publish(
        "premixed", {withTruePileup({{0, 5.f}}), withTruePileup({{-1, 1.f}, {0, 20.f}}), withTruePileup({{0, 21.f}})});
    premixtest::JobText job;
    job.workers = kRecorder;
    // With maxBunch left at 0 there are two crossings, -1 and 0, and one accepted pile-up event
    // for each.
    job.minBunch = -1;
    job.adjust = R"({ "firstRun": 1, "firstBinPileup": 20, "pileupProbabilities": [1, 1] })";
    const auto result = edm::test::JobHarness(job.text()).record<std::vector<PileupSummaryInfo>>("mixData").run();
    const auto& summaries = result.products.get<std::vector<PileupSummaryInfo>>(1, "mixData");
    // Event 2 has two summaries and event 3 has one. A size of 2 rules out both a replacement by
    // event 3 and an appended list of three.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].getBunchCrossing(), -1);
    // 20 is event 2's value; event 3 would have brought 21.
    EXPECT_EQ(summaries[1].getTrueNumInteractions(), 20.f);
  }

}  // namespace
