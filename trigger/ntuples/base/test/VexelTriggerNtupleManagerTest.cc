// The ntuple manager and the event writer: writers made from the configuration list in order,
// one tree entry per event, no entry for an event whose writer throws, prefixes that coexist or
// are refused, and the event-number wrap of the event writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/ServiceScope.h"
#include "trigger/ntuples/base/VexelTriggerNtupleManager.h"
#include "trigger/ntuples/testing/WriterBench.h"

namespace {

  // A writer of trigger objects for the tests: prefix_n is the event number, prefix_calls counts
  // its fills; it throws on the event number "throwOn".
  class TestCountingWriter : public VexelTriggerNtupleBase {
  public:
    // The default -1 equals none of the event numbers used here, so without "throwOn" fill does
    // not throw in these tests.
    explicit TestCountingWriter(const edm::ParameterSet& conf)
        : throwOn_(conf.getUntrackedParameter<int>("throwOn", -1)) {}
    // The manager's duplicate check and initialize both go through this, so they agree on the
    // prefix, the default "count" included.
    std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "count"); }
    void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&&) override {
      const auto prefix = branchPrefix(conf);
      bookScalar(tree, branchName(prefix, "n"), n_);
      bookVector(tree, branchName(prefix, "calls"), calls_);
    }
    void fill(const edm::Event& event, const edm::EventSetup&) override {
      // Thrown before clear(), so the buffers keep the previous event's values and fills_ does not
      // advance.
      if (static_cast<int>(event.id().event()) == throwOn_)
        throw vyr::Exception("TestFailure") << "event " << throwOn_;
      clear();
      n_ = static_cast<int>(event.id().event());
      // clear() empties calls_ but leaves fills_ alone, so the vector holds one element, the
      // running count: {1} after the first fill, {2} after the second.
      calls_.push_back(++fills_);
    }
    void clear() override {
      n_ = 0;
      calls_.clear();
    }

  private:
    int throwOn_;
    int n_ = 0;
    int fills_ = 0;
    std::vector<int> calls_;
  };
  EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, TestCountingWriter, "TestCountingWriter");

  // The manager with a file service, driven event by event.
  struct ManagerBench {
    // The file service has to be in scope before the manager is built, because the manager's
    // constructor makes its tree through it. `ntuples` is the JSON text of the "Ntuples" list.
    explicit ManagerBench(const std::string& ntuples) {
      scope.add(std::make_shared<TFileService>(
          edm::ParameterSet::fromJsonText(R"({"fileName": ")" + dir.file("ntuple.root") + R"("})")));
      manager = std::make_unique<VexelTriggerNtupleManager>(
          edm::ParameterSet::fromJsonText(R"({"Ntuples": )" + ntuples + "}"));
      registry.resolve(*manager);
      principal = std::make_unique<edm::EventPrincipal>(&registry, edm::StreamID(0));
      // Looks the tree up in the service's directory, as the manager keeps its own pointer
      // private; if no tree is found, the member stays null.
      for (TObject* o : edm::Service<TFileService>()->getBareDirectory()->GetList())
        if (auto* t = dynamic_cast<TTree*>(o))
          tree = t;
    }
    void analyze(unsigned long long event) {
      principal->reset(edm::EventID(1, 1, event));
      manager->analyze(edm::Event(*principal, *manager), setup.eventSetup());
    }
    // Reads the int the branch is bound to, which is the writer's live member and not a stored
    // tree entry. The name must be that of a booked int scalar: neither the branch pointer nor the
    // type is checked.
    int scalar(const char* name) const { return *reinterpret_cast<const int*>(tree->GetBranch(name)->GetAddress()); }
    std::vector<std::string> branches() const {
      std::vector<std::string> names;
      for (int i = 0; i < tree->GetNbranches(); ++i)
        names.emplace_back(tree->GetBranchAt(i)->GetName());
      return names;
    }

    // Members are destroyed in reverse order, so the manager goes before the scope that was given
    // the file service, and the scratch directory goes last.
    rootio::test::ScratchDir dir;
    edm::test::ServiceScope scope;
    edm::ProductRegistry registry;
    edm::EventSetupImpl setup;
    std::unique_ptr<VexelTriggerNtupleManager> manager;
    std::unique_ptr<edm::EventPrincipal> principal;
    TTree* tree = nullptr;
  };

}  // namespace

TEST(VexelTriggerNtupleManager, WritersFromTheListInOrderAndOneEntryPerEvent) {
  ManagerBench bench(R"([ { "NtupleName": "VexelTriggerNtupleEvent" },
                          { "NtupleName": "TestCountingWriter", "Prefix": "a" },
                          { "NtupleName": "TestCountingWriter", "Prefix": "b" } ])");
  ASSERT_NE(bench.tree, nullptr);
  EXPECT_STREQ(bench.tree->GetName(), "VexelTriggerNtuple");
  EXPECT_STREQ(bench.tree->GetTitle(), "VexelTriggerNtuple");
  // Booking follows the list order: the event writer's three fixed names first, then the pair of
  // branches of each prefix.
  EXPECT_EQ(bench.branches(), (std::vector<std::string>{"run", "event", "lumi", "a_n", "a_calls", "b_n", "b_calls"}));
  for (unsigned long long e : {7ull, 8ull, 9ull}) {
    bench.analyze(e);
    EXPECT_EQ(bench.scalar("event"), int(e));
    EXPECT_EQ(bench.scalar("a_n"), int(e));  // two prefixes, two disjoint sets of branches
    EXPECT_EQ(bench.scalar("b_n"), int(e));
  }
  EXPECT_EQ(bench.tree->GetEntries(), 3);
}

TEST(VexelTriggerNtupleManager, AWriterThatThrowsLeavesNoEntryAndStopsTheLaterWriters) {
  ManagerBench bench(R"([ { "NtupleName": "TestCountingWriter", "Prefix": "a", "throwOn": 2 },
                          { "NtupleName": "TestCountingWriter", "Prefix": "b" } ])");
  bench.analyze(1);
  EXPECT_THROW_CATEGORY(bench.analyze(2), "TestFailure", "event 2");
  // Event 1 gave the only entry; for event 2 the exception left analyze before tree_->Fill().
  EXPECT_EQ(bench.tree->GetEntries(), 1);
  EXPECT_EQ(bench.scalar("b_n"), 1);  // b was not called for event 2
  bench.analyze(3);
  // The manager stays usable after the throw: events 1 and 3 are the two entries.
  EXPECT_EQ(bench.tree->GetEntries(), 2);
  EXPECT_EQ(bench.scalar("b_n"), 3);
}

TEST(VexelTriggerNtupleManager, AnEmptyListGivesATreeWithoutBranchesFilledPerEvent) {
  ManagerBench bench("[]");
  bench.analyze(1);
  bench.analyze(2);
  // Fill() counts an entry even with no branch to write, so two events give two entries.
  EXPECT_EQ(bench.tree->GetNbranches(), 0);
  EXPECT_EQ(bench.tree->GetEntries(), 2);
}

TEST(VexelTriggerNtupleManager, ConstructionErrors) {
  // A prefix used twice (also through a writer's default) is refused before its branches exist.
  EXPECT_THROW_CATEGORY(ManagerBench(R"([ { "NtupleName": "TestCountingWriter", "Prefix": "a" },
                                          { "NtupleName": "TestCountingWriter", "Prefix": "a" } ])"),
                        "Configuration",
                        "Ntuples[1] (TestCountingWriter) repeats the branch prefix \"a\" of Ntuples[0]");
  // The first writer takes "count" by default, so the explicit "count" of the second collides with
  // it.
  EXPECT_THROW_CATEGORY(ManagerBench(R"([ { "NtupleName": "TestCountingWriter" },
                                          { "NtupleName": "TestCountingWriter", "Prefix": "count" } ])"),
                        "Configuration", "repeats the branch prefix \"count\"");
  EXPECT_THROW_CATEGORY(ManagerBench(R"([ { "NtupleName": "NoSuchWriter" } ])"), "PluginNotFound", "NoSuchWriter");
  // "NtupleName" is read before a writer is created, so its absence shows up as a configuration
  // error and not as an unknown plug-in.
  EXPECT_THROW_CATEGORY(ManagerBench(R"([ { "Prefix": "a" } ])"), "Configuration", "NtupleName");
  // Built without ManagerBench, so no file service is in scope; the empty list rules out errors
  // from writers.
  EXPECT_THROW_CATEGORY(VexelTriggerNtupleManager(edm::ParameterSet::fromJsonText(R"({"Ntuples": []})")), "NotFound",
                        "TFileService");
}

TEST(VexelTriggerNtupleEvent, RunLumiAndTheLow32BitsOfTheEventNumber) {
  struct Case {
    unsigned long long event;
    int written;
  };
  // 2^31 has only the top bit of the low 32 set, which as a signed int is -2147483648; it is
  // spelled -2147483647 - 1 because 2147483648 does not fit an int. 2^32 + 5 loses bit 32 and
  // gives 5.
  for (const Case& c : {Case{5, 5}, Case{1ull << 31, -2147483647 - 1}, Case{(1ull << 32) + 5, 5}}) {
    ntuple_test::WriterBench bench;
    bench.create("VexelTriggerNtupleEvent",
                 edm::ParameterSet::fromJsonText(R"({"NtupleName": "VexelTriggerNtupleEvent"})"));
    bench.newEvent(edm::EventID(12, 34, c.event));
    bench.fill();
    EXPECT_EQ(bench.branch<int>("event"), c.written) << c.event;
    EXPECT_EQ(bench.branch<int>("run"), 12);
    EXPECT_EQ(bench.branch<int>("lumi"), 34);
  }
}
