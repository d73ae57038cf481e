// Event files through jobs: the output module's rules, the source's event ids and products, the
// same events whatever the stream count of the reading job, and no file from a failed job.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace fs = std::filesystem;

namespace {

  // A type event files do not store.
  struct Unstored {
    int n;
  };

  // Puts hits drawn from the event number, tracks, and an Unstored;
  // throws at event "failAt" (0: never).
  class EventFileTestProducer : public edm::stream::EDProducer<> {
  public:
    explicit EventFileTestProducer(const edm::ParameterSet& ps)
        : failAt_(ps.getUntrackedParameter<unsigned long long>("failAt", 0ull)),
          hits_(produces<std::vector<PCaloHit>>("hits")),
          tracks_(produces<std::vector<SimTrack>>()),
          count_(produces<Unstored>()) {}
    void produce(edm::Event& event, const edm::EventSetup&) override {
      // The payload depends on the event number alone, so the reading side can work out what to
      // expect without a reference file.
      const auto n = event.id().event();
      if (n == failAt_)
        throw vyr::Exception("TestFailure") << "event " << n;
      std::vector<PCaloHit> hits;
      // Between one and seven hits, never none, so a reader may take the first one. Event 17 gives
      // 17 % 7 + 1 = 4 hits with ids 17000 to 17003; ids of different events cannot collide
      // because i stays below 1000.
      for (unsigned i = 0; i < n % 7 + 1; ++i)
        hits.emplace_back(unsigned(1000 * n + i), 0.01f * float(i + n), 0.5f * float(i));
      event.put(hits_, std::make_unique<std::vector<PCaloHit>>(std::move(hits)));
      event.put(tracks_, std::make_unique<std::vector<SimTrack>>(1));
      event.put(count_, std::make_unique<Unstored>(Unstored{int(n)}));
    }

  private:
    unsigned long long failAt_;
    edm::EDPutTokenT<std::vector<PCaloHit>> hits_;
    edm::EDPutTokenT<std::vector<SimTrack>> tracks_;
    edm::EDPutTokenT<Unstored> count_;
  };

  // Builds the writing job's JSON: 40 events from run 3, ten to a luminosity block, on four
  // streams. The "drop SimTracks_*" rule comes after "keep *" because the last matching rule
  // decides. The file name is pasted in as it is, so it must need no JSON escaping.
  std::string writeJob(const std::string& file, unsigned long long failAt = 0) {
    return R"({ "process": "WRITE", "maxEvents": 40, "streams": 4,
      "source": { "@type": "EmptySource", "firstRun": 3, "numberEventsInLuminosityBlock": 10 },
      "modules": {
        "sim": { "@type": "EventFileTestProducer", "failAt": )" +
           std::to_string(failAt) + R"( },
        "out": { "@type": "EventFileOutputModule", "fileName": ")" +
           file + R"(", "outputCommands": [ "keep *", "drop SimTracks_*" ] } },
      "path": [ "sim", "out" ] })";
  }

  // Keyed by event number, so two reads compare equal whatever order the streams delivered the
  // events in.
  struct ReadBack {
    std::map<unsigned long long, std::vector<std::uint32_t>> hitIds;
    std::map<unsigned long long, edm::EventID> ids;
    std::vector<std::string> labels;
  };

  ReadBack readJob(const std::string& file, int streams) {
    auto runner = edm::test::JobHarness(R"({ "process": "READ", "maxEvents": -1,
      "source": { "@type": "EventFileSource", "fileNames": [ ")" +
                                        file + R"(" ] } })")
                      .streams(streams)
                      .build();
    ReadBack out;
    // The labels come from the registry of the built job, before any event is read, so they show
    // what the file declares and not what its events hold.
    for (const auto& p : runner->productRegistry().products())
      out.labels.push_back(p.moduleLabel + ":" + p.instance + ":" + p.process);
    std::mutex m;
    runner->setEventObserver([&](const edm::EventPrincipal& p) {
      // The label and instance must match the module name "sim" in writeJob and the "hits"
      // instance of the producer.
      const int index = p.registry().find(typeid(std::vector<PCaloHit>), edm::InputTag("sim", "hits"));
      const auto* w = static_cast<const edm::detail::Wrapper<std::vector<PCaloHit>>*>(p.slot(unsigned(index)));
      // The maps are shared by all streams; the lookup above touches just this event's principal
      // and stays outside the lock.
      std::lock_guard<std::mutex> lock(m);
      // Ids are appended, not assigned, so an event delivered twice would show up as a doubled
      // list and fail the size check.
      auto& ids = out.hitIds[p.id().event()];
      for (const auto& h : *w->product)
        ids.push_back(h.id());
      out.ids[p.id().event()] = p.id();
    });
    runner->run();
    return out;
  }

}  // namespace

// Makes the class available under the "@type" name that writeJob's configuration uses.
EDM_REGISTER_MODULE(EventFileTestProducer);

TEST(EventFileJob, ReadsBackTheKeptProductsWithTheirIdsWhateverTheStreamCount) {
  edm::test::JobHarness(writeJob("job.vxe")).run();
  const auto one = readJob("job.vxe", 1);
  const auto eight = readJob("job.vxe", 8);
  // Tracks are dropped by the rules, Unstored has no serializer.
  EXPECT_EQ(one.labels, std::vector<std::string>{"sim:hits:WRITE"});
  ASSERT_EQ(one.ids.size(), 40u);
  for (const auto& [event, id] : one.ids) {
    // Ten events share a block: event 10 gives 9 / 10 + 1 = 1 and event 11 gives 10 / 10 + 1 = 2.
    EXPECT_EQ(id, edm::EventID(3, unsigned((event - 1) / 10 + 1), event));
    EXPECT_EQ(one.hitIds.at(event).size(), event % 7 + 1);
    EXPECT_EQ(one.hitIds.at(event).front(), 1000 * event);
  }
  EXPECT_EQ(one.hitIds, eight.hitIds);
  EXPECT_EQ(one.ids, eight.ids);
}

TEST(EventFileJob, AFailedJobLeavesNoFile) {
  // Clears a leftover of an earlier run, which the directory scan below would take for this job's
  // output.
  fs::remove("failed.vxe");
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(writeJob("failed.vxe", 17)).run(), "TestFailure", "event 17");
  // Searching for the name as a substring also catches a partial file that carries a prefix or
  // suffix around it.
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("failed.vxe"), std::string::npos) << e.path();
}

TEST(EventFileJob, ASourceWithoutFilesOrAMissingFileIsAConfigurationError) {
  // The job is built but not run, so both errors have to come while the source is being set up.
  auto job = [](const std::string& names) {
    return edm::test::JobHarness(R"({ "maxEvents": -1, "source": { "@type": "EventFileSource", "fileNames": )" + names +
                                 " } }")
        .build();
  };
  EXPECT_THROW_CATEGORY(job("[]"), "Configuration", "fileNames", "no event file");
  EXPECT_THROW_CATEGORY(job(R"([ "absent.vxe" ])"), "FileOpenError", "source", "absent.vxe");
}
