#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/framework/Exception.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"

namespace {

  std::mutex gMutex;
  std::vector<std::string> gCalls;  // "label:call" in call order (one stream)

  // Records its calls and puts the number of the event under its label.
  class RecordingAccumulator : public DigiAccumulatorMixMod {
  public:
    RecordingAccumulator(const edm::ParameterSet& ps, edm::ProducesCollector producer, edm::ConsumesCollector&)
        : label_(ps.getParameter<std::string>("label")), token_(producer.produces<int>(label_)) {}
    void initializeEvent(const edm::Event&, const edm::EventSetup&) override { record("initializeEvent"); }
    void accumulate(const edm::Event&, const edm::EventSetup&) override { record("accumulate"); }
    void accumulate(const edm::PileUpEventPrincipal&, const edm::EventSetup&, const edm::StreamID&) override {
      record("pileup");
    }
    void initializeBunchCrossing(const edm::Event&, const edm::EventSetup&, int) override { record("initializeBX"); }
    void finalizeEvent(edm::Event& e, const edm::EventSetup&) override {
      record("finalizeEvent");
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

  std::map<unsigned long long, int> gSeen;
  class IntReader : public edm::one::EDAnalyzer<> {
  public:
    explicit IntReader(const edm::ParameterSet& p) : token_(consumes<int>(p.getParameter<edm::InputTag>("src"))) {}
    void analyze(const edm::Event& e, const edm::EventSetup&) override { gSeen[e.id().event()] = e.get(token_); }

  private:
    edm::EDGetTokenT<int> token_;
  };
  EDM_REGISTER_MODULE(IntReader);

  void runJob(const std::string& digitizers) {
    gCalls.clear();
    gSeen.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 2,
      "modules": { "mix": { "@type": "MixingModule", "digitizers": { )" +
                             digitizers + R"( } },
                   "read": { "@type": "IntReader", "src": "mix:second" } },
      "path": [ "mix", "read" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = 1;
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json"), o).run();
  }

  TEST(MixingModule, DrivesItsAccumulatorsInOrderForTheSignalEvent) {
    runJob(R"("a": { "accumulatorType": "RecordingAccumulator", "label": "first" },
              "b": { "accumulatorType": "RecordingAccumulator", "label": "second" })");
    const std::vector<std::string> perEvent = {"first:initializeEvent", "second:initializeEvent",
                                               "first:accumulate",      "second:accumulate",
                                               "first:finalizeEvent",   "second:finalizeEvent"};
    std::vector<std::string> expected = {"first:beginRun", "second:beginRun"};
    for (int e = 0; e < 2; ++e)
      expected.insert(expected.end(), perEvent.begin(), perEvent.end());
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(gSeen, (std::map<unsigned long long, int>{{1, 1}, {2, 2}}));
  }

  TEST(MixingModule, UnknownAccumulatorTypeFailsAtConstruction) {
    EXPECT_ANY_THROW(runJob(R"("a": { "accumulatorType": "NoSuchAccumulator" })"));
    EXPECT_ANY_THROW(runJob(R"("a": { "label": "x" })"));
  }

}  // namespace
