/*
 * Runs complete jobs around Mixing2DB and inspects the database file they leave behind. The first
 * test reopens the file and goes from tag to interval to payload hash to the deserialized
 * configuration; the second gives the job a file of another format and expects it to stop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/MixingModuleConfig.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // First run 7 comes back as the start of the stored interval, and "notAMixingEntry" is there to
  // show that unknown parameters do no harm.
  std::string job(const std::string& file, int events) {
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "source": { "@type": "EmptySource", "firstRun": 7 },
      "services": { "PoolDBOutputService": { "fileName": ")" +
           file + R"(", "toPut": [ { "record": "MixingRcd", "tag": "mix_v1" } ] } },
      "modules": { "mix2db": { "@type": "Mixing2DB", "bunchspace": 25, "minBunch": -3, "maxBunch": 3,
                               "input": { "type": "poisson", "averageNumber": 50, "fileNames": ["mb.evt"] },
                               "notAMixingEntry": { "anything": [1, 2, 3] } } },
      "path": [ "mix2db" ] })";
  }

}  // namespace

TEST(Mixing2DB, WritesExactlyOnePayloadToMixingRcdWhateverTheEventCount) {
  // Zero events show that the write does not depend on an event; three show that it is not
  // repeated per event.
  for (int events : {0, 3}) {
    const std::string file = "mixing2db-" + std::to_string(events) + ".db";
    // The counts of one tag and one interval below are meant for a fresh file, so a leftover of an
    // earlier run is removed.
    std::filesystem::remove(file);
    const auto result = edm::test::JobHarness(job(file, events)).run();
    EXPECT_EQ(result.summary.events, static_cast<unsigned long long>(events));
    EXPECT_TRUE(result.messages.empty()) << "unknown parameters must be accepted silently";

    cond::ConditionsDatabase db(file, cond::ConditionsDatabase::Mode::ReadOnly);
    const auto tags = db.tags();
    // An assertion, because the next lines read element 0.
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].record, "MixingRcd");
    EXPECT_EQ(tags[0].objectType, "MixingModuleConfig");
    const auto iovs = db.iovs("mix_v1");
    ASSERT_EQ(iovs.size(), 1u) << events << " events";
    EXPECT_EQ(iovs[0].since, 7u);  // the run of the job
    const auto p = db.payload(iovs[0].payloadHash);
    const auto config = cond::deserialize<MixingModuleConfig>(p.data, p.streamer, "payload");
    EXPECT_EQ(config->minBunch(), -3);
    EXPECT_EQ(config->maxBunch(), 3);
    ASSERT_EQ(config->numberOfSources(), 1u);
    EXPECT_EQ(config->config(0).type(), "poisson");
    EXPECT_EQ(config->config(0).averageNumber(), 50);
  }
}

TEST(Mixing2DB, AForeignDatabaseFileStopsTheJobBeforeAnyEvent) {
  const std::string file = "mixing2db-foreign.db";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // job opens the file.
  std::ofstream(file) << "not a database, only text that pretends to be one; long enough for a header.......";
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(job(file, 1)).run(), "FormatIncompatibility", file);
}
