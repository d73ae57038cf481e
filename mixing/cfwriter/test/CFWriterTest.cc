#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixing/cfwriter/CFWriter.h"
#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // Stands in for the mixing module: crossing frames of calorimeter hits under the "instances",
  // each with one signal hit (id = position in the list) and two pile-up hits, and a track frame.
  class FrameMaker : public edm::stream::EDProducer<> {
  public:
    explicit FrameMaker(const edm::ParameterSet& ps)
        : instances_(ps.getParameter<std::vector<std::string>>("instances")),
          trackToken_(produces<CrossingFrame<SimTrack>>("g4SimHits")) {
      // Tokens keep the order of "instances", so in produce() tokens_[i], signals_[i] and
      // instances_[i] belong together.
      for (const auto& i : instances_)
        tokens_.push_back(produces<CrossingFrame<PCaloHit>>(i));
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      signals_.clear();
      // All signal lists are built before any address is taken: growing signals_ while a frame
      // already pointed into it could move the lists and leave that pointer dangling. Clearing at
      // the start of the next event keeps them alive while cfWriter reads the frames.
      for (std::size_t i = 0; i < instances_.size(); ++i)
        signals_.push_back(std::vector<PCaloHit>{PCaloHit(unsigned(i), 1.f, 0.f)});
      for (std::size_t i = 0; i < instances_.size(); ++i) {
        auto cf = std::make_unique<CrossingFrame<PCaloHit>>(-1, 1, 25, instances_[i], 1);
        cf->addSignals(&signals_[i], e.id());
        cf->setBcrOffset();
        cf->setSourceOffset(0);
        // Two equal hits; for the second instance both have id 51, which keeps them apart from the
        // signal ids 0 and 1.
        cf->addPileups(std::make_shared<const std::vector<PCaloHit>>(2, PCaloHit(50u + unsigned(i), 2.f, -25.f)));
        e.put(tokens_[i], std::move(cf));
      }
      e.put(trackToken_, std::make_unique<CrossingFrame<SimTrack>>(-1, 1, 25, "g4SimHits", 1));
    }

  private:
    std::vector<std::string> instances_;
    std::vector<edm::EDPutTokenT<CrossingFrame<PCaloHit>>> tokens_;
    edm::EDPutTokenT<CrossingFrame<SimTrack>> trackToken_;
    std::vector<std::vector<PCaloHit>> signals_;  // the signal hits live as long as the event's frames
  };
  EDM_REGISTER_MODULE(FrameMaker);

  // Both arguments are pasted in as JSON text: "made" is a whole array, "mixObjects" the members
  // of an object without its braces. "mix" comes first in the path because the writer reads what
  // it has put.
  std::string job(const std::string& made, const std::string& mixObjects) {
    return R"({ "process": "TEST", "maxEvents": 2,
      "modules": { "mix": { "@type": "FrameMaker", "instances": )" +
           made + R"( },
                   "cfWriter": { "@type": "CFWriter", "mixObjects": { )" +
           mixObjects + R"( } } },
      "path": [ "mix", "cfWriter" ] })";
  }

  // "noType" names no kind, so the job must also get through such an entry.
  const char* kThreeCalo = R"("mixCH": { "type": "PCaloHit",
      "input": ["g4SimHits:VexelHitsEE", "g4SimHits:VexelHitsHEfront", "g4SimHits:VexelHitsHEback"],
      "subdets": ["VexelHitsEE", "VexelHitsHEfront", "VexelHitsHEback"] },
    "noType": { "input": ["x"] })";

  TEST(CFWriter, WritesThePersistentFramesOfThreeSubdetectorsAndSkipsAMissingOne) {
    auto harness = edm::test::JobHarness(job(R"(["g4SimHitsVexelHitsEE", "g4SimHitsVexelHitsHEback"])", kThreeCalo))
                       .captureFrom(edm::Severity::Info);
    // The front label is recorded too; otherwise a null from find() would not show that the writer
    // skipped it.
    for (const char* label : {"VexelHitsEE", "VexelHitsHEfront", "VexelHitsHEback"})
      harness.record<PCrossingFrame<PCaloHit>>(std::string("cfWriter:g4SimHits") + label);
    const auto result = harness.run();
    for (auto event : result.products.events()) {
      const auto& ee = result.products.get<PCrossingFrame<PCaloHit>>(event, "cfWriter:g4SimHitsVexelHitsEE");
      const auto& back = result.products.get<PCrossingFrame<PCaloHit>>(event, "cfWriter:g4SimHitsVexelHitsHEback");
      EXPECT_EQ(result.products.find<PCrossingFrame<PCaloHit>>(event, "cfWriter:g4SimHitsVexelHitsHEfront"), nullptr);
      // Ids follow the position in the made list, not in "subdets": HEback is third in the
      // configuration but second among the frames, hence signal id 1 and pile-up id 50 + 1.
      EXPECT_EQ(ee.getSignals().at(0).id(), 0u);
      EXPECT_EQ(back.getSignals().at(0).id(), 1u);
      EXPECT_EQ(back.getPileups().size(), 2u);
      EXPECT_EQ(back.getPileups()[1].id(), 51u);
      EXPECT_EQ(back.getSubDet(), "g4SimHitsVexelHitsHEback");
      EXPECT_EQ(back.getEventID().event(), event);
    }
    int missing = 0;
    for (const auto& m : result.messages)
      missing += m.text ==
                 " Please, check if the object <PCaloHit> g4SimHitsVexelHitsHEfront has been mixed by the "
                 "MixingModule!";
    // The missing frame is reported once in each of the two events.
    EXPECT_EQ(missing, 2);
  }

  TEST(CFWriter, PutsTheTrackFrameUnderItsDeclaredLabel) {
    auto harness = edm::test::JobHarness(job("[]", R"("mixTracks": { "type": "SimTrack", "input": ["famosSimHits"] },
                                                      "other": { "type": "Muons", "input": [] })"))
                       .captureFrom(edm::Severity::Warning);
    harness.record<PCrossingFrame<SimTrack>>("cfWriter:famosSimHits");
    const auto result = harness.run();
    // One track product in each of two events makes 2.
    EXPECT_EQ(result.products.size(), 2u);
    std::vector<std::string> warnings;
    for (const auto& m : result.messages)
      if (m.severity == edm::Severity::Warning)
        warnings.push_back(m.category + ": " + m.text);
    // The unknown type is reported once for the job, not once per event, and does not stop the
    // track frame from being written.
    EXPECT_EQ(warnings, std::vector<std::string>{"MixingModule: You did not mix a type of object(Muons)."});
  }

  TEST(CFWriter, RefusesAHitInputListShorterThanItsSubdetectors) {
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job("[]", R"("mixCH": { "type": "PCaloHit",
        "input": ["g4SimHits:A", "g4SimHits:B"], "subdets": ["A", "B", "C"] })"))
                              .build(),
                          "Configuration", "\"input\" has 2 tags for 3 \"subdets\" entries");
    // One tag serves every sub-detector; an empty list declares under the empty label.
    const auto labels = [](const std::string& objects) {
      // Built but not run: the registry already holds the declared products, and the module label
      // filter leaves out those of FrameMaker.
      auto runner = edm::test::JobHarness(job("[]", objects)).build();
      std::vector<std::string> out;
      for (const auto& p : runner->productRegistry().products())
        if (p.moduleLabel == "cfWriter")
          out.push_back(p.instance);
      return out;
    };
    // The third tag has no sub-detector to go with and declares nothing.
    EXPECT_EQ(labels(R"("mixCH": { "type": "PCaloHit", "input": ["g4SimHits:A", "g4SimHits:B", "g4SimHits:C"],
                                   "subdets": ["A", "B"] })"),
              (std::vector<std::string>{"g4SimHitsA", "g4SimHitsB"}));
    EXPECT_EQ(labels(R"("mixCH": { "type": "PCaloHit", "input": ["g4SimHits:A"], "subdets": [] },
                        "mixVtx": { "type": "SimVertex", "input": [] })"),
              (std::vector<std::string>{""}));
  }

}  // namespace
