// The pile-up check analyzer's allowed values and messages, and the test runner's exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // Puts summaries for the crossings "crossings" with the true pile-ups "trueNumbers".
  class SummaryMaker : public edm::global::EDProducer<> {
  public:
    // The two lists are parallel: entry i of "trueNumbers" belongs to entry i of "crossings".
    explicit SummaryMaker(const edm::ParameterSet& ps)
        : crossings_(ps.getParameter<std::vector<int>>("crossings")),
          trueNumbers_(ps.getParameter<std::vector<double>>("trueNumbers")),
          token_(produces<std::vector<PileupSummaryInfo>>()) {}
    void produce(edm::StreamID, edm::Event& e, const edm::EventSetup&) const override {
      std::vector<PileupSummaryInfo> list;
      // The crossings set the length. A shorter list of true numbers makes at() throw, while
      // surplus true numbers are ignored. The same crossing may appear twice, which gives two
      // summaries for it.
      for (std::size_t i = 0; i < crossings_.size(); ++i)
        list.emplace_back(crossings_[i], 0, float(trueNumbers_.at(i)), std::vector<edm::EventID>{}, 25);
      e.emplace(token_, std::move(list));
    }

  private:
    std::vector<int> crossings_;
    std::vector<double> trueNumbers_;
    edm::EDPutTokenT<std::vector<PileupSummaryInfo>> token_;
  };
  EDM_REGISTER_MODULE(SummaryMaker);

  // The arguments are pasted between JSON brackets, so "-1, 0" becomes a list of two numbers and
  // an empty string becomes an empty list.
  std::string job(const std::string& crossings, const std::string& trueNumbers, const std::string& allowed) {
    return R"({ "process": "CHECK", "maxEvents": 1, "modules": {
        "mixData": { "@type": "SummaryMaker", "crossings": [)" +
           crossings + R"(], "trueNumbers": [)" + trueNumbers +
           R"(] },
        "check": { "@type": "TestPreMixingPileupAnalyzer", "src": "mixData", "allowedPileups": [)" +
           allowed + R"(] } },
      "path": [ "mixData", "check" ] })";
  }

  TEST(TestPreMixingPileupAnalyzer, AcceptsOnlyTheAllowedTruncatedPileup) {
    // Only crossing 0 counts: its 34.9 is truncated to 34, which is allowed, while the 3 at
    // crossing -1 would not be but does no harm.
    EXPECT_NO_THROW(edm::test::JobHarness(job("-1, 0", "3, 34.9", "34, 35")).run());
    // A negative true pile-up is bin 0.
    EXPECT_NO_THROW(edm::test::JobHarness(job("0", "-2.5", "0")).run());
    // Crossing 0 occurs twice here; the first entry, 36, fails the check even though the second,
    // 34, is in the list.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job("0, 0", "36.0, 34", "34, 35")).run(), "LogicError",
                          "Got event with true number of interactions 36, pileup bin is thus 36, that is not in the "
                          "list of allowed values: 34 35");
    // An empty list allows nothing; it does not switch the check off.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job("0", "34.5", "")).run(), "LogicError",
                          "pileup bin is thus 34, that is not in the list of allowed values:");
    // Both true numbers would be allowed, but neither belongs to crossing 0, and a missing in-time
    // summary is an error of its own.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(job("-1, 1", "34, 34", "34")).run(), "LogicError",
                          "Did not find PileupSummaryInfo in bunch crossing 0");
  }

  // std::system returns a wait status, not an exit code, so the code has to be extracted; -1
  // stands for a command that did not exit normally. The program's output is discarded.
  int exitStatus(const std::string& program, const std::string& arguments) {
    const std::string command = std::string(VEXEL_BINARY_DIR) + "/bin/" + program + " " + arguments +
                                " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TEST(PremixingTestRunner, ExitStatusIsTheJobRunnersResult) {
    {
      // Each stream is a temporary that is closed at the end of its statement, so the files are
      // complete before the programs below open them by relative name.
      std::ofstream("good.json") << R"({ "process": "T", "maxEvents": 1, "modules": {}, "path": [] })";
      std::ofstream("bad.json") << R"({ "process": "T", "maxEvents": 1, "modules": { "x": { "@type": "NoSuchModule" } },
                                        "path": [ "x" ] })";
    }
    // One argument string for each outcome: a job that works, an unknown module type, a file that
    // does not exist and an unknown option.
    for (const std::string arguments : {"good.json --quiet", "bad.json --quiet", "missing.json", "--no-such-option"}) {
      const int runner = exitStatus("premixing-test-runner", arguments);
      // The expected status is taken from the job runner itself, so the test holds no fixed codes.
      // The next check is still needed, since two programs that both returned 0 for everything
      // would pass this one.
      EXPECT_EQ(runner, exitStatus("ptomaine", arguments)) << arguments;
      EXPECT_EQ(runner == 0, arguments == "good.json --quiet") << arguments;
    }
  }

}  // namespace
