// The reader: bound inputs, booking checks, gzip files and the loading function.

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/framework/Exception.h"
#include "platform/mva/LoadTMVAWeights.h"
#include "platform/mva/Reader.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/WeightFileFixtures.h"

using namespace mvatest;

namespace {

  // (0.75 * [x >= 1] + 0.25 * [y >= 2]) with yes/no leaves, over the variables x, y.
  WeightFile twoTrees() {
    // The second argument of a split node is the variable's index in the file, 0 for x and 1 for
    // y. The tree weights add up to 1, so the four possible outputs are -1 (neither cut passed),
    // -0.5 (only y), 0.5 (only x) and 1 (both).
    WeightFile f;
    f.trees = {tree("0.75", node('s', 0, "1", 1, leaf('l', -1) + leaf('r', 1))),
               tree("0.25", node('s', 1, "2", 1, leaf('l', -1) + leaf('r', 1)))};
    return f;
  }

  template <typename F>
  void expectThrow(F&& f, const std::string& category, const std::string& part) {
    // Callers hand over a lambda, so commas in its braces never reach the macro, where the
    // preprocessor would split them into separate arguments. The part may be a fragment of the
    // message.
    EXPECT_THROW_CATEGORY(f(), category, part);
  }

  TEST(Reader, EvaluatesTheBoundValuesAtEachCall) {
    TempFile file(twoTrees().text());
    float x = 0, y = 0;
    TMVA::Reader reader("!Color:Silent:!Error");
    // The reader keeps the address, not the value, so x and y must stay alive for as long as it
    // evaluates.
    reader.AddVariable("x", &x);
    reader.AddVariable("y", &y);
    reco::details::loadTMVAWeights(&reader, "BDT::bdt", file.path(), false);
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("BDT::bdt", 0), -1.0);
    // No call tells the reader about the change; the next evaluation picks it up through the
    // address. A value equal to the cut goes right, giving 0.75 - 0.25 = 0.5.
    x = 1;
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("BDT::bdt"), 0.5);
    y = 2;
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("BDT::bdt"), 1.0);
  }

  TEST(Reader, SeveralMethodsUnderTheirTags) {
    TempFile a(twoTrees().text());
    WeightFile g = twoTrees();
    // With gradient boosting the output is 2 / (1 + exp(-2 * sum)) - 1 over the summed leaf
    // responses. Here x = 3 reaches the right leaf with 0.5, so the exponent is -1 and the result
    // about 0.462.
    g.options = option("BoostType", "Grad");
    g.weightsAttributes = "AnalysisType=\"1\"";
    g.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1, "0.5", "-0.5") + leaf('r', 1, "0.5", "0.5")))};
    TempFile b(g.text());
    float x = 3, y = 0;
    TMVA::Reader reader;
    reader.AddVariable("x", &x);
    reader.AddVariable("y", &y);
    reader.BookMVA("ada", a.path());
    reader.BookMVA("grad", b.path());
    // Both methods read the same bound x and y. The first gives 0.75 - 0.25 = 0.5, the second its
    // own value, so neither booking replaced the other.
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("ada"), 0.5);
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("grad"), 2.0 / (1.0 + std::exp(-1.0)) - 1.0);
  }

  TEST(Reader, ReadsGzipCompressedFiles) {
    const std::string text = twoTrees().text();
    // Starts empty and only supplies a path with the .gz ending; the compressed bytes are written
    // over it below.
    TempFile gz("", ".weights.xml.gz");
    gzFile out = gzopen(gz.path().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    // Closing flushes the remaining compressed data and the trailer, so it has to come before the
    // booking, which would otherwise find a truncated stream.
    gzclose(out);
    float x = 1, y = 0;
    TMVA::Reader reader;
    reader.AddVariable("x", &x);
    reader.AddVariable("y", &y);
    reader.BookMVA("BDT::bdt", gz.path());
    EXPECT_DOUBLE_EQ(reader.EvaluateMVA("BDT::bdt"), 0.5);
  }

  TEST(Reader, CorruptGzipFileIsNamed) {
    const std::string text = twoTrees().text();
    TempFile gz("", ".weights.xml.gz");
    gzFile out = gzopen(gz.path().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    // Damage the compressed stream past its header.
    std::string bytes;
    {
      // The enclosing block closes this stream before the same path is truncated and rewritten.
      std::ifstream in(gz.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A gzip header without optional fields takes 10 bytes, so starting at 12 keeps the magic
    // number and the file still counts as gzip. The mask is not zero, so each later byte really
    // changes, the checksum in the trailer included.
    for (std::size_t i = 12; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    // The temporary stream is destroyed at the end of this statement, which puts the bytes on disk
    // before the booking reads them.
    std::ofstream(gz.path(), std::ios::binary | std::ios::trunc) << bytes;
    float x = 1, y = 0;
    TMVA::Reader reader;
    // The variables match the file's, so the refusal can only come from reading it.
    reader.AddVariable("x", &x);
    reader.AddVariable("y", &y);
    expectThrow([&] { reader.BookMVA("BDT::bdt", gz.path()); }, "MVAWeightFile",
                "weight file '" + gz.path() + "': cannot be read");
  }

  struct MismatchCase {
    const char* name;
    // Names in the order in which they are added to the reader, which is part of what must match.
    std::vector<std::string> variables;
  };

  class ReaderVariableMismatch : public testing::TestWithParam<MismatchCase> {};

  TEST_P(ReaderVariableMismatch, IsRefused) {
    TempFile file(twoTrees().text());
    // Sized once before any address is taken, since growing the vector later would leave the
    // reader with dangling pointers. For the empty list no variable is added at all.
    std::vector<float> storage(GetParam().variables.size());
    TMVA::Reader reader;
    for (std::size_t i = 0; i < storage.size(); ++i)
      reader.AddVariable(GetParam().variables[i], &storage[i]);
    // The expected text stops at the open parenthesis because the reader's own list differs from
    // case to case.
    expectThrow([&] { reader.BookMVA("BDT::bdt", file.path()); }, "MVAWeightFile",
                "weight file '" + file.path() + "': its variables (x, y) do not match the reader's (");
    // Nothing was booked.
    expectThrow([&] { reader.EvaluateMVA("BDT::bdt"); }, "MVAConfiguration", "no method booked under 'BDT::bdt'");
  }

  // "Swapped" has the right names in the wrong order, and "Renamed" has the right count with one
  // wrong name, so comparing sets or sizes alone would not pass.
  INSTANTIATE_TEST_SUITE_P(Lists, ReaderVariableMismatch,
                           testing::Values(MismatchCase{"Swapped", {"y", "x"}}, MismatchCase{"Fewer", {"x"}},
                                           MismatchCase{"More", {"x", "y", "z"}}, MismatchCase{"Renamed", {"x", "z"}},
                                           MismatchCase{"None", {}}),
                           [](const auto& info) { return std::string(info.param.name); });

  TEST(Reader, SpectatorsMustMatchWhenDeclared) {
    WeightFile f = twoTrees();
    f.spectators = "<Spectators NSpec=\"1\"><Spectator SpecIndex=\"0\" Expression=\"pt\"/></Spectators>";
    TempFile file(f.text());
    float x = 1, y = 0, s = 0;
    {
      // Without spectators in the reader the file's are ignored.
      TMVA::Reader reader;
      reader.AddVariable("x", &x);
      reader.AddVariable("y", &y);
      reader.BookMVA("m", file.path());
      EXPECT_DOUBLE_EQ(reader.EvaluateMVA("m"), 0.5);
    }
    {
      TMVA::Reader reader;
      reader.AddVariable("x", &x);
      reader.AddVariable("y", &y);
      // One spectator on each side, so the counts agree and only the name differs.
      reader.AddSpectator("eta", &s);
      expectThrow([&] { reader.BookMVA("m", file.path()); }, "MVAWeightFile",
                  "its spectators (pt) do not match the reader's (eta)");
    }
  }

  TEST(Reader, MisuseIsRefused) {
    TempFile file(twoTrees().text());
    expectThrow([] { TMVA::Reader r("!Color:Sparkle"); }, "MVAConfiguration", "unknown option 'Sparkle'");
    float x = 0, y = 0;
    TMVA::Reader reader("V");
    EXPECT_TRUE(reader.verbose());
    // The refused call must leave nothing behind: had it recorded x, the list would become (x, x,
    // y) and the booking below would fail.
    expectThrow([&] { reader.AddVariable("x", nullptr); }, "MVAConfiguration", "null address");
    reader.AddVariable("x", &x);
    reader.AddVariable("y", &y);
    reader.BookMVA("BDT::bdt", file.path());
    expectThrow([&] { reader.BookMVA("BDT::bdt", file.path()); }, "MVAConfiguration", "already booked");
    // The address is valid here, so the refusal comes from the earlier successful booking alone.
    expectThrow([&] { reader.AddVariable("z", &x); }, "MVAConfiguration", "added after a method was booked");
    expectThrow([&] { reader.EvaluateMVA("BDT::other"); }, "MVAConfiguration", "no method booked under 'BDT::other'");
    expectThrow([&] { reco::details::loadTMVAWeights(nullptr, "BDT::bdt", file.path()); }, "MVAConfiguration",
                "no reader given for weight file '" + file.path() + "'");
  }

}  // namespace
