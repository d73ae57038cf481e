/*
 * Runs whole jobs, from particle gun through fast simulation and mixing to a recorder module, and
 * compares what the digi producers put into the events. The recorder reduces a section's
 * collection to a size and a checksum, stored in file-level maps under the event number. runJob
 * clears these maps at its start, so a test that compares two jobs copies the first result before
 * it runs the second. A wrapper plugin, put in place of the EE producer, checks how long the
 * random engine is held.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "digitization/digiproducer/VexDigiProducer.h"
#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "platform/testing/JobHarness.h"

namespace {

  using Summary = std::map<std::string, std::pair<std::size_t, uint64_t>>;  // section: size, checksum
  // Guards the maps and the counter below while a job's streams run; the tests read them without
  // the lock once run() has returned.
  std::mutex gMutex;
  std::map<unsigned long long, Summary> gDigis;
  std::map<unsigned long long, Summary> gAccumulated;
  int gEngineChecks = 0;

  // Product instance labels under the module label "mix", used as map keys too. They differ from
  // the short names HEF and HEB with which runJob picks the configuration files.
  const char* kSections[] = {"EE", "HEfront", "HEback", "Prow"};

  class DigiRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit DigiRecorder(const edm::ParameterSet&) {
      // Both product types are requested for each section, since the recorder is not told whether
      // the job runs premix stage one; analyze records what it finds.
      for (const char* s : kSections) {
        digis_[s] = consumes<VexFrameCollection>(edm::InputTag("mix", s));
        accumulated_[s] = consumes<PVexSimAccumulator>(edm::InputTag("mix", s));
      }
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      std::lock_guard<std::mutex> lock(gMutex);
      for (const char* s : kSections) {
        edm::Handle<VexFrameCollection> d;
        // A missing product leaves no map entry at all, not even an empty one. The premix test
        // depends on this when it expects gDigis to be empty.
        if (e.getByToken(digis_[s], d)) {
          // Order-dependent hash in 64-bit unsigned arithmetic, which wraps on overflow: terms a
          // and b give a x 1000003 + b, so the same frames in another order give another sum.
          uint64_t sum = 0;
          for (const auto& f : *d)
            for (int i = 0; i < f.size(); ++i)
              sum = sum * 1000003u + f.id().rawId() + f[i].raw();
          gDigis[e.id().event()][s] = {d->size(), sum};
        }
        edm::Handle<PVexSimAccumulator> a;
        if (e.getByToken(accumulated_[s], a)) {
          uint64_t sum = 0;
          // The charge enters in thousandths, cut to a whole number: 1.2345 counts as 1234, so
          // smaller differences do not show.
          for (const auto& x : *a)
            sum = sum * 1000003u + x.detId + x.sampleIndex + uint64_t(x.charge * 1000);
          gAccumulated[e.id().event()][s] = {a->size(), sum};
        }
      }
    }

  private:
    std::map<std::string, edm::EDGetTokenT<VexFrameCollection>> digis_;
    std::map<std::string, edm::EDGetTokenT<PVexSimAccumulator>> accumulated_;
  };
  EDM_REGISTER_MODULE(DigiRecorder);

  // Wraps the digi producer and checks that it holds the stream's engine only inside an event.
  class EngineCheck : public DigiAccumulatorMixMod {
  public:
    EngineCheck(const edm::ParameterSet& ps, edm::ProducesCollector p, edm::ConsumesCollector& c) : inner_(ps, p, c) {}
    void initializeEvent(const edm::Event& e, const edm::EventSetup& es) override {
      // A pointer left over from the previous event on this stream would fail here.
      EXPECT_EQ(inner_.engine(), nullptr);
      inner_.initializeEvent(e, es);
      EXPECT_NE(inner_.engine(), nullptr);
    }
    void accumulate(const edm::Event& e, const edm::EventSetup& es) override { inner_.accumulate(e, es); }
    void accumulate(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es, const edm::StreamID& s) override {
      inner_.accumulate(e, es, s);
    }
    void finalizeEvent(edm::Event& e, const edm::EventSetup& es) override {
      inner_.finalizeEvent(e, es);
      EXPECT_EQ(inner_.engine(), nullptr);
      std::lock_guard<std::mutex> lock(gMutex);
      // Counted so that the test can tell that these checks really ran; without it, a job that did
      // not use the wrapper would pass unnoticed.
      ++gEngineChecks;
    }

  private:
    VexDigiProducer inner_;
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, EngineCheck, "EngineCheck");

  // Gun, fast simulation and the four default digi producers on the small test detector.
  // `mixing`: more parameters of the mixing module (a window and a pile-up input).
  void runJob(int streams, bool premix, const std::string& eeType = "VexDigiProducer", const std::string& mixing = "") {
    gDigis.clear();
    gAccumulated.clear();
    const std::string src = VEXEL_SOURCE_DIR;
    const std::string premixFlag = premix ? "true" : "false";
    // Builds a JSON object that includes the section's configuration file and sets the premix flag
    // next to it.
    auto section = [&](const char* name) {
      return std::string(R"({ "@include": ")") + src + "/digitization/digiproducer/data/Vex" + name +
             R"(_digitizer.json", "premixStage1": )" + premixFlag + " }";
    };
    std::string ee = section("EE");
    // The object ends in " }", so inserting two characters before its end adds one more key inside
    // the braces. The ending written by the lambda above and this offset must stay in step.
    ee.insert(ee.size() - 2, R"(, "accumulatorType": ")" + eeType + "\"");
    // The fixed seed makes two jobs comparable, and "maxEvents" is the 8 that the tests expect as
    // the number of recorded events.
    const std::string text = R"({ "process": "TEST", "maxEvents": 8,
      "services": { "RandomNumberGeneratorService": { "seed": 4242 } },
      "eventSetup": { "@include": "GeometryESProducersTest.json" },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "energyRange": [20, 100], "etaRange": [2.7, 3.2],
                       "particles": [ { "pdgId": 22, "multiplicity": 3 }, { "pdgId": 211, "multiplicity": 2 } ] },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "mix": { "@type": "MixingModule", "digitizers": { "vexEE": )" +
                             ee + R"(, "vexHEF": )" + section("HEF") + R"(, "vexHEB": )" + section("HEB") +
                             R"(, "vexProw": )" + section("Prow") + R"( } )" + mixing + R"( },
        "record": { "@type": "DigiRecorder" } },
      "path": [ "generator", "g4SimHits", "mix", "record" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", src + "/platform/geometry/data"), o).run();
  }

  TEST(VexDigiProducer, DigisOfAnEventAreTheSameOnOneAndEightStreams) {
    runJob(1, false);
    // A copy, because the second runJob clears the global map.
    const auto one = gDigis;
    runJob(8, false);
    ASSERT_EQ(one.size(), 8u);
    EXPECT_EQ(one, gDigis);
    for (const auto& [event, sections] : one) {
      ASSERT_EQ(sections.size(), 4u) << event;
      EXPECT_GT(sections.at("EE").first, 0u) << event;
    }
    // Shows that the checksum tells events apart; otherwise the equality above could hold for
    // trivial content.
    EXPECT_NE(one.at(1).at("EE"), one.at(2).at("EE"));
  }

  // The simulated EE hits of the job's first four events, as a pile-up library.
  void publishSignalHitsAsPileUp() {
    auto library = std::make_shared<edm::InMemoryVectorSource>();
    const unsigned ee = library->declare<std::vector<PCaloHit>>("g4SimHits", "VexelHitsEE");
    const std::string src = VEXEL_SOURCE_DIR;
    // Seed, gun, simulation and geometry repeat those in runJob and have to be changed together
    // with them if the hits are to match the job's own.
    edm::test::JobHarness harness(R"({ "process": "SIM", "maxEvents": 4,
      "services": { "RandomNumberGeneratorService": { "seed": 4242 } },
      "eventSetup": { "@include": "GeometryESProducersTest.json" },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "energyRange": [20, 100], "etaRange": [2.7, 3.2],
                       "particles": [ { "pdgId": 22, "multiplicity": 3 }, { "pdgId": 211, "multiplicity": 2 } ] },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" } },
      "path": [ "generator", "g4SimHits" ] })",
                                  src + "/platform/geometry/data");
    // Requested before the run, so that the hits are among the results read below.
    harness.record<std::vector<PCaloHit>>("g4SimHits:VexelHitsEE");
    const auto result = harness.run();
    for (auto event : result.products.events())
      library->put(library->addEvent(edm::EventID(1, 1, event)), ee,
                   result.products.get<std::vector<PCaloHit>>(event, "g4SimHits:VexelHitsEE"));
    // The job's source finds the library by this name, so publishing has to come before the runJob
    // that reads it.
    edm::InMemoryVectorSource::publish("signalHits", std::move(library));
  }

  TEST(VexDigiProducer, PileUpZeroGivesTheDigisOfTheSignalAloneAndPileUpChangesThem) {
    publishSignalHitsAsPileUp();
    runJob(2, false);
    const auto alone = gDigis;
    const std::string source = R"("source": { "type": "InMemoryVectorSource", "name": "signalHits" })";
    // A Poisson mean of 0 gives no pile-up event in the bunches -3 to 3, so opening the window
    // must leave the digis unchanged, down to the random draws behind them.
    runJob(2, false, "VexDigiProducer",
           R"(, "minBunch": -3, "maxBunch": 3, "input": { "type": "poisson", "averageNumber": 0, )" + source + "}");
    EXPECT_EQ(gDigis, alone);
    // One pile-up event per event, read in order (no draw): the EE digis get the library's hits.
    runJob(2, false, "VexDigiProducer",
           R"(, "input": { "type": "fixed", "averageNumber": 1, "sequential": true, )" + source + "}");
    ASSERT_EQ(gDigis.size(), alone.size());
    for (const auto& [event, sections] : alone) {
      // Added hits may fall on cells that had a digi already, so the count may stay the same; the
      // checksum has to differ.
      EXPECT_GE(gDigis.at(event).at("EE").first, sections.at("EE").first) << event;
      EXPECT_NE(gDigis.at(event).at("EE").second, sections.at("EE").second) << event;
    }
  }

  TEST(VexDigiProducer, PremixStageOnePutsTheAccumulatedCharges) {
    runJob(2, true);
    EXPECT_TRUE(gDigis.empty());
    ASSERT_EQ(gAccumulated.size(), 8u);
    for (const auto& [event, sections] : gAccumulated) {
      ASSERT_EQ(sections.size(), 4u);
      EXPECT_GT(sections.at("EE").first, 0u);
    }
  }

  TEST(VexDigiProducer, HoldsTheEngineOnlyInsideAnEvent) {
    gEngineChecks = 0;
    runJob(2, false, "EngineCheck");
    // The wrapper stands in for the EE producer alone and finalizes once per event, so 8 events
    // give 8 checks however many streams share them.
    EXPECT_EQ(gEngineChecks, 8);
    EXPECT_EQ(gDigis.size(), 8u);
  }

}  // namespace
