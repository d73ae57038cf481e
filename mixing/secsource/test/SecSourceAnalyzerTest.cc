/*
 * Runs SecSourceAnalyzer jobs on pile-up libraries held in memory and compares their standard
 * output with the text that report builds. publish fills a library, makes it known under a name
 * and returns that name, so the call can stand directly as the first argument of run. run puts the
 * name into the job's source settings and captures what the job prints. Each library has its own
 * name, so no test reads the events of another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // A pile-up library of `events` events; each holds simulated tracks under "g4SimHits" (first
  // step) or a persistent track frame under "<writer>:g4SimHits" (second step).
  std::string publish(const std::string& name, int events, bool step2, const std::string& writer = "CFwriter") {
    // The product is declared once for the whole library, and the returned number is then used to
    // put it into each event. With `events` 0 the library knows the product but has no event to
    // read.
    auto source = std::make_shared<edm::InMemoryVectorSource>();
    const unsigned product = step2 ? source->declare<PCrossingFrame<SimTrack>>(writer, "g4SimHits")
                                   : source->declare<std::vector<SimTrack>>("g4SimHits");
    for (int e = 1; e <= events; ++e) {
      // Events are numbered from 1 in run 1, block 1, which is the id that report spells out.
      const auto index = source->addEvent(edm::EventID(1, 1, e));
      if (step2)
        source->put(index, product, PCrossingFrame<SimTrack>());
      else
        source->put(index, product, std::vector<SimTrack>(3));
    }
    edm::InMemoryVectorSource::publish(name, source);
    return name;
  }

  // Hands the captured output back through `out` both on success and when the job throws.
  edm::test::JobResult run(const std::string& library, const std::string& settings, int events, std::string& out) {
    const std::string text = R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "modules": { "secSource": { "@type": "SecSourceAnalyzer", )" +
                             settings + R"(,
        "input": { "type": "fixed", "averageNumber": 1, "sequential": true,
                   "source": { "type": "InMemoryVectorSource", "name": ")" +
                             library + R"(" } } } },
      "path": [ "secSource" ] })";
    testing::internal::CaptureStdout();
    try {
      auto result = edm::test::JobHarness(text).run();
      out = testing::internal::GetCapturedStdout();
      return result;
    } catch (...) {
      // The capture has to end on this path too: googletest allows only one capture of standard
      // output at a time, so an open one would break the next call.
      out = testing::internal::GetCapturedStdout();
      throw;
    }
  }

  // Builds the output for one signal event that read one pile-up event. The size is fixed at 1
  // because publish puts a single product into each event, while `total` is the running count of
  // ids over the job.
  std::string report(int event, bool step2, const std::string& tag, const std::string& found, int total) {
    return "-> Get the event:  id run 1 lumi 1 event " + std::to_string(event) +
           "\n-> dataStep2_ = " + (step2 ? "1" : "0") + "\n-> Will try to get the branch with the tag : " + tag +
           "\n and the EventPrincipal ep with a size = 1\n" + found + "\n" +
           "-> The std::vector<EventPrincipalVector> of the secondary source 'input' has been " + "filled with " +
           std::to_string(total) + " element corresponding to 1 bunch.\n";
  }

}  // namespace

TEST(SecSourceAnalyzer, FirstStepLibraryOneEventPerEventAtCrossingZero) {
  std::string out;
  // Two signal events read library events 1 and 2 in sequence, and the totals 1 and 2 show the ids
  // adding up.
  run(publish("step1", 5, false), R"("dataStep2": false, "collSimTrack": "g4SimHits")", 2, out);
  EXPECT_EQ(out, report(1, false, "g4SimHits", "-> Could get SimTrack !", 1) +
                     report(2, false, "g4SimHits", "-> Could get SimTrack !", 2));
  // The event is read and counted although the tag matches nothing; only the line about the
  // product changes.
  run(publish("step1-other", 5, false), R"("dataStep2": false, "collSimTrack": "otherTracks")", 1, out);
  EXPECT_EQ(out, report(1, false, "otherTracks", "-> Could not get SimTrack !", 1));
}

TEST(SecSourceAnalyzer, SecondStepLooksUnderTheWriterLabelAlone) {
  std::string out;
  run(publish("step2", 3, true), R"("dataStep2": true, "collPCF": "CFwriter:g4SimHits")", 1, out);
  EXPECT_EQ(out, report(1, true, "CFwriter:g4SimHits", "-> Could get PCrossingFrame<SimTrack> !", 1));
  // Library and configuration agree on "otherWriter", yet the product is not found, since the
  // lookup always goes to "CFwriter". The report still shows the configured tag.
  run(publish("step2-other", 3, true, "otherWriter"), R"("dataStep2": true, "collPCF": "otherWriter:g4SimHits")", 1,
      out);
  EXPECT_EQ(out, report(1, true, "otherWriter:g4SimHits", "-> Could not get PCrossingFrame<SimTrack> !", 1));
}

TEST(SecSourceAnalyzer, RequestedCountsShortReadsAndBadCounts) {
  std::string out;
  // With no events asked for, the callback never runs, so the closing line with a total of 0 is
  // the whole output.
  run(publish("count", 5, false), R"("dataStep2": false, "collSimTrack": "g4SimHits", "eventsPerCrossing": 0)", 1, out);
  EXPECT_EQ(out,
            "-> The std::vector<EventPrincipalVector> of the secondary source 'input' has been filled with 0 "
            "element corresponding to 1 bunch.\n");
  // Falling short is not an error: the job finishes and leaves one message with the number read
  // and the number requested.
  const auto result = run(publish("empty", 0, false), R"("dataStep2": false, "collSimTrack": "g4SimHits")", 1, out);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].category, "PileUp");
  EXPECT_EQ(result.messages[0].text, "Could not read enough pileup events: only 0 out of 1 requested.");
  // The negative count is refused in the module's constructor, before any event is processed.
  EXPECT_THROW_CATEGORY(run(publish("bad", 1, false),
                            R"("dataStep2": false, "collSimTrack": "g4SimHits", "eventsPerCrossing": -1)", 1, out),
                        "Configuration", "eventsPerCrossing: -1");
}
