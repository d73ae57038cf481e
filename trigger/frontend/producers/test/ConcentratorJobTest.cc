/*
 * Runs whole jobs and compares what the concentrator puts out with the trigger cells that went in.
 * jobText turns parameter overrides into a job configuration, harness names the collections to
 * record, and seenOf condenses them into one EventSeen per event number; runJob chains the three
 * for most tests. The checks rest on ids, counts and summed MIP-equivalent energy rather than on
 * fixed reference values, so they don't depend on the exact digis generated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/testing/ChainJobs.h"
#include "trigger/testing/CollectionSummary.h"

// Jobs from synthetic digis through the front end to the concentrator, on the built-in detector
// with its trigger geometry, for every concentrator method.

namespace {

  using Seen = trigger_test::CollectionSummary;
  // Here input is the front end's output, while cells and sums come from the concentrator.
  // dataValid tells a missing word collection from an empty one, since words is 0 in both cases.
  struct EventSeen {
    Seen input, cells, sums;
    bool dataValid = false;
    std::size_t words = 0;
  };
  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Sums = BXVector<l1t::VexelTriggerSums>;
  using Words = BXVector<l1t::VexelConcentratorData>;
  using trigger_test::kConcentratorTag;
  using trigger_test::kFrontEndTag;

  using trigger_test::summarize;

  // The overrides are raw configuration text that continues an existing parameter list, so a
  // non-empty one starts with a comma. The same holds for modules, which adds entries beside the
  // chain's own.
  std::string jobText(const std::string& overrides, int events, const std::string& modules = "",
                      std::vector<std::string> path = {}) {
    trigger_test::ChainJob j;
    j.events = events;
    j.concentratorParameters = overrides;
    j.modules = modules;
    j.path = std::move(path);
    return trigger_test::chainJobText(j);
  }

  // seenOf looks up exactly these four collections, so a new lookup there needs a matching record
  // call here. Cells appears twice because the front end and the concentrator both write that type
  // under different tags.
  edm::test::JobHarness harness(const std::string& text, int streams = 0) {
    edm::test::JobHarness job(text);
    job.streams(streams).record<Cells>(kFrontEndTag).record<Cells>(kConcentratorTag);
    job.record<Sums>(kConcentratorTag).record<Words>(kConcentratorTag);
    return job;
  }

  std::map<unsigned long long, EventSeen> seenOf(const edm::test::RecordedProducts& products) {
    std::map<unsigned long long, EventSeen> out;
    for (auto event : products.events()) {
      // The entry is created before any product is looked up, so an event with a missing product
      // still appears in the map and expectProducts can report it.
      EventSeen& s = out[event];
      s.input = summarize(products.find<Cells>(event, kFrontEndTag));
      s.cells = summarize(products.find<Cells>(event, kConcentratorTag));
      s.sums = summarize(products.find<Sums>(event, kConcentratorTag));
      const auto* words = products.find<Words>(event, kConcentratorTag);
      s.dataValid = words != nullptr;
      s.words = words ? words->size() : 0;
    }
    return out;
  }

  std::map<unsigned long long, EventSeen> runJob(const std::string& overrides, int streams = 2, int events = 3) {
    // A message is a non-fatal failure: the test is marked as failed, but the products are still
    // returned and checked.
    const auto result = harness(jobText(overrides, events), streams).run();
    // Every trigger cell of the front end lies on a wafer the trigger geometry knows.
    for (const auto& m : result.messages)
      ADD_FAILURE() << "unexpected message " << m.category << ": " << m.text;
    return seenOf(result.products);
  }

  // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
  void expectProducts(const EventSeen& s) {
    ASSERT_TRUE(s.input.valid);
    ASSERT_TRUE(s.cells.valid);
    ASSERT_TRUE(s.sums.valid);
    ASSERT_TRUE(s.dataValid);
    EXPECT_FALSE(s.input.ids.empty());
    EXPECT_EQ(s.cells.firstBX, 0);
    EXPECT_EQ(s.cells.lastBX, 0);
    EXPECT_EQ(s.sums.firstBX, 0);
    EXPECT_EQ(s.sums.lastBX, 0);
    // The methods tried in this file write no data words, so the collection has to be present but
    // empty.
    EXPECT_EQ(s.words, 0u);
  }

  TEST(ConcentratorJob, ThresholdSelection) {
    // Without overrides the chain's default concentrator settings apply, and the checks below
    // expect these to cut at 2 MIP-equivalents.
    const auto seen = runJob("");
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      ASSERT_FALSE(s.cells.ids.empty());
      for (double e : s.cells.mipPt)
        EXPECT_GE(e, 2.0);
      // Strictly fewer cells than the input proves that the threshold rejected something;
      // otherwise the energy balance below could hold trivially.
      EXPECT_LT(s.cells.ids.size(), s.input.ids.size());
      EXPECT_FALSE(s.sums.ids.empty());
      // Nothing is lost: selected cells plus the sums of the rejected ones make the input.
      EXPECT_NEAR(s.cells.mipSum + s.sums.mipSum, s.input.mipSum, 1e-6 * s.input.mipSum) << event;
      // A set drops duplicates, so equal sizes mean that no id has two sums in the same event.
      EXPECT_EQ(std::set<uint32_t>(s.sums.ids.begin(), s.sums.ids.end()).size(), s.sums.ids.size());
    }
  }

  TEST(ConcentratorJob, BestChoiceSelection) {
    const auto seen = runJob(R"(, "Method": ["bestChoiceSelect", "bestChoiceSelect", "bestChoiceSelect"])");
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      EXPECT_FALSE(s.cells.ids.empty());
      // Equality is allowed here, unlike in the threshold test, because an event may fit entirely
      // within the selection.
      EXPECT_LE(s.cells.ids.size(), s.input.ids.size());
      // The tolerance scales with the input: for a sum of 500 the two sides may differ by 0.0005,
      // which leaves room for rounding but not for a lost cell of ordinary size.
      EXPECT_NEAR(s.cells.mipSum + s.sums.mipSum, s.input.mipSum, 1e-6 * s.input.mipSum) << event;
    }
  }

  TEST(ConcentratorJob, SuperTriggerCellsEveryDivision) {
    for (const char* division : {"superTriggerCell", "equalShare", "oneBitFraction"}) {
      // The raw string ends inside an open quote, which the appended division name and closing
      // quote complete.
      const auto seen = runJob(
          std::string(R"(, "Method": ["superTriggerCellSelect", "superTriggerCellSelect", "superTriggerCellSelect"],
                                              "type_energy_division": ")") +
          division + "\"");
      for (const auto& [event, s] : seen) {
        expectProducts(s);
        EXPECT_FALSE(s.cells.ids.empty()) << division;
        EXPECT_TRUE(s.sums.ids.empty()) << division;
        // Only this division is held to at most the input's cell count; the other two need only
        // give some cells and no sums.
        if (std::string(division) == "superTriggerCell") {
          EXPECT_LE(s.cells.ids.size(), s.input.ids.size());
        }
      }
    }
  }

  // Gives the three Method entries different values in one job, together with coarsening and the
  // options for fixed data size and sums over all cells. Only the presence of cells and sums is
  // checked, not the energy balance.
  TEST(ConcentratorJob, MixedMethodsWithCoarsening) {
    const auto seen = runJob(R"(, "Method": ["superTriggerCellSelect", "thresholdSelect", "noSelection"],
                                 "coarsenTriggerCells": [0, 1, 0], "fixedDataSizePerVexROC": true,
                                 "allTrigCellsInTrigSums": true)");
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      EXPECT_FALSE(s.cells.ids.empty());
      EXPECT_FALSE(s.sums.ids.empty());
    }
  }

  TEST(ConcentratorJob, NoSelectionPassesEverything) {
    const auto seen = runJob(R"(, "Method": ["noSelection", "noSelection", "noSelection"])", 1, 2);
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      // Multisets ignore the order of the cells but still count repeated ids, so a dropped or
      // doubled cell shows.
      std::multiset<uint32_t> a(s.input.ids.begin(), s.input.ids.end()), b(s.cells.ids.begin(), s.cells.ids.end());
      EXPECT_EQ(a, b);
      EXPECT_TRUE(s.sums.ids.empty());
    }
  }

  TEST(ConcentratorJob, SameOutputOnAnyNumberOfStreams) {
    const auto one = runJob(R"(, "Method": ["superTriggerCellSelect", "bestChoiceSelect", "thresholdSelect"])", 1);
    const auto three = runJob(R"(, "Method": ["superTriggerCellSelect", "bestChoiceSelect", "thresholdSelect"])", 3);
    // With equal sizes, an event number that differs between the jobs makes at() throw below,
    // which also fails the test.
    ASSERT_EQ(one.size(), three.size());
    for (const auto& [event, s] : one) {
      std::multiset<uint32_t> a(s.cells.ids.begin(), s.cells.ids.end());
      std::multiset<uint32_t> b(three.at(event).cells.ids.begin(), three.at(event).cells.ids.end());
      EXPECT_EQ(a, b) << event;
      // Sums are compared within a small tolerance because floating-point addition may round
      // differently when the order changes.
      EXPECT_NEAR(s.sums.mipSum, three.at(event).sums.mipSum, 1e-9) << event;
    }
  }

  TEST(ConcentratorJob, SummaryShowsSelectedCellsAndSums) {
    const std::string text = jobText("", 2, R"(, "summary": { "@type": "VexelConcentratorSummaryAnalyzer",
                       "triggerCells": "concentrator:VexelConcentratorProcessorSelection",
                       "triggerSums": "concentrator:VexelConcentratorProcessorSelection",
                       "concentratorData": "concentrator:VexelConcentratorProcessorSelection" })",
                                     {"summary"});
    // Capturing has to start before the run, because the analyzer prints its tables at the end of
    // the job.
    testing::internal::CaptureStdout();
    const auto seen = seenOf(harness(text).run().products);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Concentrator summary: 2 events"), std::string::npos) << out;
    EXPECT_NE(out.find("selected trigger cells"), std::string::npos) << out;
    EXPECT_NE(out.find("module trigger sums"), std::string::npos) << out;
    EXPECT_NE(out.find("HEback (scintillator)"), std::string::npos) << out;
    EXPECT_NE(out.find("concentrator data words: 0"), std::string::npos) << out;
    // The totals line of the selected cells counts what the recorder saw.
    std::size_t selected = 0;
    for (const auto& [event, s] : seen)
      selected += s.cells.ids.size();
    // The search starts at the heading of the cells table, so it finds that table's total and not
    // the one of the sums. If the heading is missing, the inner find gives npos, the outer one
    // does too, and the assertion below stops the test.
    const auto line = out.find("  all", out.find("selected trigger cells"));
    ASSERT_NE(line, std::string::npos);
    // The offset 5 skips the two spaces and "all"; stoull then skips the padding and stops after
    // the count, so "  all      120    60.0" gives 120.
    EXPECT_EQ(std::stoull(out.substr(line + 5)), selected) << out;
  }

  TEST(ConcentratorJob, ConfigurationErrorsStopTheJobAtConstruction) {
    for (const char* overrides : {R"(, "Method": ["autoEncoder", "thresholdSelect", "thresholdSelect"])",
                                  R"(, "coarsenTriggerCells": [0, 0, 3])", R"(, "ProcessorName": "NoSuchProcessor")"}) {
      // Only build is called, so the exception has to come from setting up the modules and not
      // from processing an event.
      EXPECT_THROW(edm::test::JobHarness(jobText(overrides, 1)).build(), vyr::Exception) << overrides;
    }
    // A missing input collection fails the event with the framework's not-found error.
    std::string text = jobText("", 1);
    // This text must match the generated configuration exactly. If it does not, find returns npos
    // and replace throws, so the test can't pass on an unchanged job.
    const std::string input = R"("InputTriggerCells": "vfe:VexelVFEProcessorSums")";
    text.replace(text.find(input), input.size(), R"("InputTriggerCells": "nothing:here")");
    // This case needs run instead of build, since the absent collection is noticed only when an
    // event asks for it.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(text).run(), "ProductNotFound");
  }

}  // namespace
