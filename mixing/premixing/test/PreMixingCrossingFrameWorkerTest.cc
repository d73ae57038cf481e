// The crossing-frame worker: signal objects of the signal frame with the pile-up part of the
// pre-mixed frame, the rebuilt frame's crossings, and its errors.

#include <gtest/gtest.h>

#include "mixing/premixing/PreMixingCrossingFrameWorker.h"
#include "mixing/premixing/PreMixingWorkerFactory.h"
#include "mixing/premixing/test/PreMixingTestTools.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  using premixtest::PileupEvent;

  // Puts "nSignal" tracker hits and the signal crossing frame over them ("withPileup": one more
  // hit as pile-up).
  class SignalFrameMaker : public edm::stream::EDProducer<> {
  public:
    // The frame's instance name "g4SimHitsTracker" has to match the "labelSig" that frameJob
    // writes, or the worker would not find the signal frame.
    explicit SignalFrameMaker(const edm::ParameterSet& ps)
        : n_(ps.getParameter<int>("nSignal")),
          withPileup_(ps.getUntrackedParameter<bool>("withPileup", false)),
          hitsToken_(produces<std::vector<PSimHit>>()),
          frameToken_(produces<CrossingFrame<PSimHit>>("g4SimHitsTracker")) {}
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto hits = std::make_unique<std::vector<PSimHit>>();
      // The loop index becomes the fourth argument, so the hits of one event differ from each
      // other. With "nSignal" 0 the vector stays empty but is still put.
      for (int i = 0; i < n_; ++i)
        hits->emplace_back(Local3DPoint(0, 0, 0), Local3DPoint(0, 0, 1), 1.f, float(i), 1e-4f, 11, 3u, 1u, 0.f, 0.f);
      // The hits are put first because addSignals below takes a pointer: it has to point at the
      // vector owned by the event, not at the local one that the move has given away.
      const auto stored = e.put(hitsToken_, std::move(hits));
      // The signal frame spans crossing 0 alone, so a wider range in the worker's output can only
      // come from the pile-up frame.
      auto frame = std::make_unique<CrossingFrame<PSimHit>>(0, 0, 25, "TrackerHits", 1);
      frame->addSignals(stored.product(), e.id());
      // One default-constructed hit is enough to make the signal frame carry pile-up content,
      // which the worker must refuse.
      if (withPileup_)
        frame->addPileups(std::make_shared<std::vector<PSimHit>>(1));
      e.put(frameToken_, std::move(frame));
    }

  private:
    int n_;
    bool withPileup_;
    edm::EDPutTokenT<std::vector<PSimHit>> hitsToken_;
    edm::EDPutTokenT<CrossingFrame<PSimHit>> frameToken_;
  };
  EDM_REGISTER_MODULE(SignalFrameMaker);

  // The crossing-frame worker with its addSignals left out.
  class WithoutSignals : public edm::PreMixingCrossingFrameWorker<PSimHit> {
  public:
    using edm::PreMixingCrossingFrameWorker<PSimHit>::PreMixingCrossingFrameWorker;
    // Leaves the worker without a signal frame, so that its put runs into the error the last test
    // looks for. The inherited constructors let the factory make it like the real worker.
    void addSignals(const edm::Event&, const edm::EventSetup&) override {}
  };
  EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, WithoutSignals, "WithoutSignals");

  // Builds a job in which SignalFrameMaker runs as "mix" ahead of "mixData". "labelSig" and
  // "pileInputTag" hold the same text but name products of different events: the signal frame in
  // the current event and the stored frame in the pile-up event.
  premixtest::JobText frameJob(int nSignal, const std::string& type = "PreMixingCrossingFramePSimHitWorker",
                               bool signalWithPileup = false) {
    premixtest::JobText job;
    job.modulesBefore = R"("mix": { "@type": "SignalFrameMaker", "nSignal": )" + std::to_string(nSignal) +
                        R"(, "withPileup": )" + (signalWithPileup ? "true" : "false") + " },";
    // The maker has to precede "mixData" on the path, since the worker reads its frame.
    job.pathBefore = R"("mix",)";
    job.workers = R"(, "tracker": { "workerType": ")" + type + R"(", "labelSig": "mix:g4SimHitsTracker",
                      "pileInputTag": "mix:g4SimHitsTracker", "collectionDM": "g4SimHitsTracker" })";
    return job;
  }

  TEST(PreMixingCrossingFrameWorker, SignalObjectsWithThePileupPartAndItsCrossings) {
    PileupEvent e;
    e.frameHits = 3;  // one in crossing -1, two in crossing 1
    premixtest::publish("premixed", {e});
    // Set at the end of the observer. Without it the test would also pass if the observer were
    // never called.
    bool checked = false;
    edm::test::JobHarness(frameJob(2).text())
        .observe([&](const edm::test::EventView& view) {
          const auto& stored = view.get<PCrossingFrame<PSimHit>>("mixData:g4SimHitsTracker");
          EXPECT_EQ(stored.getSignals().size(), 2u);
          EXPECT_EQ(stored.getPileups().size(), 3u);
          // The range is that of the pile-up frame; the signal frame covers crossing 0 only.
          EXPECT_EQ(stored.getBunchRange(), std::make_pair(-1, 1));
          EXPECT_EQ(stored.getEventID(), edm::EventID(1, 1, 1));
          // One entry per crossing, each the number of pile-up objects before it: 0 before
          // crossing -1, 1 before crossing 0, and still 1 before crossing 1 because crossing 0 is
          // empty.
          EXPECT_EQ(stored.getPileupOffsetsBcr(), (std::vector<unsigned>{0, 1, 1}));
          const auto& frame = view.get<CrossingFrame<PSimHit>>("mixData:g4SimHitsTracker");
          EXPECT_EQ(frame.getNrSignals(), 2u);
          EXPECT_EQ(frame.getEventID(), edm::EventID(1, 1, 1));
          ASSERT_EQ(frame.getNrPileups(), 3u);
          // Compares addresses, not values: the rebuilt frame must point into the stored product
          // instead of holding its own copies.
          EXPECT_EQ(frame.getPileups()[0], &stored.getPileups()[0]);
          // Each pile-up object keeps its own crossing (both offset tables copied).
          EXPECT_EQ(frame.getBunchCrossing(0), -1);
          // Index 1 is past the single hit of crossing -1 and crossing 0 has none, so it falls to
          // crossing 1.
          EXPECT_EQ(frame.getBunchCrossing(1), 1);
          EXPECT_EQ(frame.getSourceType(0), 0);
          checked = true;
        })
        .run();
    EXPECT_TRUE(checked);
  }

  // With no signal hits and no pile-up hits the product is still put, and it keeps the crossing
  // range of the pile-up frame.
  TEST(PreMixingCrossingFrameWorker, EmptyFramesGiveEmptyProducts) {
    premixtest::publish("premixed", {PileupEvent{}});
    const auto result =
        edm::test::JobHarness(frameJob(0).text()).record<PCrossingFrame<PSimHit>>("mixData:g4SimHitsTracker").run();
    const auto& stored = result.products.get<PCrossingFrame<PSimHit>>(1, "mixData:g4SimHitsTracker");
    EXPECT_TRUE(stored.getSignals().empty());
    EXPECT_TRUE(stored.getPileups().empty());
    EXPECT_EQ(stored.getBunchRange(), std::make_pair(-1, 1));
  }

  TEST(PreMixingCrossingFrameWorker, ASecondPileupFrameWarnsAndBadFramesAreLogicErrors) {
    PileupEvent e;
    e.frameHits = 1;
    premixtest::publish("premixed", {e, e});
    auto twice = frameJob(1);
    // Asks for two pile-up events in the one crossing, so the worker is handed a second frame
    // within the same event.
    twice.input = R"("type": "fixed", "averageNumber": 2, "sequential": true)";
    const auto result = edm::test::JobHarness(twice.text()).run();
    std::size_t warnings = 0;
    for (const auto& m : result.messages)
      warnings += m.category == "PreMixingCrossingFrameWorker" &&
                  m.text.find("replaces the first") != std::string::npos;
    // Two frames give one warning: the first is taken silently and the second is reported.
    EXPECT_EQ(warnings, 1u);

    EXPECT_THROW_CATEGORY(edm::test::JobHarness(frameJob(1, "PreMixingCrossingFramePSimHitWorker", true).text()).run(),
                          "LogicError", "Got CrossingFrame from signal with pileup content?");
    // Reuses the one-hit event, now with a signal object in its pile-up frame, and publishes it
    // again because publish builds its library from the events as they are at the call.
    e.frameWithSignal = true;
    premixtest::publish("premixed", {e});
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(frameJob(1).text()).run(), "LogicError",
                          "Got PCrossingFrame from pileup with signal content?");
    premixtest::publish("premixed", {PileupEvent{}});
    auto none = frameJob(1, "WithoutSignals");
    // Without pile-up no frame arrives from that side either, so put is reached with nothing set
    // for the event.
    none.input = R"("type": "none")";
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(none.text()).run(), "LogicError",
                          "put without the event's signal frame");
  }

}  // namespace
