// The evaluator by input name.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/mva/TMVAEvaluator.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/WeightFileFixtures.h"

using namespace mvatest;

namespace {

  constexpr const char* kOptions = "!Color:Silent:!Error";
  constexpr const char* kMethod = "BDT::bdt";

  // Purity leaves over b, a, c (file order deliberately not alphabetical):
  // (0.5 * (a >= 1 ? 0.9 : 0.1) + 0.5 * (c >= 2 ? 0.8 : 0.3)) / 1, b unused.
  WeightFile threeInputs() {
    WeightFile f;
    // Makes the trees answer with the purity of the leaf reached instead of -1 or 1, so results
    // lie between 0 and 1.
    f.options = option("UseYesNoLeaf", "False");
    f.variables = {"b", "a", "c"};
    f.spectators = "<Spectators NSpec=\"1\"><Spectator SpecIndex=\"0\" Expression=\"pt\"/></Spectators>";
    // Split indices follow the file order b, a, c, so 1 is a and 2 is c. Values handed over in the
    // map's alphabetical order would put b into a's place: with a = 1, b = -5, c = 0 the result
    // would be 0.2 instead of 0.6.
    f.trees = {tree("0.5", node('s', 1, "1", 1, leaf('l', -1, "0.1") + leaf('r', 1, "0.9"))),
               tree("0.5", node('s', 2, "2", 1, leaf('l', -1, "0.3") + leaf('r', 1, "0.8")))};
    return f;
  }

  template <typename F>
  void expectThrow(F&& f, const std::string& category, const std::string& part) {
    EXPECT_THROW_CATEGORY(f(), category, part);
  }

  TEST(TMVAEvaluator, EvaluatesByName) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    EXPECT_FALSE(bdt.isInitialized());
    bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {}, false, false);
    EXPECT_TRUE(bdt.isInitialized());
    // Extra entries are ignored; the result is narrowed to float.
    const std::map<std::string, float> in{{"a", 1.f}, {"b", -5.f}, {"c", 0.f}, {"zzz", 3.f}};
    // The comparison is exact, so the expected value repeats the rounding: leaf purities as float,
    // the sum in double, the result back to float. Writing 0.9 without the f could differ in the
    // last bit.
    EXPECT_EQ(bdt.evaluate(in, false), static_cast<float>((0.5 * double(0.9f) + 0.5 * double(0.3f)) / 1.0));
    EXPECT_EQ(bdt.evaluate({{"a", 0.f}, {"b", 0.f}, {"c", 2.f}}),
              static_cast<float>((0.5 * double(0.1f) + 0.5 * double(0.8f)) / 1.0));
  }

  TEST(TMVAEvaluator, MissingInputIsNamed) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {}, false, false);
    expectThrow(
        [&] {
          // No split uses b, yet its value is still required: each variable given to initialize
          // needs an entry in the map.
          bdt.evaluate({{"a", 1.f}, {"c", 0.f}});
        },
        "MVAConfiguration", "no value for the variable 'b' of weight file '" + file.path() + "'");
    // With all three missing the message names a, although b comes first in the file.
    expectThrow([&] { bdt.evaluate({}); }, "MVAConfiguration", "no value for the variable 'a'");
  }

  TEST(TMVAEvaluator, SpectatorsAreCheckedOnlyWhenAsked) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    // The spectator list equals the file's, so initialize accepts it; whether the map must hold pt
    // is decided at each evaluate call by the last argument.
    bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {"pt"}, false, false);
    const std::map<std::string, float> in{{"a", 1.f}, {"b", 0.f}, {"c", 0.f}};
    const float without = bdt.evaluate(in, false);
    expectThrow([&] { bdt.evaluate(in, true); }, "MVAConfiguration", "no value for the spectator 'pt'");
    // Works on a copy, leaving the original map without pt.
    auto with = in;
    with["pt"] = 40.f;
    // A spectator is only checked for presence; its value does not enter the result, so both calls
    // agree exactly.
    EXPECT_EQ(bdt.evaluate(with, true), without);
  }

  TEST(TMVAEvaluator, VariableListMustMatchTheFile) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    expectThrow(
        [&] {
          bdt.initialize(kOptions, kMethod, file.path(), {"a", "b", "c"}, {}, false, false);
        },
        "MVAWeightFile", "its variables (b, a, c) do not match the reader's (a, b, c)");
    // The names are the same and only a and b are swapped. After the refusal the evaluator still
    // reports itself as uninitialized, so a failed first call leaves no half-built state.
    EXPECT_FALSE(bdt.isInitialized());
  }

  TEST(TMVAEvaluator, FailedInitializeKeepsThePreviousConfiguration) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {}, false, false);
    const std::map<std::string, float> in{{"a", 1.f}, {"b", 0.f}, {"c", 2.f}};
    const float before = bdt.evaluate(in);
    // The evaluator already holds a working forest, and only the path is bad. The new
    // configuration must therefore replace the old one only after loading has succeeded.
    EXPECT_THROW(bdt.initialize(kOptions, kMethod, file.path() + ".missing", {"b", "a", "c"}, {}, false, false),
                 vyr::Exception);
    // The same input still gives 0.5 * 0.9 + 0.5 * 0.8 = 0.85, rounded to float as before.
    EXPECT_EQ(bdt.evaluate(in), before);
  }

  TEST(TMVAEvaluator, MisuseIsRefused) {
    TempFile file(threeInputs().text());
    TMVAEvaluator bdt;
    // Has to run before any successful initialize. The empty map would be an error too, but the
    // missing initialization is reported first.
    expectThrow([&] { bdt.evaluate({}); }, "MVAConfiguration", "evaluate called before initialize");
    expectThrow(
        [&] {
          // The two trailing flags are set one at a time, here and in the next call, so each is
          // shown to be refused by itself.
          bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {}, true, false);
        },
        "MVAConfiguration", "a converted forest or an imposed AdaBoost response is not offered");
    expectThrow(
        [&] {
          bdt.initialize(kOptions, kMethod, file.path(), {"b", "a", "c"}, {}, false, true);
        },
        "MVAConfiguration", "not offered");
    expectThrow(
        [&] {
          // File, variables and flags are all acceptable here, which leaves the option string as
          // the only cause.
          bdt.initialize("Bogus", kMethod, file.path(), {"b", "a", "c"}, {}, false, false);
        },
        "MVAConfiguration", "unknown option 'Bogus'");
  }

  TEST(TMVAEvaluator, ManyInputs) {
    // More inputs than the evaluator keeps on its stack.
    WeightFile f;
    // Drops the fixture's default variables, so that v0 gets index 0 and v99 index 99.
    f.variables.clear();
    std::map<std::string, float> in;
    for (int i = 0; i < 100; ++i) {
      f.variables.push_back("v" + std::to_string(i));
      in["v" + std::to_string(i)] = static_cast<float>(i);
    }
    // The only split reads the last variable, so the answer is right only if the value at index 99
    // arrives. The cut is 99: the value 99 goes right and gives 1, while 98 goes left and gives
    // -1.
    f.trees = {tree("1", node('s', 99, "99", 1, leaf('l', -1) + leaf('r', 1)))};
    TempFile file(f.text());
    TMVAEvaluator bdt;
    bdt.initialize(kOptions, kMethod, file.path(), f.variables, {}, false, false);
    EXPECT_EQ(bdt.evaluate(in), 1.f);
    in["v99"] = 98.f;
    EXPECT_EQ(bdt.evaluate(in), -1.f);
  }

}  // namespace
