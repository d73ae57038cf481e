/*
 * Runs whole jobs through job(), which returns the console text and the log, compares both with
 * exact text and reads the ROOT file back to check names, axes and contents. The cases are an
 * event without mixed products, a mixed event and a job without events. Jobs write test.log in the
 * working directory, so two of them must not run there at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mixing/testanalyzers/test/Golden.h"
#include "mixing/testing/MixedEventSource.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/testing/JobHarness.h"

EDM_REGISTER_MODULE_AS(mixtest::MixedEventSource, "MixedEventSource");

namespace {

  struct Output {
    std::string console, log;
  };

  // Runs `events` events of the analyzer (with the MixedEventSource settings `mix`, none when empty).
  Output job(const std::string& mix, const std::string& file, int events = 1) {
    // An empty mix drops the module here and its path entry below; the two must go together, or
    // the path would name an undefined module.
    const std::string modules = mix.empty() ? "" : R"("mix": { "@type": "MixedEventSource", )" + mix + R"( }, )";
    const std::string text = R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(, "modules": { )" +
                             modules + R"("testMixedSource": { "@type": "TestMixedSource",
        "fileName": ")" + file +
                             R"(", "minBunch": -5, "maxBunch": 3 } },
      "path": [ )" + (mix.empty() ? "" : R"("mix", )") +
                             R"("testMixedSource" ] })";
    // Otherwise a log left by an earlier job could be read as the output of a job that made none.
    std::filesystem::remove("test.log");
    testing::internal::CaptureStdout();
    // The harness is a temporary destroyed at the end of this statement, so the analyzer's
    // destructor message is printed before the capture ends.
    edm::test::JobHarness(text).run();
    Output out{testing::internal::GetCapturedStdout(), ""};
    std::ifstream log("test.log");
    std::stringstream s;
    s << log.rdbuf();
    out.log = s.str();
    return out;
  }

  // Ten tracks (two signal, eight pile-up) and hits of every kind over crossings -2..2.
  const char* kMixed = R"("window": [-2, 2], "signals": 2, "pileups": [2, 1, 2, 2, 1],
      "frames": ["g4SimHits", "g4SimHitsTrackerHitsTECHighTof", "g4SimHitsEcalHitsEB", "g4SimHitsMuonCSCHits",
                 "generatorSmeared"])";

  // Spelled out apart from the analyzer's own table, so a changed name or order there fails the
  // key comparison.
  const char* kWriteOrder[] = {"histoTrackPileups",
                               "histoTrackSignal",
                               "histoVertex",
                               "histoPCaloHit",
                               "histoPSimHitTrackerHitsTECHighTofPileups",
                               "histoPSimHitTrackerHitsTECHighTofSignal",
                               "SignalTrackerHit_Tof_bcr",
                               "TrackerHit_Tof_bcr",
                               "histoPSimHitMuonCSCHitsSignal",
                               "histoPSimHitMuonCSCHitsPileups",
                               "histoHepMCProduct"};

}  // namespace

TEST(TestMixedSource, EventWithoutMixedProducts) {
  const auto out = job("", "mixed-source-empty.root");
  mixtest::expectGolden(out.log, "TestMixedSource_empty_log.txt");
  // Only the generator walk reports a missing product on the console; the other walks report
  // theirs in the log.
  EXPECT_EQ(out.console,
            " Could not read HepMCProducts!!!!\n fileName = mixed-source-empty.root\n Destructor TestMixed\n");
}

TEST(TestMixedSource, MixedEventTextAndHistograms) {
  const auto out = job(kMixed, "mixed-source.root");
  mixtest::expectGolden(out.log, "TestMixedSource_mixed_log.txt");
  mixtest::expectGolden(out.console, "TestMixedSource_mixed_console.txt");

  const auto got = rootio::test::readBack("mixed-source.root");
  std::vector<std::string> names;
  for (const auto& k : got["keys"])
    if (k["className"] == "TH1I")
      names.push_back(k["path"]);
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kWriteOrder), std::end(kWriteOrder)));
  const auto& tracks = got["histograms"]["histoTrackPileups;1"];
  EXPECT_EQ(tracks["title"], "Bunchcrossings");
  EXPECT_EQ(tracks["x"]["nbins"], 9);
  EXPECT_EQ(tracks["x"]["min"], -5.);
  EXPECT_EQ(tracks["x"]["max"], 4.);
  // Bin k holds crossing -5 + k - 1: the pile-up tracks of crossings -2..2.
  EXPECT_EQ(tracks["array"], nlohmann::json({0, 0, 0, 0, 2, 1, 2, 2, 1, 0, 0}));
  // Cell 6 is crossing -5 + 6 - 1 = 0, where both signal tracks fall.
  EXPECT_EQ(got["histograms"]["histoTrackSignal;1"]["array"][6], 2);
  const auto& tof = got["histograms"]["TrackerHit_Tof_bcr;1"];
  EXPECT_EQ(tof["title"], "TrackerHit_ToF");
  EXPECT_EQ(tof["x"]["nbins"], 100);
  // The limits follow from the bunch range: 25 x -5 = -125 and 25 x 3 + 50 = 125.
  EXPECT_EQ(tof["x"]["min"], -125.);
  EXPECT_EQ(tof["x"]["max"], 125.);
  EXPECT_EQ(tof["entries"], 8.);  // pile-up hits only
  // With the eight above this makes the ten hits of one label; filling the second hit label too
  // would raise both counts.
  EXPECT_EQ(got["histograms"]["SignalTrackerHit_Tof_bcr;1"]["entries"], 2.);
}

TEST(TestMixedSource, JobWithoutEventsWritesEmptyHistogramsUnderALongName) {
  const std::string file = "a-file-name-of-more-than-forty-characters-for-the-mixed-source.root";
  job("", file, 0);
  const auto got = rootio::test::readBack(file);
  // The constructor makes the histograms and endJob writes them, so all eleven are there although
  // analyze did not run.
  ASSERT_EQ(got["histograms"].size(), 11u);
  for (const auto& [name, h] : got["histograms"].items())
    EXPECT_EQ(h["entries"], 0.) << name;
}
