// The pile-up information copy: bunch spacing default, missing proton products, and an event whose
// pile-up events were all refused.

#include <gtest/gtest.h>

#include "mixing/premixing/test/PreMixingTestTools.h"
#include "platform/testing/JobHarness.h"

namespace {

  using premixtest::PileupEvent;

  // One pile-up event covers both outcomes of each lookup: the spacing and the protons "a" are
  // missing, while the summaries, the playback record and the protons "b" are there.
  TEST(PreMixingPileupCopy, CopiesSummariesSpacingPlaybackAndTheProtonsFound) {
    PileupEvent e;
    // An empty optional makes publish leave the spacing out, which sends the copy to its default
    // of 10000.
    e.bunchSpacing.reset();
    e.protonsB = true;
    e.playback = true;
    premixtest::publish("premixed", {e});
    premixtest::JobText job;
    // The library declares protons under "b" only, so tag "a" cannot be found. It comes first in
    // the list to show that a missing tag does not shift the label of the next.
    job.protonTags = R"("a", "b")";
    const auto result = edm::test::JobHarness(job.text())
                            .record<int>("mixData:bunchSpacing")
                            .record<std::vector<PileupSummaryInfo>>("mixData")
                            .record<CrossingFramePlaybackInfoNew>("mixData")
                            .record<std::vector<reco::GenParticle>>("mixData:a")
                            .record<std::vector<reco::GenParticle>>("mixData:b")
                            .run();
    EXPECT_EQ(result.products.get<int>(1, "mixData:bunchSpacing"), 10000);
    EXPECT_EQ(result.products.get<std::vector<PileupSummaryInfo>>(1, "mixData").size(), 1u);
    EXPECT_EQ(result.products.get<CrossingFramePlaybackInfoNew>(1, "mixData").getMaxNbSources(), 1u);
    EXPECT_EQ(result.products.get<std::vector<reco::GenParticle>>(1, "mixData:b").at(0).pdgId(), 2212);
    // Uses find because get expects the product to exist: the label "a" is declared by the module
    // but never filled in this event.
    EXPECT_EQ(result.products.find<std::vector<reco::GenParticle>>(1, "mixData:a"), nullptr);
    std::vector<std::string> warnings;
    for (const auto& m : result.messages)
      if (m.category == "PreMixingPileupCopy")
        warnings.push_back(m.text);
    // Comparing the whole list also shows that the tag that was found gave no warning.
    EXPECT_EQ(warnings, std::vector<std::string>{"Missing product with label: a"});
  }

  TEST(PreMixingPileupCopy, AnEventWithoutAcceptedPileupGetsEmptySummariesNoProtonsAndNoPlayback) {
    PileupEvent e;
    // Differs from both the library default of 25 and the fallback of 10000, so a kept value can
    // be told from either in the second event.
    e.bunchSpacing = 50;
    e.protonsB = true;
    e.playback = true;
    premixtest::publish("premixed", {e});
    premixtest::JobText job;
    // With one event per run the two events fall in runs 1 and 2, which take different adjustment
    // entries.
    job.events = 2;
    job.protonTags = R"("b")";
    // Run 1 accepts everything, run 2 nothing; one stream, so event 2 follows event 1.
    job.source = R"("@type": "EmptySource", "numberEventsInRun": 1)";
    // Of the two entries for run 1 the later applies. The true pile-up 20 is its first bin, with
    // probability 1 in run 1 and 0 in run 2.
    job.adjust = R"({ "firstRun": 1, "firstBinPileup": 0, "pileupProbabilities": [] },
                    { "firstRun": 1, "firstBinPileup": 20, "pileupProbabilities": [1] },
                    { "firstRun": 2, "firstBinPileup": 20, "pileupProbabilities": [0] })";
    const auto result = edm::test::JobHarness(job.text())
                            .streams(1)
                            .record<int>("mixData:bunchSpacing")
                            .record<std::vector<PileupSummaryInfo>>("mixData")
                            .record<CrossingFramePlaybackInfoNew>("mixData")
                            .record<std::vector<reco::GenParticle>>("mixData:b")
                            .run();
    const auto& p = result.products;
    EXPECT_EQ(p.get<std::vector<PileupSummaryInfo>>(1, "mixData").size(), 1u);
    // Event 1 must have the playback record and the protons, otherwise their absence in event 2
    // would prove nothing about the reset.
    EXPECT_NE(p.find<CrossingFramePlaybackInfoNew>(1, "mixData"), nullptr);
    EXPECT_NE(p.find<std::vector<reco::GenParticle>>(1, "mixData:b"), nullptr);
    // The summaries are read with get: the product has to be present in event 2 and hold no
    // entries.
    EXPECT_TRUE(p.get<std::vector<PileupSummaryInfo>>(2, "mixData").empty());
    // The spacing survives putPileupInfo, so event 2 repeats the 50 taken in event 1.
    EXPECT_EQ(p.get<int>(2, "mixData:bunchSpacing"), 50);
    EXPECT_EQ(p.find<std::vector<reco::GenParticle>>(2, "mixData:b"), nullptr);
    EXPECT_EQ(p.find<CrossingFramePlaybackInfoNew>(2, "mixData"), nullptr);
  }

}  // namespace
