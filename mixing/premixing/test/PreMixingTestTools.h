/*
 * Turns plain test values into the input and configuration of a pre-mixing job. A test fills
 * PileupEvent values, publish stores them as a named library, and JobText::text writes a job that
 * reads the library of that name, so publish comes before the run. Recording plug-ins report
 * through record, and the test collects their lines with takeCalls after the run.
 */
#ifndef MIXING_PREMIXING_TEST_PREMIXINGTESTTOOLS_H
#define MIXING_PREMIXING_TEST_PREMIXINGTESTTOOLS_H

// Pre-mixed pile-up libraries built in memory and the text of a pre-mixing job over them.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "trigger/dataformats/GenParticle.h"

namespace premixtest {

  // Calls seen by the recording plug-ins, in order, one line each.
  inline std::mutex gMutex;
  // Inline, so the plug-ins and the tests of one program share a single list. Access it under
  // gMutex, since plug-ins may record from several threads.
  inline std::vector<std::string> gCalls;
  inline void record(std::string line) {
    std::lock_guard lock(gMutex);
    gCalls.push_back(std::move(line));
  }
  // Takes the lines and leaves an empty list in one locked step. Calling it before a run discards
  // what earlier tests recorded.
  inline std::vector<std::string> takeCalls() {
    std::lock_guard lock(gMutex);
    return std::exchange(gCalls, {});
  }

  // One pre-mixed pile-up event: its summaries (crossing, true pile-up), bunch spacing, protons
  // "b", playback record, and a pile-up frame with `frameHits` hits over crossings -1..1.
  struct PileupEvent {
    std::vector<std::pair<int, float>> summaries = {{0, 20.f}};
    // Without a value the product is left out of the event altogether, which is not the same as a
    // spacing of 0.
    std::optional<int> bunchSpacing = 25;
    bool protonsB = false;
    bool playback = false;
    int frameHits = 0;
    // Adds a signal object to the pile-up frame, which the crossing-frame worker treats as an
    // error.
    bool frameWithSignal = false;
  };

  // Fills a frame for the crossings -1 to 1 and returns its storable form. The hits carry event *
  // 100 + i as their fourth argument, so hit 1 of event 2 has 201 and can be traced to its event.
  inline PCrossingFrame<PSimHit> pileupFrame(const PileupEvent& e, unsigned event) {
    CrossingFrame<PSimHit> cf(-1, 1, 25, "TrackerHits", 1);
    auto hits = std::make_shared<std::vector<PSimHit>>();
    for (int i = 0; i < e.frameHits; ++i)
      hits->emplace_back(Local3DPoint(0, 0, 0), Local3DPoint(0, 0, 1), 1.f, float(event * 100 + i), 1e-4f, 13, 7u, 1u,
                         0.f, 0.f);
    // Declared outside the condition because addSignals takes its address; it is still alive when
    // the returned frame is built from cf.
    std::vector<PSimHit> signal(e.frameWithSignal ? 1 : 0);
    if (e.frameWithSignal)
      cf.addSignals(&signal, edm::EventID(1, 1, event));
    // One hit in crossing -1, the rest in crossing 1.
    cf.setBcrOffset();
    // The offsets are opened crossing by crossing, before that crossing's hits are added, because
    // each call notes how many pile-up objects exist so far. With three hits the crossing offsets
    // become 0, 1, 1; another order would assign hits to the wrong crossing.
    cf.setSourceOffset(0);
    // The range up to begin() + 1 needs at least one hit, hence the check.
    if (e.frameHits > 0)
      cf.addPileups(std::make_shared<std::vector<PSimHit>>(hits->begin(), hits->begin() + 1));
    // Crossing 0 is opened and gets no hits; the next pair of calls opens crossing 1.
    cf.setBcrOffset();
    cf.setSourceOffset(0);
    cf.setBcrOffset();
    cf.setSourceOffset(0);
    if (e.frameHits > 1)
      cf.addPileups(std::make_shared<std::vector<PSimHit>>(hits->begin() + 1, hits->end()));
    return PCrossingFrame<PSimHit>(cf);
  }

  // Events numbered 1, 2, ... in run 1, published under `name`.
  inline void publish(const std::string& name, const std::vector<PileupEvent>& events) {
    auto source = std::make_shared<edm::InMemoryVectorSource>("PREMIX1");
    // Each declare returns the number by which put below addresses that product. Labels and
    // instance names must match the tags written by JobText and the tests.
    const unsigned summaries = source->declare<std::vector<PileupSummaryInfo>>("mix");
    const unsigned spacing = source->declare<int>("mix", "bunchSpacing");
    const unsigned playback = source->declare<CrossingFramePlaybackInfoNew>("mix");
    const unsigned protons = source->declare<std::vector<reco::GenParticle>>("b");
    const unsigned frame = source->declare<PCrossingFrame<PSimHit>>("mix", "g4SimHitsTracker");
    for (std::size_t k = 0; k < events.size(); ++k) {
      const auto& e = events[k];
      // Event numbers start at 1 while k starts at 0, so the recorded line "pileup 4" means the
      // fourth element of the list.
      const unsigned number = unsigned(k + 1);
      const std::size_t i = source->addEvent(edm::EventID(1, 1, number));
      std::vector<PileupSummaryInfo> list;
      // The integer argument is the truncated value and the float keeps the fraction: 12.7f is
      // passed as 12 and 12.7. The 25 here does not follow the event's own bunchSpacing.
      for (const auto& [bx, trueNumber] : e.summaries)
        list.emplace_back(bx, int(trueNumber), trueNumber, std::vector<edm::EventID>{}, 25);
      source->put(i, summaries, std::move(list));
      if (e.bunchSpacing)
        source->put(i, spacing, *e.bunchSpacing);
      if (e.playback)
        source->put(i, playback, CrossingFramePlaybackInfoNew(-1, 1, number));
      if (e.protonsB)
        source->put(
            i, protons,
            std::vector<reco::GenParticle>{reco::GenParticle(1, reco::GenParticle::LorentzVector(0, 0, 6500, 6500),
                                                             reco::GenParticle::Point(0, 0, 0), 2212, 1)});
      // The frame is put even with no hits, so a crossing-frame worker finds an empty frame and
      // not a missing product.
      source->put(i, frame, pileupFrame(e, number));
    }
    // The source is handed over once its events are complete. Publishing under a name used before
    // supplies the events for the jobs that follow.
    edm::InMemoryVectorSource::publish(name, std::move(source));
  }

  // Parts of the job that a test may replace. They are pasted in as text, so each fragment must
  // bring the commas shown in its example; a missing or extra one makes the configuration invalid.
  struct JobText {
    int events = 1;
    int minBunch = 0, maxBunch = 0;
    // Exactly one pile-up event per crossing, read in library order, which lets tests predict
    // which event comes next.
    std::string input = R"("type": "fixed", "averageNumber": 1, "sequential": true)";
    std::string library = "premixed";
    std::string workers;          // more workers: `, "name": { ... }`
    std::string protonTags = "";  // the pile-up copy's proton tags, e.g. `"a", "b"`
    std::string adjust = "";      // the entries of "adjustPileupDistribution"
    std::string source = R"("@type": "EmptySource")";
    std::string modulesBefore;  // `"label": { ... },`
    std::string pathBefore;     // `"label",`
    std::string modulesAfter;   // `, "label": { ... }`
    std::string pathAfter;      // `, "label"`

    // Joins the fragments into one configuration. The seed is fixed, so two jobs with the same
    // settings draw the same numbers, and "mixData" stands between pathBefore and pathAfter so
    // that makers run ahead of it and checks behind it.
    std::string text() const {
      return R"({ "process": "PREMIX2", "maxEvents": )" + std::to_string(events) + R"(,
        "source": { )" +
             source + R"( },
        "services": { "RandomNumberGeneratorService": { "seed": 777 } },
        "modules": { )" +
             modulesBefore + R"(
          "mixData": { "@type": "PreMixingModule", "minBunch": )" +
             std::to_string(minBunch) + R"(, "maxBunch": )" + std::to_string(maxBunch) + R"(,
            "input": { )" +
             input + R"(, "source": { "type": "InMemoryVectorSource", "name": ")" + library +
             R"(" } },
            "adjustPileupDistribution": [ )" +
             adjust + R"( ],
            "workers": { "pileup": { "PileupInfoInputTag": "mix", "BunchSpacingInputTag": "mix:bunchSpacing",
                                     "CFPlaybackInputTag": "mix", "GenPUProtonsInputTags": [ )" +
             protonTags + R"( ] } )" + workers + R"( } } )" + modulesAfter + R"( },
        "path": [ )" +
             pathBefore + R"( "mixData" )" + pathAfter + R"( ] })";
    }
  };

}  // namespace premixtest

#endif
