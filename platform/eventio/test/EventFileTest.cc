// Event files written and read directly: every stored type back unchanged with each compression,
// events in id order and the same by random access, damaged files as clear errors, no file left
// by a writer that is not closed, and the keep/drop rules.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/eventio/EventFile.h"
#include "platform/eventio/OutputCommands.h"
#include "platform/eventio/test/Samples.h"
#include "platform/testing/ExpectThrow.h"

using namespace edm::eventio;
using namespace eventio_test;
namespace fs = std::filesystem;

namespace {

  // One entry per registered product, in registry order; the callers pair it with the indices 0 to
  // 6 that they hand to writeEvent.
  std::vector<StoredProductDescription> describe(const edm::ProductRegistry& r) {
    std::vector<StoredProductDescription> out;
    for (const auto& p : r.products())
      out.push_back({ProductSerializerRegistry::instance().find(p.type), p.moduleLabel, p.instance, p.process});
    return out;
  }

  // Event n of the samples has id (1, 1 + n / 3, n + 1); they are written in the given order.
  edm::EventID sampleId(int n) { return edm::EventID(1, 1 + unsigned(n) / 3, unsigned(n) + 1); }

  void writeSamples(const std::string& path, Compression c, const std::vector<int>& order) {
    const auto registry = sampleRegistry();
    EventFileWriter writer(path, c, c == Compression::Zlib ? 6 : 3);
    writer.writeRegistry(describe(registry));
    edm::EventPrincipal p(&registry, edm::StreamID(0));
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6};
    // One principal serves all events, so each pass resets it to the new id before filling it.
    for (int n : order) {
      p.reset(sampleId(n));
      fillSample(p, n);
      writer.writeEvent(p, all);
    }
    writer.close();
  }

  std::vector<int> range(int n) {
    std::vector<int> v(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
      v[std::size_t(i)] = i;
    return v;
  }

  // Here i is a position in the chain and n the number of the sample expected there; they differ
  // once files are written out of order. The expected event is generated afresh, so nothing is
  // compared with what the writer held in memory.
  void expectSample(const EventFileChain& chain, std::size_t i, int n) {
    edm::EventPrincipal read(&chain.registry(), edm::StreamID(0));
    read.reset(chain.eventID(i));
    chain.readEvent(i, read);
    // Declared before the principal that points to it, so it outlives that principal.
    const auto registry = sampleRegistry();
    edm::EventPrincipal expected(&registry, edm::StreamID(0));
    expected.reset(sampleId(n));
    fillSample(expected, n);
    EXPECT_TRUE(samePrincipals(read, expected)) << "event " << i;
  }

  std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

}  // namespace

TEST(EventFile, EveryStoredTypeComesBackUnchangedWithEachCompression) {
  // Each compression gets its own file name, so no pass writes over a file that an earlier one has
  // read.
  for (auto c : {Compression::None, Compression::Zlib, Compression::Zstd}) {
    const std::string path = "roundtrip-" + std::to_string(int(c)) + ".vxe";
    writeSamples(path, c, range(5));
    EventFileChain chain({path});
    ASSERT_EQ(chain.size(), 5u);
    ASSERT_EQ(chain.products().size(), std::size_t(kNProducts));
    EXPECT_EQ(chain.products()[kGenerator].serializer->persistentName(), "edmHepMCProduct");
    for (int n = 0; n < 5; ++n)
      expectSample(chain, std::size_t(n), n);
  }
}

TEST(EventFile, EventsComeInIdOrderAndRandomAccessReadsTheSameEvents) {
  writeSamples("order-a.vxe", Compression::Zstd, {4, 0, 6, 2});
  writeSamples("order-b.vxe", Compression::Zstd, {3, 1, 5});
  EventFileChain chain({"order-a.vxe", "order-b.vxe"});
  // Events are sorted within a file but not merged across files: the first file's samples 4, 0, 6,
  // 2 come out as 0, 2, 4, 6, then the second's 3, 1, 5 as 1, 3, 5. So sample 6 precedes sample 1
  // although its id is higher.
  const std::vector<int> sequence{0, 2, 4, 6, 1, 3, 5};
  ASSERT_EQ(chain.size(), sequence.size());
  for (std::size_t i = 0; i < sequence.size(); ++i)
    EXPECT_EQ(chain.eventID(i), sampleId(sequence[i]));
  auto order = range(int(sequence.size()));
  // The fixed seed gives the same shuffle on each run of a build, so a failure can be repeated.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int i : order)
    expectSample(chain, std::size_t(i), sequence[std::size_t(i)]);
  // Seven events have indices 0 to 6, so 7 is the first one outside.
  EXPECT_THROW_CATEGORY(chain.eventID(7), "LogicError", "event 7 of 7");
}

TEST(EventFile, DamagedTruncatedForeignOrMissingFilesAreClearErrors) {
  writeSamples("good.vxe", Compression::Zstd, range(5));
  const std::string good = bytesOf("good.vxe");
  // Opens the chain and reads each event, so damage is caught whether it is noticed on opening or
  // not until an event record is read.
  auto readAll = [](const std::string& path) {
    EventFileChain chain({path});
    edm::EventPrincipal p(&chain.registry(), edm::StreamID(0));
    for (std::size_t i = 0; i < chain.size(); ++i) {
      p.reset(chain.eventID(i));
      chain.readEvent(i, p);
    }
  };
  // Flips a single bit in a copy; the XOR changes the byte whatever its value, so the result
  // always differs from the good file.
  auto flip = [&](std::size_t at) {
    std::string b = good;
    b[at] = char(b[at] ^ 0x10);
    return b;
  };
  std::string wrongVersion = good;
  wrongVersion[8] = 7;
  // The checksum over the first 16 bytes is computed again and stored right after them. Without
  // this the file would fail with a checksum mismatch, as the flipped header byte does, and the
  // version check would not be reached.
  const auto headerCrc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(wrongVersion.data()), 16));
  std::memcpy(wrongVersion.data() + 16, &headerCrc, 4);
  struct Case {
    const char* name;
    std::string bytes;
    const char* category;
    std::vector<const char*> texts;
  };
  // The flip positions rely on the layout: the middle of the file must fall in an event record, 30
  // bytes before the end in the index record, and byte 13 in the checksummed header. Changes to
  // the sample sizes or to the end of the file can move them. The foreign file has 200 bytes so
  // that it is refused for its content and not for being too short.
  const std::vector<Case> cases = {
      {"truncated", good.substr(0, good.size() * 2 / 3), "FileReadError", {"trailer", "truncated"}},
      {"event byte flipped", flip(good.size() / 2), "FileReadError", {"event record", "run 1", "checksum mismatch"}},
      {"index byte flipped", flip(good.size() - 30), "FileReadError", {"index record at byte", "checksum mismatch"}},
      {"header byte flipped", flip(13), "FileReadError", {"header", "checksum mismatch"}},
      {"wrong version", wrongVersion, "FormatIncompatibility", {"header", "format version 7", "reads version 2"}},
      {"foreign", std::string(200, 'x'), "FormatIncompatibility", {"not an event file"}},
      {"empty", "", "FileReadError", {"0 bytes", "too few"}},
  };
  for (const auto& c : cases) {
    const std::string path = std::string("damaged-") + c.name + ".vxe";
    writeBytes(path, c.bytes);
    std::string f = "event file '" + path + "'";
    // The macro takes its texts as separate arguments, hence a branch per count. A case with more
    // than three texts needs a branch of its own, since the default compares the first text alone.
    switch (c.texts.size()) {
      case 2:
        EXPECT_THROW_CATEGORY(readAll(path), c.category, f, c.texts[0], c.texts[1]) << c.name;
        break;
      case 3:
        EXPECT_THROW_CATEGORY(readAll(path), c.category, f, c.texts[0], c.texts[1], c.texts[2]) << c.name;
        break;
      default:
        EXPECT_THROW_CATEGORY(readAll(path), c.category, f, c.texts[0]) << c.name;
    }
  }
  EXPECT_THROW_CATEGORY(readAll("no-such-file.vxe"), "FileOpenError", "no-such-file.vxe", "No such file");
}

TEST(EventFile, AWriterThatIsNotClosedLeavesNoFile) {
  // A file left by an earlier run would fail the scan at the end.
  fs::remove("unclosed.vxe");
  {
    const auto registry = sampleRegistry();
    EventFileWriter writer("unclosed.vxe", Compression::Zstd, 3);
    writer.writeRegistry(describe(registry));
    edm::EventPrincipal p(&registry, edm::StreamID(0));
    p.reset(sampleId(0));
    fillSample(p, 0);
    // The block ends without close(), so the writer's destructor runs before the directory is
    // searched, with an event already handed over.
    writer.writeEvent(p, {0, 1, 2, 3, 4, 5, 6});
  }
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("unclosed.vxe"), std::string::npos) << e.path();
}

TEST(OutputCommands, LastMatchingRuleDecides) {
  struct Case {
    std::vector<std::string> rules;
    const char *type, *label, *instance;
    bool kept;
  };
  const std::vector<Case> cases = {
      {{"keep *"}, "PCaloHits", "g4SimHits", "VexelHitsEE", true},
      {{"drop *"}, "PCaloHits", "g4SimHits", "VexelHitsEE", false},
      {{}, "PCaloHits", "g4SimHits", "VexelHitsEE", false},
      {{"drop *", "keep PCaloHits_*_*_*"}, "PCaloHits", "g4SimHits", "VexelHitsEE", true},
      {{"drop *", "keep PCaloHits_*_*_*"}, "SimTracks", "g4SimHits", "", false},
      {{"keep *", "drop *_g4SimHits_VexelHits??_*"}, "PCaloHits", "g4SimHits", "VexelHitsEE", false},
      {{"keep *", "drop *_g4SimHits_VexelHits??_*"}, "PCaloHits", "g4SimHits", "VexelHitsProw", true},
      {{"drop *", "keep PCaloHits_g4SimHits"}, "PCaloHits", "g4SimHits", "VexelHitsProw", true},
      {{"drop *", "keep *_*__*"}, "SimTracks", "g4SimHits", "", true},
      {{"drop *", "keep *_*__*"}, "PCaloHits", "g4SimHits", "VexelHitsEE", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputCommands(c.rules, "out").keep(c.type, c.label, c.instance, "SIM"), c.kept)
        << c.type << " " << c.instance << " with " << (c.rules.empty() ? "" : c.rules.back());
  // A verb without a pattern, an unknown verb, five fields instead of four, and a trailing word.
  // Each follows a valid rule, so the message must give index 1, the position of the bad one.
  for (const char* bad : {"keep", "save *", "keep a_b_c_d_e", "drop * extra"})
    EXPECT_THROW_CATEGORY(OutputCommands({"keep *", bad}, "modules.out.outputCommands"), "Configuration",
                          "modules.out.outputCommands[1]", bad);
}

// Products are their fields alone (no archive class records that damaged bytes could steer): one
// hit is a count (8 bytes) and its 26 bytes of fields; a flag byte other than 0 or 1 is refused.
TEST(EventFile, StoredProductsHoldOnlyTheirFields) {
  const auto* hits = ProductSerializerRegistry::instance().find(typeid(std::vector<PCaloHit>));
  std::vector<char> bytes;
  hits->write(edm::detail::Wrapper<std::vector<PCaloHit>>(std::make_unique<std::vector<PCaloHit>>(1)), bytes);
  EXPECT_EQ(bytes.size(), 34u);
  const auto* tracks = ProductSerializerRegistry::instance().find(typeid(std::vector<SimTrack>));
  // write appends to the vector, so the hit's bytes have to go first.
  bytes.clear();
  tracks->write(edm::detail::Wrapper<std::vector<SimTrack>>(std::make_unique<std::vector<SimTrack>>(1)), bytes);
  // With a single track stored, the last byte of the buffer is the last field of that track.
  bytes.back() = 7;  // the crossed-boundary flag
  EXPECT_THROW_CATEGORY(tracks->read(bytes.data(), bytes.size()), "FileReadError", "SimTracks", "flag of value 7");
  // A generator event: two flags, the event number, then the momentum unit.
  const auto* gen = ProductSerializerRegistry::instance().find(typeid(edm::HepMCProduct));
  bytes.clear();
  gen->write(edm::detail::Wrapper<edm::HepMCProduct>(std::make_unique<edm::HepMCProduct>(sampleGenEvent(1, 2))), bytes);
  // Two flag bytes and a four-byte event number put the momentum unit at offset 2 + 4 = 6. The
  // expected text names the value 9, so the refusal must come from reading the field and not from
  // checkGenEventData, which says "unknown units".
  bytes[6] = 9;
  EXPECT_THROW_CATEGORY(gen->read(bytes.data(), bytes.size()), "FileReadError", "unknown momentum unit 9");
}
