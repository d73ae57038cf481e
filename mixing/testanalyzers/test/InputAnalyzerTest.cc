/*
 * Runs a one-event job for each row of a table and compares its whole standard output with the
 * expected lines, so an extra or missing line fails as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "mixing/testing/MixedEventSource.h"
#include "platform/testing/JobHarness.h"

// The fixture's registration is in TestMixTest.cc (same test program).

TEST(InputAnalyzer, ReportsWhatItCanRead) {
  struct Case {
    // frame and tracks say which of the two products the source is told to make. Each row makes
    // exactly one, so an analyzer that looked at the wrong product for its dataStep2 setting would
    // report the opposite result.
    bool step2, frame, tracks;
    const char* lines;
  } cases[] = {
      {true, true, false, " dataStep2_ = 1\n-> Could read PCrossingFrame<SimTracks> !!!!\n"},
      {true, false, true, " dataStep2_ = 1\n-> Could not read PCrossingFrame<SimTracks> !!!!\n"},
      {false, false, true, " dataStep2_ = 0\n-> Could read SimTracks !!!!\n"},
      // A missing track collection is reported and the event goes on.
      {false, true, false, " dataStep2_ = 0\n-> Could not read SimTracks !!!!\n"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({ "process": "TEST", "maxEvents": 1, "modules": {
        "mix": { "@type": "MixedEventSource", "window": [0, 0], "signals": 0, "pileups": [0],
                 "frames": ["g4SimHits"], "persistentTracks": )") +
                             (c.frame ? "true" : "false") + R"(, "trackList": )" + (c.tracks ? "true" : "false") +
                             R"( },
        "input": { "@type": "InputAnalyzer", "dataStep2": )" +
                             (c.step2 ? "true" : "false") + R"(, "collPCF": "mix:g4SimHits",
                   "collSimTrack": "mix:g4SimHits" } },
      "path": [ "mix", "input" ] })";
    testing::internal::CaptureStdout();
    const auto result = edm::test::JobHarness(text).run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
    // The event is counted even in the rows where the product is missing.
    EXPECT_EQ(result.summary.events, 1u);
  }
}
