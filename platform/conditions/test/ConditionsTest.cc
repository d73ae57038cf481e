/*
 * Checks the conditions library from the payload class up to the command-line tool, with real
 * SQLite files in the working directory. A small JSON text becomes a mixing configuration, which
 * is serialized into a payload write, stored in a database and read back through the library, the
 * output service or the tool's printed text. Each test that needs a file starts from a deleted
 * one, so results of an earlier run cannot leak in. Writers and readers meet only through the
 * file, and the failure cases compare the error category and parts of its message.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/MixingModuleConfig.h"
#include "platform/conditions/PayloadSerialization.h"
#include "platform/conditions/PoolDBOutputService.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  using cond::ConditionsDatabase;

  // Deletes what an earlier run left under this name and hands the name back; a missing file is no
  // error. Nothing is created here, so a test can still check that a file does not exist.
  std::string fresh(const std::string& name) {
    std::filesystem::remove(name);
    return name;
  }

  // Errors from parsing or from read() pass straight through, which the tests of refused sets rely
  // on.
  MixingModuleConfig configOf(const std::string& json) {
    auto ps = edm::ParameterSet::fromJsonText(json);
    MixingModuleConfig c;
    c.read(ps);
    return c;
  }

  // The spacing of 50 differs from the default of 25, so a value that was never read would show.
  // The unknown entry must be tolerated, and the three weights belong to the counts 0, 1 and 2.
  const char* kMixing = R"({ "bunchspace": 50, "minBunch": -3, "maxBunch": 2, "unknownEntry": [1, 2],
      "input": { "type": "histo", "averageNumber": 20, "histogram": [0.25, 0.5, 0.25], "sequential": true } })";

  // Record, type and time type are fixed, so two writes to one tag always agree unless a test
  // changes a field afterwards.
  cond::PayloadWrite writeOf(const std::string& tag, cond::Time_t since, const MixingModuleConfig& c) {
    return {tag,   "MixingRcd",      "MixingModuleConfig", cond::TimeType::RunNumber,
            since, cond::streamer(), cond::serialize(c)};
  }

  // Goes to SQLite directly, past the library's own checks, to prepare files the library must
  // refuse. Opening creates a missing file. The function returns void because ASSERT_EQ needs
  // that; a failed assertion leaves only this helper, not the calling test.
  void exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  // Runs the database tool; returns its exit code and fills `out` with what it printed.
  int runTool(const std::string& args, std::string& out) {
    // Standard error is joined to standard output, so the tool's error messages can be searched in
    // the same text.
    const std::string cmd = std::string(VEXEL_BINARY_DIR) + "/bin/vexel-conddb " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    out.clear();
    // Reads to the end of the output before closing the pipe, and appends by count because the
    // buffer has no terminating zero.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    // pclose gives a wait status, not the exit code: an exit with 2 arrives as 512 and is unpacked
    // to 2.
    return WEXITSTATUS(::pclose(p));
  }

}  // namespace

TEST(MixingModuleConfig, ReadsTheMixingSetAndRoundTrips) {
  const auto c = configOf(kMixing);
  EXPECT_EQ(c.bunchspace(), 50);
  EXPECT_EQ(c.minBunch(), -3);
  EXPECT_EQ(c.maxBunch(), 2);
  // Stops the test here if the source is missing, since config(0) below needs one.
  ASSERT_EQ(c.numberOfSources(), 1u);
  EXPECT_EQ(c.config(0).type(), "histo");
  EXPECT_EQ(c.config(0).probValue(), (std::vector<double>{0.25, 0.5, 0.25}));
  const auto back = cond::deserialize<MixingModuleConfig>(cond::serialize(c), cond::streamer(), "test");
  EXPECT_TRUE(*back == c);
  // Without a source: defaults and no entry.
  const auto d = configOf("{}");
  EXPECT_EQ(d.bunchspace(), 25);
  EXPECT_EQ(d.numberOfSources(), 0u);
}

// Covers a crossing range that runs backwards (2 to 1), a source type that is not accepted, and a
// histogram source without weights. The message must name the setting at fault.
TEST(MixingModuleConfig, RefusesInconsistentSets) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"({ "minBunch": 2, "maxBunch": 1 })", "minBunch"},
      {R"({ "input": { "type": "gauss" } })", "input.type"},
      {R"({ "input": { "type": "histo" } })", "input.histogram: a \"histo\" source needs the weights of its counts"},
  };
  for (const auto& c : cases)
    EXPECT_THROW_CATEGORY(configOf(c.json), "Configuration", c.text) << c.json;
}

// Every case changes one thing in otherwise valid input: three bytes cut off, two added, another
// streamer name, or an enormous count. The error can therefore be traced to that change.
TEST(PayloadSerialization, DamagedBytesAreClearErrors) {
  const std::string bytes = cond::serialize(configOf(kMixing));
  std::string huge = bytes;
  // The source-list count follows three ints and the playback byte.
  huge[13] = huge[14] = huge[15] = '\xff';
  // Three 4-byte ints and one byte put the count at offset 13. Read little-endian, its low four
  // bytes now give 2147483647, which must be refused by the bound.
  huge[16] = '\x7f';
  struct Case {
    std::string data, streamer, text;
  } cases[] = {
      {bytes.substr(0, bytes.size() - 3), cond::streamer(), "truncated or damaged"},
      {bytes + "xy", cond::streamer(), "2 bytes left"},
      {bytes, "other-archive", "written as 'other-archive'"},
      {huge, cond::streamer(), "exceeds the bound"},
  };
  for (const auto& c : cases)
    EXPECT_THROW_CATEGORY(cond::deserialize<MixingModuleConfig>(c.data, c.streamer, "payload X"), "BadPayload",
                          "payload X", c.text);
}

TEST(ConditionsDatabase, WritesTagsIntervalsAndPayloads) {
  const auto path = fresh("conditions-write.db");
  const auto a = configOf(kMixing), b = configOf("{}");
  std::vector<std::string> hashes;
  {
    ConditionsDatabase db(path, ConditionsDatabase::Mode::Create);
    // The hashes come back in the order of the writes, so hashes[0] belongs to configuration a.
    hashes = db.write({writeOf("mix_v1", 1, a), writeOf("mix_v1", 10, b)});
    db.write({writeOf("mix_v1", 20, a)});  // same content: stored once
  }
  ConditionsDatabase db(path, ConditionsDatabase::Mode::ReadOnly);
  ASSERT_EQ(db.tags().size(), 1u);
  EXPECT_EQ(db.tags()[0].record, "MixingRcd");
  EXPECT_EQ(db.tags()[0].timeType, "runnumber");
  const auto iovs = db.iovs("mix_v1");
  ASSERT_EQ(iovs.size(), 3u);
  EXPECT_EQ(iovs[1].since, 10u);
  // The interval from 20 refers to the same hash as the one from 1, because both hold
  // configuration a.
  EXPECT_EQ(iovs[2].payloadHash, hashes[0]);
  const auto p = db.payload(hashes[0]);
  EXPECT_TRUE(*cond::deserialize<MixingModuleConfig>(p.data, p.streamer, "p") == a);
  // A tag keeps its kind of payload.
  ConditionsDatabase rw(path, ConditionsDatabase::Mode::Create);
  // Only the record will differ from the tag's earlier writes, so the refusal can have no other
  // cause.
  auto other = writeOf("mix_v1", 30, a);
  other.record = "OtherRcd";
  EXPECT_THROW_CATEGORY(rw.write({other}), "FileWriteError",
                        "tag 'mix_v1' holds MixingModuleConfig of record MixingRcd");
  // The refused write must leave the tag's three intervals as they were.
  EXPECT_EQ(rw.iovs("mix_v1").size(), 3u);
}

TEST(ConditionsDatabase, ForeignOrDamagedFilesAreRefusedByName) {
  const auto text = fresh("conditions-text.db");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is opened as a database.
  std::ofstream(text) << "this is no database at all, just some text that is long enough to fill a header......";
  const auto foreign = fresh("conditions-foreign.db");
  // A valid SQLite file that never had an application id set, hence the zero in the expected
  // message.
  exec(foreign, "CREATE TABLE t (x INTEGER)");
  const auto version = fresh("conditions-version.db");
  { ConditionsDatabase db(version, ConditionsDatabase::Mode::Create); }
  // Changes the version alone in a file the library made, so the application id still matches and
  // the version check is reached.
  exec(version, "PRAGMA user_version = 7");
  struct Case {
    std::string path, category, text;
  } cases[] = {
      {"conditions-missing.db", "FileOpenError", "no such file"},
      {text, "FormatIncompatibility", "cannot read it as a conditions database"},
      {foreign, "FormatIncompatibility", "not a conditions database of this project (application id 0x00000000)"},
      {version, "FormatIncompatibility", "format version 7, this program reads version 1"},
  };
  for (const auto& c : cases)
    EXPECT_THROW_CATEGORY(ConditionsDatabase(c.path, ConditionsDatabase::Mode::ReadOnly), c.category, c.path, c.text);

  // Changed payload bytes fail the checksum.
  const auto damaged = fresh("conditions-damaged.db");
  std::string hash;
  {
    ConditionsDatabase db(damaged, ConditionsDatabase::Mode::Create);
    hash = db.write({writeOf("t", 1, configOf(kMixing))})[0];
  }
  // Zeros of the same length keep the size right, leaving the checksum to reveal the change.
  exec(damaged, "UPDATE payloads SET data = zeroblob(length(data))");
  // Opening must still succeed: the damage shows only when the payload is read.
  ConditionsDatabase db(damaged, ConditionsDatabase::Mode::ReadOnly);
  EXPECT_THROW_CATEGORY(db.payload(hash), "FileReadError", damaged, "checksum mismatch");
}

TEST(PoolDBOutputService, WritesAtTheEndOfAJobOnly) {
  const auto path = fresh("conditions-service.db");
  auto ps = edm::ParameterSet::fromJsonText(
      R"({ "fileName": "conditions-service.db", "toPut": [ { "record": "MixingRcd", "tag": "mix" } ] })");
  {
    cond::service::PoolDBOutputService failed(ps);
    failed.preBeginRun(3);
    failed.writeOne(configOf(kMixing), failed.currentTime(), "MixingRcd");
    failed.jobFailed();
    // Even when the end-of-job call follows a failure, the queued payload must not reach the file.
    failed.postEndJob();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  cond::service::PoolDBOutputService service(ps);
  // Without a run begun there is no current time to give, so the call must throw instead of
  // returning 0.
  EXPECT_THROW_CATEGORY(service.currentTime(), "NoCurrentRun");
  service.preBeginRun(3);
  EXPECT_EQ(service.currentTime(), 3u);
  EXPECT_THROW_CATEGORY(service.writeOne(configOf("{}"), 3, "OtherRcd"), "UnknownRecord", "OtherRcd", "MixingRcd");
  const auto hash = service.writeOne(configOf(kMixing), 3, "MixingRcd");
  // The queued payload is stored here, so the file can be opened for reading while the service
  // still exists.
  service.postEndJob();
  ConditionsDatabase db(path, ConditionsDatabase::Mode::ReadOnly);
  ASSERT_EQ(db.iovs("mix").size(), 1u);
  EXPECT_EQ(db.iovs("mix")[0].since, 3u);
  EXPECT_EQ(db.iovs("mix")[0].payloadHash, hash);
}

TEST(ConditionsDatabaseTool, ListsDumpsAndReportsBadFiles) {
  const auto path = fresh("conditions-tool.db");
  {
    ConditionsDatabase db(path, ConditionsDatabase::Mode::Create);
    db.write({writeOf("mix_v1", 5, configOf(kMixing))});
  }
  std::string out;
  EXPECT_EQ(runTool("list " + path, out), 0) << out;
  EXPECT_NE(out.find("tag mix_v1  record MixingRcd  type MixingModuleConfig  time runnumber  1 interval(s)"),
            std::string::npos)
      << out;
  // The expected text stops before the hash and the insertion time, which this test does not fix.
  EXPECT_NE(out.find("  since 5  payload "), std::string::npos) << out;
  EXPECT_EQ(runTool("dump " + path + " mix_v1", out), 0) << out;
  EXPECT_NE(out.find("MixingModuleConfig: bunchspace 50 ns, crossings [-3, 2], playback off, 1 pile-up source(s)\n"
                     "  input: type histo, averageNumber 20, probFunctionVariable [0, 1, 2], probValue [0.25, 0.5, "
                     "0.25]\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(runTool("dump " + path + " nothere", out), 1);
  EXPECT_NE(out.find("no tag 'nothere'"), std::string::npos) << out;
  EXPECT_EQ(runTool("list conditions-missing.db", out), 1);
  EXPECT_NE(out.find("vexel-conddb: FileOpenError: conditions database 'conditions-missing.db': no such file"),
            std::string::npos)
      << out;
  // The file is valid, so exit code 2 can only come from the unknown command.
  EXPECT_EQ(runTool("frobnicate " + path, out), 2);
}
