/*
 * Tests how job files in JSON become parameter sets: typed reads, error texts, includes, file
 * lookup and limits on hostile input. Most tests parse a text under the name job.json or write
 * files into a temporary folder, then read values back. Failures go through a helper that runs a
 * callable and hands back its message, so the tests can search it for the path, type or position a
 * user needs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/testing/ExpectThrow.h"

using edm::ParameterSet;

namespace {

  ParameterSet parse(const std::string& text) { return ParameterSet::fromJsonText(text, "job.json"); }

  // The message of the configuration error `f` throws.
  template <typename F>
  std::string configError(F f) {
    try {
      f();
    } catch (const edm::Exception& e) {
      // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
      // in a function that returns a string.
      EXPECT_EQ(e.categoryCode(), edm::errors::Configuration) << e.what();
      return e.message();
    }
    // The failure is recorded here, and the empty text then makes the caller's search fail as
    // well. An exception of an unrelated type is not caught and ends the test.
    ADD_FAILURE() << "no exception";
    return {};
  }

  // Folder that lives as long as the object. The process id keeps test processes running at the
  // same time apart; tests in one process get the same path, so two objects must not overlap, as
  // the first to go would delete the other's files.
  struct TempDir {
    std::filesystem::path path;
    TempDir() {
      path = std::filesystem::temp_directory_path() / ("pset-test-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
      // The unnamed stream is closed at the end of the statement, so the text is on disk before
      // the path is returned. An existing file of that name is overwritten.
      std::ofstream(path / name) << text;
      return (path / name).string();
    }
  };

}  // namespace

TEST(ParameterSet, ReadsEveryValueType) {
  auto p = parse(R"({
    // comments are allowed
    "b": true, "i": -3, "u": 7, "i64": -9000000000, "u64": 18000000000000000000, "d": 2.5, "di": 4,
    "s": "text", "tag": "label:inst:proc", "tag1": "label", "es": "mod:data",
    "vi": [1, 2, 3], "vu": [4, 5], "vd": [1.5, 2], "vs": ["a", "b"], "vb": [true, false],
    "vtag": ["a", "b:c"], "inf": "inf",
    "nested": { "x": 1, "deeper": { "y": "z" } },
    "sets": [ { "k": 1 }, { "k": 2 } ]
  })");
  EXPECT_TRUE(p.getParameter<bool>("b"));
  EXPECT_EQ(p.getParameter<int>("i"), -3);
  EXPECT_EQ(p.getParameter<unsigned>("u"), 7u);
  // Needs more than 32 bits; the next value, 1.8e19, also exceeds the signed 64-bit maximum of
  // about 9.2e18, so it must not pass through a signed type.
  EXPECT_EQ(p.getParameter<long long>("i64"), -9000000000LL);
  EXPECT_EQ(p.getParameter<unsigned long long>("u64"), 18000000000000000000ULL);
  EXPECT_DOUBLE_EQ(p.getParameter<double>("d"), 2.5);
  // A whole number without a decimal point is accepted as a double.
  EXPECT_DOUBLE_EQ(p.getParameter<double>("di"), 4.0);
  EXPECT_EQ(p.getParameter<std::string>("s"), "text");
  auto tag = p.getParameter<edm::InputTag>("tag");
  EXPECT_EQ(tag.label(), "label");
  EXPECT_EQ(tag.instance(), "inst");
  EXPECT_EQ(tag.process(), "proc");
  // Parts left out of the text are empty, so "label" equals a tag built with an empty instance.
  EXPECT_EQ(p.getParameter<edm::InputTag>("tag1"), edm::InputTag("label", ""));
  EXPECT_EQ(p.getParameter<edm::ESInputTag>("es"), edm::ESInputTag("mod", "data"));
  EXPECT_EQ(p.getParameter<std::vector<int>>("vi"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p.getParameter<std::vector<unsigned>>("vu"), (std::vector<unsigned>{4, 5}));
  EXPECT_EQ(p.getParameter<std::vector<double>>("vd"), (std::vector<double>{1.5, 2}));
  EXPECT_EQ(p.getParameter<std::vector<std::string>>("vs"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.getParameter<std::vector<bool>>("vb"), (std::vector<bool>{true, false}));
  EXPECT_EQ(p.getParameter<std::vector<edm::InputTag>>("vtag")[1], edm::InputTag("b", "c"));
  // JSON has no literal for infinity, so it is written as a string; other strings, such as "high"
  // in the next test, are refused as doubles.
  EXPECT_TRUE(std::isinf(p.getParameter<double>("inf")));
  auto nested = p.getParameter<ParameterSet>("nested");
  EXPECT_EQ(nested.getParameter<int>("x"), 1);
  EXPECT_EQ(nested.getParameter<ParameterSet>("deeper").getParameter<std::string>("y"), "z");
  auto sets = p.getParameter<std::vector<ParameterSet>>("sets");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].getParameter<int>("k"), 2);
}

TEST(ParameterSet, ErrorsNameFullPathAndExpectedType) {
  auto p = parse(R"({ "modules": { "vfe": { "ProcessorParameters": { "threshold": "high", "n": -1, "f": 1.5,
                   "list": [1, "x"] } } } })");
  // Each step returns a nested set, yet the messages below must give the path from the top, so a
  // nested set has to carry its own path along.
  auto proc = p.getParameter<ParameterSet>("modules").getParameter<ParameterSet>("vfe").getParameter<ParameterSet>(
      "ProcessorParameters");
  struct Case {
    std::function<void()> get;
    std::vector<std::string> mustContain;
  };
  // Each case pairs a failing read with fragments its message must contain. List elements are
  // counted from 0, so the "x" in [1, "x"] is reported as list[1]. In the last case the default 3
  // does not hide the error: a default stands in for an absent value, not for one of the wrong
  // type.
  std::vector<Case> cases = {
      {[&] { proc.getParameter<double>("threshold"); },
       {"modules.vfe.ProcessorParameters.threshold", "double", "string"}},
      {[&] { proc.getParameter<double>("absent"); }, {"modules.vfe.ProcessorParameters.absent", "missing", "double"}},
      {[&] { proc.getParameter<unsigned>("n"); }, {"ProcessorParameters.n", "unsigned int", "negative"}},
      {[&] { proc.getParameter<int>("f"); }, {"ProcessorParameters.f", "int", "fractional"}},
      {[&] { proc.getParameter<std::vector<int>>("list"); }, {"ProcessorParameters.list[1]", "int"}},
      {[&] { proc.getParameter<ParameterSet>("threshold"); }, {"threshold", "ParameterSet"}},
      {[&] { proc.getUntrackedParameter<int>("threshold", 3); }, {"threshold", "int"}},
  };
  for (const auto& c : cases) {
    auto msg = configError(c.get);
    for (const auto& s : c.mustContain)
      EXPECT_NE(msg.find(s), std::string::npos) << "'" << s << "' not in: " << msg;
  }
}

TEST(ParameterSet, UntrackedDefaultsExistenceAndNames) {
  auto p = parse(R"({ "z": 1, "a": 2.5, "m": "s", "@type": "X" })");
  EXPECT_EQ(p.getUntrackedParameter<int>("z", 5), 1);
  EXPECT_EQ(p.getUntrackedParameter<int>("missing", 5), 5);
  EXPECT_EQ(p.getUntrackedParameter<std::string>("missing", "dflt"), "dflt");
  EXPECT_TRUE(p.exists("a"));
  EXPECT_FALSE(p.exists("b"));
  EXPECT_TRUE(p.existsAs<double>("a"));
  // The name exists, but 2.5 has a fraction and cannot be read as an int.
  EXPECT_FALSE(p.existsAs<int>("a"));
  EXPECT_FALSE(p.existsAs<std::string>("a"));
  EXPECT_TRUE(p.existsAs<int>("z"));
  // File order, framework entries left out.
  EXPECT_EQ(p.getParameterNames(), (std::vector<std::string>{"z", "a", "m"}));
}

TEST(ParameterSet, BuildersAndEquality) {
  ParameterSet a;
  a.addParameter<double>("x", 1.5).addParameter<std::vector<int>>("v", {1, 2}).addParameter("s", "text");
  ParameterSet nested;
  nested.addParameter<edm::InputTag>("tag", edm::InputTag("l", "i"));
  a.addParameter<ParameterSet>("nested", nested);
  auto b = parse(R"({ "x": 1.5, "v": [1, 2], "s": "text", "nested": { "tag": "l:i" } })");
  // The nested tag was added as an InputTag on one side and parsed from the string "l:i" on the
  // other; equality must not depend on which way a value came in.
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.getParameter<ParameterSet>("nested").getParameter<edm::InputTag>("tag").instance(), "i");
  ParameterSet c = a;  // copies are independent
  // Adding a name that is already there replaces its value, here 1.5 by 2.0, in the copy alone.
  c.addParameter<double>("x", 2.0);
  EXPECT_NE(a, c);
  EXPECT_DOUBLE_EQ(a.getParameter<double>("x"), 1.5);
}

TEST(ParameterSet, MalformedFileNamesLineAndColumn) {
  // Lines and columns count from 1: the stray bracket is on the third line, after two spaces, the
  // quoted b, a colon and a space, which puts it in column 8.
  auto msg = configError([] { ParameterSet::fromJsonText("{\n  \"a\": 1,\n  \"b\": ]\n}", "bad.json"); });
  EXPECT_NE(msg.find("bad.json:3:8"), std::string::npos) << msg;
}

TEST(ParameterSet, IncludeMergesSharedBlocksFirst) {
  TempDir dir;
  dir.write("shared.json", R"({ "threshold": 1.0, "mode": "sum", "inner": { "k": 1 } })");
  // The include is found beside the job file by its bare name. Its entries go in first and the
  // object's own entries then override them, so threshold ends as 2.0 while mode and inner come
  // from the shared file.
  auto job = dir.write("job.json", R"({ "algo": { "@include": "shared.json", "threshold": 2.0 } })");
  auto algo = ParameterSet::fromFile(job).getParameter<ParameterSet>("algo");
  EXPECT_DOUBLE_EQ(algo.getParameter<double>("threshold"), 2.0);
  EXPECT_EQ(algo.getParameter<std::string>("mode"), "sum");
  // An overridden entry keeps the place it had in the shared file.
  EXPECT_EQ(algo.getParameterNames(), (std::vector<std::string>{"threshold", "mode", "inner"}));

  // The file names itself, so reading must notice the repeat instead of recursing.
  dir.write("loop.json", R"({ "@include": "loop.json" })");
  auto loop = dir.write("job2.json", R"({ "a": { "@include": "loop.json" } })");
  EXPECT_NE(configError([&] { ParameterSet::fromFile(loop); }).find("includes itself"), std::string::npos);
  auto missingInclude = dir.write("job3.json", R"({ "a": { "@include": "nowhere.json" } })");
  EXPECT_NE(configError([&] { ParameterSet::fromFile(missingInclude); }).find("nowhere.json"), std::string::npos);
}

TEST(ParameterSet, FileInPathResolvesJobFolderThenDataRoots) {
  TempDir dir;
  dir.write("map.txt", "1 2 3\n");
  auto job = dir.write("job.json", R"({ "file": "map.txt", "fromRoot": "platform/framework/ParameterSet.h",
                                        "gone": "no/such/file.txt" })");
  // Loading succeeds although "gone" names no existing file: the lookup happens when the parameter
  // is read, so the error can name both the file and the parameter.
  auto p = ParameterSet::fromFile(job);
  EXPECT_EQ(std::filesystem::path(p.getParameter<edm::FileInPath>("file").fullPath()),
            (dir.path / "map.txt").lexically_normal());
  // This file is not in the job folder, so it must come from a data root; the test needs the
  // source header to be reachable there.
  EXPECT_TRUE(std::filesystem::exists(p.getParameter<edm::FileInPath>("fromRoot").fullPath()));
  EXPECT_THROW_CATEGORY(p.getParameter<edm::FileInPath>("gone"), "FileInPathError", "no/such/file.txt", "'gone'");
}

TEST(InputTag, ParsesAndEncodes) {
  // encode() drops empty parts at the end but keeps an empty one in the middle: "a::c" must not
  // shrink to "a:c", which would turn the process into an instance.
  struct Case {
    const char* text;
    const char *label, *instance, *process, *encoded;
  } cases[] = {
      {"a", "a", "", "", "a"},        {"a:b", "a", "b", "", "a:b"}, {"a:b:c", "a", "b", "c", "a:b:c"},
      {"a::c", "a", "", "c", "a::c"}, {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    edm::InputTag t(c.text);
    EXPECT_EQ(t.label(), c.label);
    EXPECT_EQ(t.instance(), c.instance);
    EXPECT_EQ(t.process(), c.process);
    EXPECT_EQ(t.encode(), c.encoded);
  }
  EXPECT_THROW(edm::InputTag("a:b:c:d"), edm::Exception);
}

TEST(ParameterSet, HostileJobFilesGetClearErrors) {
  // Deep nesting (once a stack overflow), numbers beyond double, duplicate keys.
  const std::string deep = "{ \"a\": " + std::string(10000, '[') + std::string(10000, ']') + " }";
  struct Case {
    std::string text;
    const char* expected;
  };
  // The value 1e400 is beyond the largest double, about 1.8e308, and sits on the third line of its
  // text. A repeated key is an error at any level, and the message names the object that holds it.
  const Case cases[] = {
      {deep, "job.json:1:"},
      {"{ \"o\": " + std::string(10000, '{') + std::string(10000, '}') + " }", "nest deeper than 200 levels"},
      {"{\n \"a\": 1,\n \"x\": 1e400\n}", "job.json:3: malformed job file: number overflow"},
      {R"({ "a": 1, "b": { "c": 1, "c": 2 } })", "key 'c' appears twice in object 'b'"},
      {R"({ "a": 1, "a": 2 })", "key 'a' appears twice in the top object"},
      // Brackets inside strings and comments do not count as nesting.
  };
  // The failure output shows 40 characters at most, as the nested texts run to over 20,000.
  for (const Case& c : cases)
    EXPECT_NE(configError([&] { parse(c.text); }).find(c.expected), std::string::npos) << c.text.substr(0, 40);
  // Both runs of 300 exceed the limit of 200 levels, so parsing works only if neither is counted.
  // The line break ends the comment, so "t" is still read.
  const std::string brackets = "{ \"s\": \"" + std::string(300, '[') + "\", // " + std::string(300, '{') +
                               "\n \"t\": 1 }";
  EXPECT_EQ(parse(brackets).getParameter<int>("t"), 1);
}

TEST(ParameterSet, IntegerConversionsAreRangeChecked) {
  struct Case {
    const char* value;
    bool fitsLongLong, fitsUnsignedLongLong;
  };
  // Values at the edges of the 64-bit types, mostly written as doubles. The first is 2^63, one
  // above the signed maximum; as a double that maximum rounds up to 2^63, so a plain "not greater
  // than" check would let it through. The next pair of edges is 2^64, as an integer and as a
  // double. The last value is 2^63 - 1024, the largest double below 2^63, and must fit both types.
  for (const Case& c : {Case{"9223372036854775808.0", false, true}, Case{"9.3e18", false, true},
                        Case{"18446744073709551616", false, false}, Case{"1.8446744073709552e19", false, false},
                        Case{"-9223372036854775808.0", true, false}, Case{"9223372036854774784.0", true, true}}) {
    auto p = parse(std::string("{ \"seed\": ") + c.value + " }");
    if (c.fitsLongLong)
      EXPECT_NO_THROW(p.getParameter<long long>("seed")) << c.value;
    else
      EXPECT_NE(configError([&] { p.getParameter<long long>("seed"); }).find("out of range"), std::string::npos)
          << c.value;
    // The failing values include a negative one as well as ones that are too large, so the wording
    // of the message is left open.
    if (c.fitsUnsignedLongLong)
      EXPECT_NO_THROW(p.getParameter<unsigned long long>("seed")) << c.value;
    else
      EXPECT_NE(configError([&] { p.getParameter<unsigned long long>("seed"); }), "") << c.value;
  }
  // 2^32 and, below, 2^31 are each one past the largest value of a 32-bit unsigned and signed
  // integer.
  EXPECT_NE(configError([&] { parse(R"({ "n": 4294967296.0 })").getParameter<unsigned>("n"); }).find("out of range"),
            std::string::npos);
  EXPECT_NE(configError([&] { parse(R"({ "n": 2147483648.0 })").getParameter<int>("n"); }).find("out of range"),
            std::string::npos);
}

TEST(ParameterSet, OnlyRegularFilesAndBoundedIncludeChains) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "folder");
  EXPECT_NE(configError([&] { ParameterSet::fromFile((dir.path / "folder").string()); }).find("not a regular file"),
            std::string::npos);
  // This device never reaches an end, so the kind of file must be checked before reading starts,
  // for the job file and for includes alike.
  EXPECT_NE(configError([&] { ParameterSet::fromFile("/dev/zero"); }).find("not a regular file"), std::string::npos);
  auto devInclude = dir.write("dev.json", R"({ "a": { "@include": "/dev/zero" } })");
  EXPECT_NE(configError([&] { ParameterSet::fromFile(devInclude); }).find("not a regular file"), std::string::npos);
  auto dirInclude = dir.write("dir.json", R"({ "a": { "@include": "folder" } })");
  EXPECT_NE(configError([&] { ParameterSet::fromFile(dirInclude); }).find("not a regular file"), std::string::npos);

  // A chain of includes: 64 deep is read, one more is refused (a chain of 20,000 once overflowed the stack).
  auto chain = [&](unsigned n) {
    // Each file includes the next and the last holds the leaf. The job starts at c1, so n = 64
    // reads c1 to c64, which is 64 includes. A second call overwrites the files of the first, so
    // the old leaf in c64 becomes one more link.
    for (unsigned i = 0; i < n; ++i)
      dir.write("c" + std::to_string(i) + ".json", "{ \"@include\": \"c" + std::to_string(i + 1) + ".json\" }");
    dir.write("c" + std::to_string(n) + ".json", R"({ "leaf": 7 })");
    return dir.write("chain.json", R"({ "a": { "@include": "c1.json" } })");
  };
  EXPECT_EQ(ParameterSet::fromFile(chain(ParameterSet::kMaxIncludeDepth))
                .getParameter<ParameterSet>("a")
                .getParameter<int>("leaf"),
            7);
  // The limit is spelled out in the expected text, so a change of kMaxIncludeDepth has to be made
  // here too.
  EXPECT_NE(configError([&] { ParameterSet::fromFile(chain(20000)); }).find("includes nest deeper than 64"),
            std::string::npos);
}
