/*
 * Runs small JSON jobs in-process and checks how the runner orders, shares, serialises and reports
 * its work. Probe modules, registered by class name so that a job text can ask for them, leave
 * traces in file-level counters and logs or put products into the event. The tests then read those
 * traces, the recorded products, the thrown failure or the captured output of the command line.
 * Since the counters outlive a job, a test that checks one resets it before running, and they are
 * atomic or locked because several streams write them.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/RandomEngine.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/framework/ESProducer.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/LogCapture.h"

namespace {

  using Clock = std::chrono::steady_clock;

  // The event number travels with the values so that drawsOf can check that a product was recorded
  // under the event that made it.
  struct Draws {
    unsigned long long event = 0;
    std::vector<double> values;
  };

  // Takes its numbers from the engine of the stream that happens to run the event. One and eight
  // streams can agree only if what the engine yields depends on the event and not on what that
  // stream ran before.
  class RandomDrawProducer : public edm::stream::EDProducer<> {
  public:
    // There is no default: a missing or non-numeric "count" must fail here, which
    // ConfigurationErrorsNameTheEntry relies on.
    explicit RandomDrawProducer(const edm::ParameterSet& p) : count_(p.getParameter<unsigned>("count")) {
      produces<Draws>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      edm::Service<edm::RandomNumberGenerator> rng;
      auto& engine = rng->getEngine(e.streamID());
      auto d = std::make_unique<Draws>();
      d->event = e.id().event();
      for (unsigned i = 0; i < count_; ++i)
        d->values.push_back(engine.flat());
      e.put(std::move(d));
    }

  private:
    unsigned count_;
  };

  // Fails on a single chosen event, so a test can check that the category, the text and the event
  // number all reach the caller.
  class ThrowingProducer : public edm::stream::EDProducer<> {
  public:
    explicit ThrowingProducer(const edm::ParameterSet& p) : at_(p.getParameter<unsigned long long>("throwAt")) {}
    void produce(edm::Event& e, const edm::EventSetup&) override {
      if (e.id().event() == at_)
        throw vyr::Exception("BadThing") << "event " << at_ << " is cursed";
    }

  private:
    unsigned long long at_;
  };

  std::atomic<int> gStreamReentries{0};
  std::atomic<int> gStreamCalls{0};
  // Detects two threads inside one instance. The flag is a member, since different streams'
  // instances may well overlap; the totals are shared by all instances.
  class StreamReentryProbe : public edm::stream::EDProducer<> {
  public:
    explicit StreamReentryProbe(const edm::ParameterSet&) {}
    void produce(edm::Event&, const edm::EventSetup&) override {
      // exchange returns the old value, so true means another call had entered this instance and
      // not yet left.
      if (inside_.exchange(true))
        ++gStreamReentries;
      ++gStreamCalls;
      // Staying inside for a while gives a wrongly scheduled second call time to arrive and be
      // counted.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      inside_ = false;
    }

  private:
    std::atomic<bool> inside_{false};
  };

  std::atomic<int> gSerialInside{0}, gSerialMax{0};
  // Counts how many calls are inside at once. The declared shared resource is what the framework
  // has to serialise on, so the maximum should stay at 1 on any number of streams.
  class SerialProbe : public edm::one::EDAnalyzer<edm::one::SharedResources> {
  public:
    explicit SerialProbe(const edm::ParameterSet&) { usesResource("probe"); }
    void analyze(const edm::Event&, const edm::EventSetup&) override {
      int n = ++gSerialInside;
      gSerialMax = std::max(gSerialMax.load(), n);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --gSerialInside;
    }
  };

  std::atomic<int> gGlobalInside{0}, gGlobalMax{0};
  // One instance serves all streams through a const produce, so its counters live outside the
  // class.
  class GlobalProbe : public edm::global::EDProducer<> {
  public:
    explicit GlobalProbe(const edm::ParameterSet&) {}
    void produce(edm::StreamID, edm::Event&, const edm::EventSetup&) const override {
      int n = ++gGlobalInside;
      gGlobalMax = std::max(gGlobalMax.load(), n);
      // Wait (bounded) for a second event to enter: a serialised framework never lets it.
      auto until = Clock::now() + std::chrono::seconds(2);
      // The test is on the maximum, not on the present count, so an event is released even if its
      // partner has already left.
      while (gGlobalMax.load() < 2 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      --gGlobalInside;
    }
  };

  std::atomic<int> gMissingSeen{0};
  // Separates looking for a product from using it. A failed getByToken only returns false and is
  // counted; the error comes when the empty handle is dereferenced, which "use" switches on.
  class OptionalReader : public edm::stream::EDProducer<> {
  public:
    explicit OptionalReader(const edm::ParameterSet& p)
        : token_(consumes<Draws>(p.getParameter<edm::InputTag>("src"))), use_(p.getParameter<bool>("use")) {}
    void produce(edm::Event& e, const edm::EventSetup&) override {
      edm::Handle<Draws> h;
      if (!e.getByToken(token_, h))
        ++gMissingSeen;
      if (use_)
        (void)h->values.size();
    }

  private:
    edm::EDGetTokenT<Draws> token_;
    bool use_;
  };

  std::mutex gTransitionMutex;
  std::vector<std::string> gTransitions;
  // Logs each transition as text. Event entries hold run and block but not the event number, so
  // the expected list does not depend on the order of events within a block.
  class TransitionRecorder : public edm::EDAnalyzer {
  public:
    explicit TransitionRecorder(const edm::ParameterSet&) {}
    void record(std::string s) {
      std::lock_guard<std::mutex> lock(gTransitionMutex);
      gTransitions.push_back(std::move(s));
    }
    void beginJob() override { record("beginJob"); }
    void beginRun(const edm::Run& r, const edm::EventSetup&) override { record("beginRun " + std::to_string(r.run())); }
    void beginLuminosityBlock(const edm::LuminosityBlock& l, const edm::EventSetup&) override {
      record("beginLumi " + std::to_string(l.run()) + ":" + std::to_string(l.luminosityBlock()));
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      record("event " + std::to_string(e.run()) + ":" + std::to_string(e.luminosityBlock()));
    }
    void endLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) override { record("endLumi"); }
    void endRun(const edm::Run&, const edm::EventSetup&) override { record("endRun"); }
    void endJob() override { record("endJob"); }
  };

  // Passes even event numbers: of events 1 to 10, the five events 2, 4, 6, 8 and 10 go on.
  class EvenFilter : public edm::stream::EDFilter<> {
  public:
    explicit EvenFilter(const edm::ParameterSet&) {}
    bool filter(edm::Event& e, const edm::EventSetup&) override { return e.id().event() % 2 == 0; }
  };

  struct Calibration {
    double scale;
  };
  std::atomic<int> gCalibrationsMade{0};
  // Makes a product under the label "calib", which both lookups in CalibrationReader must repeat
  // exactly. The counter shows how often the framework really called produce.
  class CalibrationESProducer : public edm::ESProducer {
  public:
    explicit CalibrationESProducer(const edm::ParameterSet& p) : scale_(p.getParameter<double>("scale")) {
      setWhatProduced(this, &CalibrationESProducer::produce, "calib");
    }
    std::unique_ptr<Calibration> produce(const CaloGeometryRecord&) {
      ++gCalibrationsMade;
      return std::make_unique<Calibration>(Calibration{scale_});
    }

  private:
    double scale_;
  };

  std::atomic<int> gScaleSum{0};
  // Reads the same product in two ways: by token at the start of the run and by record and label
  // in each event. With scale 2.0 an event adds 2 + 2 = 4 to the sum.
  class CalibrationReader : public edm::stream::EDProducer<> {
  public:
    explicit CalibrationReader(const edm::ParameterSet&)
        : token_(esConsumes<Calibration, CaloGeometryRecord, edm::Transition::BeginRun>(edm::ESInputTag("", "calib"))) {
    }
    // The token was declared for BeginRun, so it is used in this transition and the value is kept
    // for the events. A missing product therefore fails here, before any produce.
    void beginRun(const edm::Run&, const edm::EventSetup& es) override { scale_ = es.getData(token_).scale; }
    void produce(edm::Event&, const edm::EventSetup& es) override {
      edm::ESHandle<Calibration> h;
      es.get<CaloGeometryRecord>().get("calib", h);
      gScaleSum += static_cast<int>(scale_ + h->scale);
    }

  private:
    edm::ESGetToken<Calibration, CaloGeometryRecord> token_;
    double scale_ = 0;
  };

  struct Cache {
    int offset;
  };
  std::atomic<int> gCacheEnds{0};
  // The cache is made by a static method, before any instance exists, and each stream instance
  // gets a const pointer to it. The static end-of-job call belongs to the cache, not to an
  // instance, so it is counted once however many streams run.
  class CachedProducer : public edm::stream::EDProducer<edm::GlobalCache<Cache>> {
  public:
    CachedProducer(const edm::ParameterSet&, const Cache* c) : offset_(c->offset) { produces<int>("v"); }
    static std::unique_ptr<Cache> initializeGlobalCache(const edm::ParameterSet& p) {
      return std::make_unique<Cache>(Cache{p.getParameter<int>("offset")});
    }
    static void globalEndJob(const Cache*) { ++gCacheEnds; }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      // The shared cache must still be reachable, with the same content, long after construction.
      EXPECT_EQ(globalCache()->offset, offset_);
      e.put(std::make_unique<int>(offset_ + static_cast<int>(e.id().event())), "v");
    }

  private:
    int offset_;
  };

  // A product that restores its order when it enters the event, as sorted collections do.
  struct SortedInts {
    std::vector<int> v;
    // The framework calls this when the product is put; the producer hands over 3, 1, 2 and
    // readers must see 1, 2, 3.
    void post_insert() { std::sort(v.begin(), v.end()); }
  };
  class UnsortedProducer : public edm::stream::EDProducer<> {
  public:
    explicit UnsortedProducer(const edm::ParameterSet&) { produces<SortedInts>(); }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      e.put(std::make_unique<SortedInts>(SortedInts{{3, 1, 2}}));
    }
  };

}  // namespace

namespace {
  // A module with a parameter description: names outside it are reported.
  class DescribedAnalyzer : public edm::one::EDAnalyzer<> {
  public:
    explicit DescribedAnalyzer(const edm::ParameterSet& p) : threshold_(p.getParameter<double>("threshold")) {}
    // Static, so the allowed names can be had without an instance. Only "threshold" is listed,
    // which makes any other name in the job text worth a warning.
    static void fillDescriptions(edm::ConfigurationDescriptions& d) {
      edm::ParameterSetDescription desc;
      desc.add<double>("threshold", 1.0);
      d.addDefault(desc);
    }
    void analyze(const edm::Event&, const edm::EventSetup&) override { EXPECT_GT(threshold_, 0.); }

  private:
    double threshold_;
  };
}  // namespace
// Registration makes each class available under its own name as an "@type" value. A new probe
// needs a line here, or jobs naming it fail with PluginNotFound.
EDM_REGISTER_MODULE(DescribedAnalyzer);
EDM_REGISTER_MODULE(UnsortedProducer);
EDM_REGISTER_MODULE(RandomDrawProducer);
EDM_REGISTER_MODULE(ThrowingProducer);
EDM_REGISTER_MODULE(StreamReentryProbe);
EDM_REGISTER_MODULE(SerialProbe);
EDM_REGISTER_MODULE(GlobalProbe);
EDM_REGISTER_MODULE(OptionalReader);
EDM_REGISTER_MODULE(TransitionRecorder);
EDM_REGISTER_MODULE(EvenFilter);
EDM_REGISTER_MODULE(CachedProducer);
EDM_REGISTER_MODULE(CalibrationReader);
// Event setup producers have their own macro and are configured under "eventSetup", not under
// "modules", and they do not appear on the path.
EDM_REGISTER_ES_PRODUCER(CalibrationESProducer);

namespace {

  edm::JobOptions quiet(int streams = 0) { return edm::test::quietOptions(streams); }

  // The arguments are JSON fragments: modules and path come without their outer braces or
  // brackets, and extra is pasted after the path, so it must start with a comma. The fixed seed
  // makes separate jobs comparable.
  std::string jobText(const std::string& modules, const std::string& path, long long events = 10,
                      const std::string& extra = "") {
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) +
           R"(, "services": { "RandomNumberGeneratorService": { "seed": 7 } },
               "modules": { )" +
           modules + R"( }, "path": [ )" + path + " ]" + extra + " }";
  }
  edm::ParameterSet job(const std::string& modules, const std::string& path, long long events = 10,
                        const std::string& extra = "") {
    return edm::ParameterSet::fromJsonText(jobText(modules, path, events, extra));
  }

  // The draws recorded at the end of the path, by event.
  std::map<unsigned long long, std::vector<double>> drawsOf(const edm::test::RecordedProducts& products) {
    // Keyed by event number, so the order in which streams finish events does not affect a
    // comparison.
    std::map<unsigned long long, std::vector<double>> out;
    for (auto event : products.events()) {
      const auto& d = products.get<Draws>(event, "draw");
      EXPECT_EQ(d.event, event);
      out[event] = d.values;
    }
    return out;
  }

  // Runs 1000 events of five draws each and also checks that the job used the requested number of
  // streams; otherwise comparing one stream with eight would prove nothing.
  std::map<unsigned long long, std::vector<double>> runDraws(int streams) {
    const auto result = edm::test::JobHarness(
                            jobText(R"("draw": { "@type": "RandomDrawProducer", "count": 5 })", R"("draw")", 1000))
                            .streams(streams)
                            .record<Draws>("draw")
                            .run();
    EXPECT_EQ(result.summary.events, 1000u);
    EXPECT_EQ(result.summary.streams, static_cast<unsigned>(streams));
    return drawsOf(result.products);
  }

  // Returns the ModuleFailure that f throws. Other exceptions pass through to the test. If nothing
  // is thrown, the test is marked failed and an empty failure is returned, so the caller's checks
  // can still run.
  template <typename F>
  edm::ModuleFailure failureOf(F f) {
    try {
      f();
    } catch (const edm::ModuleFailure& e) {
      return e;
    }
    ADD_FAILURE() << "no module failure";
    return edm::ModuleFailure("", "", "", "", edm::Transition::Event, {});
  }

}  // namespace

TEST(JobRunner, SameResultsOnOneAndEightStreams) {
  auto one = runDraws(1);
  auto eight = runDraws(8);
  // Checked fatally, since the last comparison dereferences the first two entries.
  ASSERT_EQ(one.size(), 1000u);
  EXPECT_EQ(one, eight);
  // The draws differ from event to event.
  EXPECT_NE(one.begin()->second, std::next(one.begin())->second);
}

// Five events with three per run and two per block: run 1 holds events 1 to 3, so its second block
// is cut short after one event. Run 2 holds events 4 and 5, and its block numbers start again at
// 1.
TEST(JobRunner, RunsAndLuminosityBlocksInOrder) {
  gTransitions.clear();
  auto j = job(R"("rec": { "@type": "TransitionRecorder" })", R"("rec")", 5,
               R"(, "source": { "@type": "EmptySource", "numberEventsInRun": 3, "numberEventsInLuminosityBlock": 2 })");
  // Two streams are used on purpose: the analyzer must still see one strictly nested sequence,
  // each block closed before its run ends.
  edm::JobRunner(j, quiet(2)).run();
  std::vector<std::string> expected = {"beginJob",   "beginRun 1",    "beginLumi 1:1", "event 1:1", "event 1:1",
                                       "endLumi",    "beginLumi 1:2", "event 1:2",     "endLumi",   "endRun",
                                       "beginRun 2", "beginLumi 2:1", "event 2:1",     "event 2:1", "endLumi",
                                       "endRun",     "endJob"};
  EXPECT_EQ(gTransitions, expected);
}

TEST(JobRunner, UnknownModuleTypeFailsBeforeAnyEvent) {
  gTransitions.clear();
  auto j = job(R"("rec": { "@type": "TransitionRecorder" }, "x": { "@type": "NoSuchModule" })", R"("rec", "x")");
  // The constructor itself must throw. Although "rec" is valid and comes first, not even its
  // beginJob may have been called.
  EXPECT_THROW_CATEGORY(edm::JobRunner r(j, quiet()), "PluginNotFound", "module 'x'", "NoSuchModule");
  EXPECT_TRUE(gTransitions.empty());
}

// Covers a missing parameter, one of the wrong type, and a path naming a module that is not
// defined. For parameters the message must give the full path to the entry, such as
// modules.draw.count.
TEST(JobRunner, ConfigurationErrorsNameTheEntry) {
  struct Case {
    std::string modules, path, needle;
  } cases[] = {
      {R"("draw": { "@type": "RandomDrawProducer" })", R"("draw")", "modules.draw.count"},
      {R"("draw": { "@type": "RandomDrawProducer", "count": "five" })", R"("draw")", "modules.draw.count"},
      {R"("draw": { "@type": "RandomDrawProducer", "count": 1 })", R"("nothere")", "nothere"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW_CATEGORY(edm::JobRunner r(job(c.modules, c.path), quiet()), "Configuration", c.needle);
  }
}

TEST(JobRunner, ModuleExceptionEndsJobNamingModule) {
  auto j = job(R"("bad": { "@type": "ThrowingProducer", "throwAt": 4 })", R"("bad")", 10);
  // With four streams other events may be in progress when event 4 throws; the failure must still
  // carry that event's number.
  auto f = failureOf([&] { edm::JobRunner(j, quiet(4)).run(); });
  EXPECT_EQ(f.moduleLabel(), "bad");
  EXPECT_EQ(f.moduleType(), "ThrowingProducer");
  EXPECT_EQ(f.category(), "BadThing");
  EXPECT_EQ(f.eventID().event(), 4u);
  EXPECT_NE(f.describe().find("event 4 is cursed"), std::string::npos);
}

TEST(JobRunner, MissingProductFailsOnlyWhenUsed) {
  gMissingSeen = 0;
  auto ok = job(R"("opt": { "@type": "OptionalReader", "src": "nobody", "use": false })", R"("opt")", 3);
  edm::JobRunner(ok, quiet()).run();
  // Each of the three events counted one failed lookup, and the job still ended normally.
  EXPECT_EQ(gMissingSeen, 3);

  // The tag "nobody:inst" is label and instance; the message must quote the two separately and
  // name the product type.
  auto bad = job(R"("opt": { "@type": "OptionalReader", "src": "nobody:inst", "use": true })", R"("opt")", 3);
  auto f = failureOf([&] { edm::JobRunner(bad, quiet()).run(); });
  EXPECT_EQ(f.category(), "ProductNotFound");
  EXPECT_NE(f.message().find("'nobody'"), std::string::npos) << f.message();
  EXPECT_NE(f.message().find("'inst'"), std::string::npos) << f.message();
  EXPECT_NE(f.message().find("Draws"), std::string::npos) << f.message();
}

TEST(JobRunner, StreamInstancesAreNeverEnteredConcurrently) {
  gStreamReentries = 0;
  gStreamCalls = 0;
  edm::JobRunner(job(R"("p": { "@type": "StreamReentryProbe" })", R"("p")", 400), quiet(8)).run();
  // Without this count, zero re-entries could also mean that the probe hardly ran.
  EXPECT_EQ(gStreamCalls, 400);
  EXPECT_EQ(gStreamReentries, 0);
}

TEST(JobRunner, OneModulesAreSerialised) {
  gSerialMax = 0;
  edm::JobRunner(job(R"("p": { "@type": "SerialProbe" })", R"("p")", 200), quiet(8)).run();
  // Equality also shows that the probe ran, as the maximum would otherwise still be 0.
  EXPECT_EQ(gSerialMax, 1);
}

TEST(JobRunner, GlobalModulesRunConcurrently) {
  gGlobalMax = 0;
  // Only two of the eight streams need to meet. If events were serialised, each of the 50 would
  // wait its full 2 seconds, so the test would fail after about 100 seconds rather than hang.
  edm::JobRunner(job(R"("p": { "@type": "GlobalProbe" })", R"("p")", 50), quiet(8)).run();
  EXPECT_GE(gGlobalMax, 2);
}

// The draw module comes before the filter and so runs for all ten events, yet only products of
// events that passed the whole path may be recorded.
TEST(JobRunner, FilterStopsThePath) {
  const auto result = edm::test::JobHarness(jobText(R"("draw": { "@type": "RandomDrawProducer", "count": 1 },
                                                       "even": { "@type": "EvenFilter" })",
                                                    R"("draw", "even")", 10))
                          .streams(3)
                          .record<Draws>("draw")
                          .run();
  EXPECT_EQ(result.summary.passed, 5u);
  const auto draws = drawsOf(result.products);
  EXPECT_EQ(draws.size(), 5u);
  for (const auto& [event, v] : draws)
    EXPECT_EQ(event % 2, 0u);
}

TEST(JobRunner, EventSetupProductsAreMadeOnceAndShared) {
  gCalibrationsMade = 0;
  gScaleSum = 0;
  auto j = job(R"("r": { "@type": "CalibrationReader" })", R"("r")", 20,
               R"(, "eventSetup": { "calib": { "@type": "CalibrationESProducer", "scale": 2.0 } })");
  edm::JobRunner(j, quiet(4)).run();
  // Four streams and twenty events share one product; a count of 4 would mean one was made per
  // stream.
  EXPECT_EQ(gCalibrationsMade, 1);
  EXPECT_EQ(gScaleSum, 20 * 4);

  // The same reader without an "eventSetup" section: the failure must be reported for BeginRun,
  // where the token is first used, and must name the product type.
  auto missing = job(R"("r": { "@type": "CalibrationReader" })", R"("r")", 1);
  auto f = failureOf([&] { edm::JobRunner(missing, quiet()).run(); });
  EXPECT_EQ(f.transition(), edm::Transition::BeginRun);
  EXPECT_NE(f.message().find("Calibration"), std::string::npos) << f.message();
}

TEST(JobRunner, GlobalCacheIsSharedByStreamInstances) {
  gCacheEnds = 0;
  std::atomic<long long> sum{0};
  edm::JobRunner r(job(R"("c": { "@type": "CachedProducer", "offset": 100 })", R"("c")", 10), quiet(3));
  // The observer reaches products directly: the registry turns type and tag into an index, and the
  // principal holds the product in the slot of that index. The sum is atomic because events of
  // three streams can add to it.
  r.setEventObserver([&](const edm::EventPrincipal& p) {
    edm::Handle<int> h;
    int index = p.registry().find(typeid(int), edm::InputTag("c", "v"));
    // A fatal assertion leaves only this lambda, not the test, but it keeps a negative index from
    // being used below.
    ASSERT_GE(index, 0);
    // A slot is not typed, so the cast is valid only because the index was looked up for this same
    // type.
    sum += *static_cast<const edm::detail::Wrapper<int>*>(p.slot(index))->product;
  });
  r.run();
  // Each event puts 100 plus its number, so ten events give 1000 + (1 + ... + 10) = 1055.
  EXPECT_EQ(sum, 10 * 100 + 55);
  EXPECT_EQ(gCacheEnds, 1);
}

TEST(JobRunner, PutRestoresTheOrderOfSortedProducts) {
  edm::JobRunner r(job(R"("u": { "@type": "UnsortedProducer" })", R"("u")", 2), quiet());
  std::atomic<int> checked{0};
  r.setEventObserver([&](const edm::EventPrincipal& p) {
    int index = p.registry().find(typeid(SortedInts), edm::InputTag("u"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(static_cast<const edm::detail::Wrapper<SortedInts>*>(p.slot(index))->product->v,
              (std::vector<int>{1, 2, 3}));
    ++checked;
  });
  r.run();
  // The checks inside the observer prove something only if it was called, once for each event.
  EXPECT_EQ(checked, 2);
}

TEST(JobRunner, UnknownParameterNamesOfDescribedModulesAreReported) {
  // The capture must exist before the runner, because the names are checked during construction;
  // the job is never run.
  edm::test::LogCapture capture(edm::Severity::Warning);
  edm::JobRunner r(job(R"("a": { "@type": "DescribedAnalyzer", "threshold": 2, "treshold": 3 },
                          "b": { "@type": "TransitionRecorder", "anything": 1 })",
                       R"("a", "b")", 1),
                   quiet());
  std::vector<std::string> texts;
  // Other warnings may be captured too, so only those of the "ptomaine" category are counted.
  for (const auto& m : capture.messages())
    if (m.category == "ptomaine")
      texts.push_back(m.text);
  ASSERT_EQ(texts.size(), 1u);  // the module without a description accepts anything
  EXPECT_NE(texts[0].find("module 'a' (DescribedAnalyzer): parameter 'treshold'"), std::string::npos) << texts[0];
}

// Besides 0 and -1, the values catch narrowing: 2147483648 is one more than a 32-bit int holds,
// and 4294967297 would wrap to a harmless-looking 1. The last one is just over the limit.
TEST(JobRunner, StreamCountIsBounded) {
  for (long long streams : {0ll, -1ll, 2147483648ll, 4294967297ll, (long long)edm::JobRunner::maxStreams() + 1}) {
    // The number under test comes from the job text; the options from quiet() leave their own
    // stream count at 0.
    auto p = job(R"("rec": { "@type": "TransitionRecorder" })", R"("rec")", 1,
                 ", \"streams\": " + std::to_string(streams));
    try {
      edm::JobRunner r(p, quiet());
      ADD_FAILURE() << streams << " streams accepted";
    } catch (const edm::Exception& e) {
      EXPECT_NE(e.message().find("'streams' must be from 1 to"), std::string::npos) << e.message();
    }
  }
}

// Calls the command-line entry point with real files and checks exit code and output. A failing or
// malformed job gives a nonzero code, bad arguments give 2, and success gives 0.
TEST(Ptomaine, ExitCodeAndMessageOnFailure) {
  // The process number keeps test processes running at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("ptomaine-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  auto failing = write("fail.json", R"({ "maxEvents": 10, "modules": { "bad": { "@type": "ThrowingProducer",
                                        "throwAt": 2 } }, "path": ["bad"] })");
  auto good = write("good.json", R"({ "maxEvents": 3, "modules": { "rec": { "@type": "TransitionRecorder" } },
                                     "path": ["rec"] })");
  // The stray brace is on the second line, so the error must point to malformed.json:2.
  auto malformed = write("malformed.json", "{ \"maxEvents\": 3,\n \"path\": [ }");
  // Calls ptomaine as a shell would, with a program name in front, and returns the exit code with
  // both output streams.
  auto run = [](std::vector<std::string> args, std::string& err, std::string& out) {
    std::vector<char*> argv;
    args.insert(args.begin(), "ptomaine");
    args.push_back("--no-plugins");
    args.push_back("--quiet");
    // The pointers are taken only after all arguments are in place, since adding one could move
    // the strings and leave earlier pointers dangling.
    for (auto& a : args)
      argv.push_back(a.data());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int rc = edm::ptomaine(static_cast<int>(argv.size()), argv.data(), nullptr);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return rc;
  };
  std::string err, out;
  EXPECT_NE(run({failing}, err, out), 0);
  EXPECT_NE(err.find("'bad'"), std::string::npos) << err;
  EXPECT_NE(err.find("ThrowingProducer"), std::string::npos) << err;
  EXPECT_NE(err.find("BadThing"), std::string::npos) << err;

  // The option overrides the file: it asks for 3 events, the command line for 4. The summary must
  // appear even with --quiet.
  EXPECT_EQ(run({good, "--events", "4", "--streams", "2"}, err, out), 0) << err;
  EXPECT_NE(out.find("4 events"), std::string::npos) << out;
  EXPECT_NE(out.find("TransitionRecorder"), std::string::npos) << out;

  EXPECT_NE(run({malformed}, err, out), 0);
  EXPECT_NE(err.find("malformed.json:2:"), std::string::npos) << err;

  EXPECT_EQ(run({good, "--events", "x"}, err, out), 2);
  // Counts are parsed strictly: what does not fit is refused, nothing falls back silently.
  const std::string tooMany = std::to_string(edm::JobRunner::maxStreams() + 1);
  // These are values a lenient parser would accept or alter: 4294967297 becomes 1 in 32 bits, " 2"
  // and "+3" pass many library parsers, "2x" would stop at the letter, and twenty nines exceed 64
  // bits.
  for (const auto& [option, value] :
       std::vector<std::pair<std::string, std::string>>{{"--streams", "4294967297"},
                                                        {"--streams", "0"},
                                                        {"--streams", "2147483648"},
                                                        {"--streams", tooMany},
                                                        {"--streams", "-1"},
                                                        {"--streams", " 2"},
                                                        {"--streams", "2x"},
                                                        {"--events", ""},
                                                        {"--events", "-3"},
                                                        {"--events", "+3"},
                                                        {"--events", "99999999999999999999"}}) {
    EXPECT_EQ(run({good, option, value}, err, out), 2) << option << " '" << value << "'";
    // The message must name the option at fault, not just reject the command line.
    EXPECT_NE(err.find(option + " needs a whole number"), std::string::npos) << err;
  }
  // Zero events is a valid request, unlike zero streams: the job starts, ends and reports nothing
  // processed.
  EXPECT_EQ(run({good, "--events", "0"}, err, out), 0) << err;
  EXPECT_NE(out.find("0 events"), std::string::npos) << out;
  // The limit itself is allowed; together with tooMany above, this pins the bound from both sides.
  EXPECT_EQ(run({good, "--streams", std::to_string(edm::JobRunner::maxStreams()), "--events", "1"}, err, out), 0)
      << err;
  EXPECT_EQ(run({""}, err, out), 2);
  std::filesystem::remove_all(dir);
}
