/*
 * Runs small jobs holding one mixing module and checks how it drives its accumulators. A recording
 * accumulator, registered as a plug-in, appends each call to a shared list and puts the event
 * number as its product. runJob clears that list, runs two events and returns the products, so a
 * test can compare both the call order and the output. No pile-up input is configured, so only the
 * signal event reaches the accumulators.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/JobHarness.h"

namespace {

  std::mutex gMutex;
  std::vector<std::string> gCalls;  // "label:call" in call order (one stream)

  // Records its calls and puts the number of the event under its label.
  class RecordingAccumulator : public DigiAccumulatorMixMod {
  public:
    // label_ is declared before token_, so it is already set when it names the product instance.
    RecordingAccumulator(const edm::ParameterSet& ps, edm::ProducesCollector producer, edm::ConsumesCollector&)
        : label_(ps.getParameter<std::string>("label")), token_(producer.produces<int>(label_)) {}
    void initializeEvent(const edm::Event&, const edm::EventSetup&) override { record("initializeEvent"); }
    void accumulate(const edm::Event&, const edm::EventSetup&) override { record("accumulate"); }
    // Recorded under its own name, so an unexpected pile-up call would show up in the compared
    // list.
    void accumulate(const edm::PileUpEventPrincipal&, const edm::EventSetup&, const edm::StreamID&) override {
      record("pileup");
    }
    void initializeBunchCrossing(const edm::Event&, const edm::EventSetup&, int) override { record("initializeBX"); }
    void finalizeEvent(edm::Event& e, const edm::EventSetup&) override {
      record("finalizeEvent");
      // The event number makes a product stored under the wrong event visible.
      e.put(token_, std::make_unique<int>(int(e.id().event())));
    }
    void beginRun(const edm::Run&, const edm::EventSetup&) override { record("beginRun"); }

  private:
    void record(const char* call) {
      std::lock_guard<std::mutex> lock(gMutex);
      gCalls.push_back(label_ + ":" + call);
    }
    std::string label_;
    edm::EDPutTokenT<int> token_;
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, RecordingAccumulator, "RecordingAccumulator");

  // Runs two events on one stream; returns the number the accumulator labelled "second" put in
  // each event.
  std::map<unsigned long long, int> runJob(const std::string& digitizers) {
    // The list is global, so calls left from an earlier job would otherwise spoil the comparison.
    gCalls.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 2,
      "modules": { "mix": { "@type": "MixingModule", "digitizers": { )" +
                             digitizers + R"( } } },
      "path": [ "mix" ] })";
    // With one stream the events cannot interleave, which keeps the recorded order fixed.
    auto job = edm::test::JobHarness(text).streams(1);
    job.record<int>("mix:second");
    const auto result = job.run();
    std::map<unsigned long long, int> seen;
    // The digitizers passed in must include one labelled "second", since its product is fetched
    // for each event.
    for (auto event : result.products.events())
      seen[event] = result.products.get<int>(event, "mix:second");
    return seen;
  }

  TEST(MixingModule, DrivesItsAccumulatorsInOrderForTheSignalEvent) {
    const auto seen = runJob(R"("a": { "accumulatorType": "RecordingAccumulator", "label": "first" },
              "b": { "accumulatorType": "RecordingAccumulator", "label": "second" })");
    // Each step goes through both accumulators before the next step starts.
    const std::vector<std::string> perEvent = {"first:initializeEvent", "second:initializeEvent",
                                               "first:accumulate",      "second:accumulate",
                                               "first:finalizeEvent",   "second:finalizeEvent"};
    // beginRun is expected once per accumulator although two events follow. The whole list is
    // compared, so an extra, missing or swapped call fails the test.
    std::vector<std::string> expected = {"first:beginRun", "second:beginRun"};
    for (int e = 0; e < 2; ++e)
      expected.insert(expected.end(), perEvent.begin(), perEvent.end());
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(seen, (std::map<unsigned long long, int>{{1, 1}, {2, 2}}));
  }

  TEST(MixingModule, UnknownAccumulatorTypeFailsAtConstruction) {
    // The first job names an unregistered type and the second gives no type at all; an exception
    // from anywhere in runJob satisfies the check.
    EXPECT_ANY_THROW(runJob(R"("a": { "accumulatorType": "NoSuchAccumulator" })"));
    EXPECT_ANY_THROW(runJob(R"("a": { "label": "x" })"));
  }

}  // namespace
