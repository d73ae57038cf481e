// Responses of hand-written forests against values computed by hand, and the files refused.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/framework/Exception.h"
#include "platform/mva/BDTForest.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/WeightFileFixtures.h"

using namespace mvatest;
using vyr::mva::BDTForest;

namespace {

  // A one-cut tree on variable `ivar`: left leaf background, right leaf signal.
  std::string stump(int ivar, const std::string& cut, int cType, const std::string& pl = "0.2",
                    const std::string& pr = "0.9") {
    // The leaves differ in all three possible answers: node type -1 or +1, purity `pl` or `pr`,
    // and res -0.5 or 0.25. The expected number therefore shows which of them the loader chose.
    return node('s', ivar, cut, cType, leaf('l', -1, pl, "-0.5") + leaf('r', 1, pr, "0.25"));
  }

  // Replaces the fixture's whole option text, so an empty string tests the loader's own defaults.
  WeightFile withOptions(const std::string& options, std::vector<std::string> trees) {
    WeightFile f;
    f.options = options;
    f.trees = std::move(trees);
    return f;
  }

  // Gives the expected Grad output without going through the forest. It equals tanh(sum): 0 stays
  // 0, and large sums approach -1 or 1.
  double grad(double sum) { return 2.0 / (1.0 + std::exp(-2.0 * sum)) - 1.0; }

  // One forest, one event and its answer. The fixture declares two variables unless told
  // otherwise, so `inputs` holds two floats; the forest takes a bare pointer and cannot check the
  // length.
  struct ResponseCase {
    const char* name;
    WeightFile file;
    std::vector<float> inputs;
    double expected;
  };

  std::vector<ResponseCase> responseCases() {
    const std::string ada = option("BoostType", "AdaBoost");
    const std::string adaPurity = ada + option("UseYesNoLeaf", "False");
    const std::string gradOpt = option("BoostType", "Grad");
    std::vector<ResponseCase> cases;
    // A cut exactly equal to the value goes right (x >= cut).
    cases.push_back({"CutEqualGoesRight", withOptions(ada, {tree("1", stump(0, "1.5", 1))}), {1.5f, 0.f}, 1.0});
    // 1.4999999f is the closest float below 1.5, so this and the case above pin the boundary from
    // both sides.
    cases.push_back({"BelowCutGoesLeft", withOptions(ada, {tree("1", stump(0, "1.5", 1))}), {1.4999999f, 0.f}, -1.0});
    // cType 0 inverts the comparison: equal goes left, below goes right.
    cases.push_back({"CTypeZeroEqualGoesLeft", withOptions(ada, {tree("1", stump(0, "1.5", 0))}), {1.5f, 0.f}, -1.0});
    // 1.0 >= 1.5 is false, which equals cType 0, so the walk goes right to the +1 leaf.
    cases.push_back({"CTypeZeroBelowGoesRight", withOptions(ada, {tree("1", stump(0, "1.5", 0))}), {1.0f, 0.f}, 1.0});
    // The cut is a float: "0.7" rounds down to 0.699999988f, which 0.7f equals; compared in
    // double against 0.7 the value would go left.
    cases.push_back(
        {"CutComparedInSinglePrecision", withOptions(ada, {tree("1", stump(1, "0.7", 1))}), {0.f, 0.7f}, 1.0});
    // As a float 1.00000001 becomes exactly 1, so the input 1.0f equals the cut and goes right.
    // Compared in double it would be below the cut and give -1.
    cases.push_back(
        {"CutDigitsBeyondFloat", withOptions(ada, {tree("1", stump(0, "1.00000001", 1))}), {1.0f, 0.f}, 1.0});
    // Yes/no leaves, two trees: (0.75 * (+1) + 0.25 * (-1)) / (0.75 + 0.25).
    cases.push_back({"AdaBoostYesNoTwoTrees",
                     withOptions(ada, {tree("0.75", stump(0, "1", 1)), tree("0.25", stump(1, "1", 1))}),
                     {2.f, 0.f},
                     0.5});
    // Purity leaves: (0.75 * 0.9f + 0.25 * 0.2f) / 1, with the purities as floats.
    cases.push_back({"AdaBoostPurityLeaves",
                     withOptions(adaPurity, {tree("0.75", stump(0, "1", 1)), tree("0.25", stump(1, "1", 1))}),
                     {2.f, 0.f},
                     (0.75 * double(0.9f) + 0.25 * double(0.2f)) / 1.0});
    // Boost weights are floats: 0.1 is read as 0.1f.
    cases.push_back({"BoostWeightsInSinglePrecision",
                     withOptions(adaPurity, {tree("0.1", stump(0, "1", 1)), tree("0.3", stump(1, "1", 1))}),
                     {2.f, 0.f},
                     (double(0.1f) * double(0.9f) + double(0.3f) * double(0.2f)) / (double(0.1f) + double(0.3f))});
    // RealAdaBoost and AdaCost always answer with purities.
    cases.push_back({"RealAdaBoostUsesPurity",
                     withOptions(option("BoostType", "RealAdaBoost") + option("UseYesNoLeaf", "True"),
                                 {tree("1", stump(0, "1", 1))}),
                     {2.f, 0.f},
                     double(0.9f)});
    // No UseYesNoLeaf option is given here, so the default would suggest yes/no leaves. Input 0
    // goes left and must give the purity 0.2f, not -1.
    cases.push_back({"AdaCostUsesPurity",
                     withOptions(option("BoostType", "AdaCost"), {tree("1", stump(0, "1", 1))}),
                     {0.f, 0.f},
                     double(0.2f)});
    // The first tree goes right (+1) and the second left (-1); with equal weights the mean is (1 -
    // 1) / 2 = 0.
    cases.push_back(
        {"BaggingWeightedMean",
         withOptions(option("BoostType", "Bagging"), {tree("1", stump(0, "1", 1)), tree("1", stump(1, "1", 1))}),
         {2.f, 0.f},
         0.0});
    // With no BoostType and no UseYesNoLeaf option the defaults are AdaBoost and yes/no leaves.
    cases.push_back({"DefaultsAdaBoostYesNo", withOptions("", {tree("2", stump(0, "1", 1))}), {2.f, 0.f}, 1.0});
    // Option names and the boost type are read regardless of case.
    cases.push_back({"OptionsIgnoreCase",
                     withOptions("<Option name=\"boosttype\">grad</Option><Option name=\"USEYESNOLEAF\">f</Option>",
                                 {tree("1", stump(0, "1", 1))}),
                     {2.f, 0.f},
                     grad(double(0.9f))});
    // Zero boost weights, or a sum of weights below DBL_EPSILON: the response is 0.
    cases.push_back({"ZeroBoostWeights",
                     withOptions(ada, {tree("0", stump(0, "1", 1)), tree("0", stump(1, "1", 1))}),
                     {2.f, 2.f},
                     0.0});
    // The weight is positive but below DBL_EPSILON, about 2.2e-16. A plain division would give 1;
    // the cutoff gives 0.
    cases.push_back({"BoostWeightsBelowEpsilon", withOptions(ada, {tree("1e-17", stump(0, "1", 1))}), {2.f, 0.f}, 0.0});
    // Grad, two regression trees: sum of the leaf responses 0.25 + (-0.5), then 2/(1+exp(-2 sum)) - 1.
    {
      WeightFile f = withOptions(gradOpt, {tree("1", stump(0, "1", 1)), tree("1", stump(1, "1", 1))});
      // Marks the trees as regression trees, so a leaf answers with res instead of its purity or
      // node type.
      f.weightsAttributes = "AnalysisType=\"1\"";
      // Input 2 goes right in the first tree (0.25) and input 0 left in the second (-0.5); the sum
      // -0.25 gives about -0.245.
      cases.push_back({"GradTwoTrees", f, {2.f, 0.f}, grad(0.25 + -0.5)});
      // Both trees go right: the sum 0.5 gives about 0.462.
      cases.push_back({"GradTwoTreesBothRight", f, {2.f, 2.f}, grad(0.25 + 0.25)});
      // Boost weights play no part in Grad.
      WeightFile g = withOptions(gradOpt, {tree("0", stump(0, "1", 1)), tree("7", stump(1, "1", 1))});
      g.weightsAttributes = "AnalysisType=\"1\"";
      // Both trees go left, so the sum is -0.5 - 0.5 = -1 and the output about -0.762. Applying
      // the weights 0 and 7 would give a sum of -3.5 instead.
      cases.push_back({"GradIgnoresBoostWeights", g, {0.f, 0.f}, grad(-1.0)});
    }
    // Daughters listed right before left: pos decides, not the order.
    cases.push_back({"DaughterOrderFromPos",
                     withOptions(ada, {tree("1", node('s', 0, "1", 1, leaf('r', 1) + leaf('l', -1)))}),
                     {0.f, 0.f},
                     -1.0});
    // A tree that is a single leaf.
    cases.push_back({"SingleLeafTree",
                     withOptions(ada, {tree("1", leaf('s', 1)), tree("3", stump(0, "1", 1))}),
                     {0.f, 0.f},
                     (1.0 - 3.0) / 4.0});
    // A deeper tree: right at the root, then left at the second cut (cType 0 there).
    cases.push_back(
        {"TwoLevels",
         withOptions(ada, {tree("1", node('s', 0, "0", 1,
                                          leaf('l', -1) + node('r', 1, "5", 0, leaf('l', 1) + leaf('r', -1))))}),
         {1.f, 5.f},
         1.0});
    // Purity from the old nS / nB attributes.
    {
      // Written out by hand so that it has counts but no purity attribute: the purity must come
      // from nS / (nS + nB) = 3 / 4. The one node is both root and leaf.
      const std::string old =
          "<Node pos=\"s\" depth=\"0\" IVar=\"-1\" Cut=\"0\" cType=\"1\" nS=\"3\" nB=\"1\" nType=\"1\"/>";
      // Purity leaves are needed here; with yes/no leaves the answer would be the node type, 1,
      // and the counts would not show.
      cases.push_back(
          {"PurityFromSignalAndBackground", withOptions(adaPurity, {tree("1", old)}), {0.f, 0.f}, double(3.f / 4.f)});
    }
    // A Fisher cut: 0.5 + 1 x - 1 y > 0 goes right.
    {
      // NCoef counts the constant too: fC0 and fC1 multiply the two inputs, and the last one, fC2,
      // is the constant 0.5.
      const std::string fisher = "NCoef=\"3\" fC0=\"1\" fC1=\"-1\" fC2=\"0.5\"";
      WeightFile f = withOptions(ada, {tree("1", node('s', 0, "0", 1, leaf('l', -1) + leaf('r', 1), fisher))});
      // 0.5 + 1 - 1 = 0.5 is above 0, so the walk goes right.
      cases.push_back({"FisherRight", f, {1.f, 1.f}, 1.0});
      // 0.5 + 1 - 1.5 = 0 is not above 0, so it goes left. The Fisher test is strict, whereas an
      // ordinary cut sends equality to the right.
      cases.push_back({"FisherEqualGoesLeft", f, {1.f, 1.5f}, -1.0});
    }
    return cases;
  }

  class BDTResponse : public testing::TestWithParam<ResponseCase> {};

  // Goes through a file and load rather than parse, so reading from disk is covered along with the
  // response.
  TEST_P(BDTResponse, MatchesHandComputedValue) {
    const ResponseCase& c = GetParam();
    TempFile file(c.file.text());
    const BDTForest forest = BDTForest::load(file.path());
    // Catches a loader that drops a tree whose absence the response might hide, such as one of
    // weight 0.
    EXPECT_EQ(forest.nTrees(), c.file.trees.size());
    // Allows a few units in the last place, which is why the expected values must repeat the
    // rounding of purities and weights to float: 0.9 and double(0.9f) differ by far more.
    EXPECT_DOUBLE_EQ(forest.evaluate(c.inputs.data()), c.expected);
  }

  // The case name becomes part of the test name, so it has to be unique and made of letters,
  // digits or underscores.
  INSTANTIATE_TEST_SUITE_P(HandWritten, BDTResponse, testing::ValuesIn(responseCases()),
                           [](const auto& info) { return std::string(info.param.name); });

  TEST(BDTForest, ReadsVariablesSpectatorsAndTitle) {
    WeightFile f;
    f.variables = {"a", "b", "c"};
    f.spectators = "<Spectators NSpec=\"1\"><Spectator SpecIndex=\"0\" Expression=\"pt\" Label=\"pt\"/></Spectators>";
    // Cuts on index 2, which is valid only because three variables are declared above.
    f.trees = {tree("1", stump(2, "0", 1))};
    TempFile file(f.text());
    const BDTForest forest = BDTForest::load(file.path());
    EXPECT_EQ(forest.variables(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(forest.spectators(), (std::vector<std::string>{"pt"}));
    EXPECT_EQ(forest.methodTitle(), "bdt");
    EXPECT_EQ(forest.response(), BDTForest::Response::WeightedMean);
  }

  TEST(BDTForest, NaNInputFollowsTheFailedComparison) {
    // x >= cut is false for NaN: left with cType 1, right with cType 0.
    const float nan[2] = {std::nanf(""), 0.f};
    // The two files differ in cType alone, so opposite answers show that the comparison is false
    // and not that NaN is sent to a fixed side.
    TempFile one(withOptions("", {tree("1", stump(0, "0", 1))}).text());
    TempFile zero(withOptions("", {tree("1", stump(0, "0", 0))}).text());
    // Exact equality is fine here: one tree of weight 1 gives -1 / 1 or 1 / 1 without rounding.
    EXPECT_EQ(BDTForest::load(one.path()).evaluate(nan), -1.0);
    EXPECT_EQ(BDTForest::load(zero.path()).evaluate(nan), 1.0);
  }

  // ---- refusals ----

  struct RefusalCase {
    const char* name;
    // A function and not a string, so the file text is produced when the test runs, not when the
    // case table is built.
    std::function<std::string()> text;
    const char* expected;  // part of the message
  };

  // Starts from a file that loads and applies one change, so a refusal can be put down to that
  // change. An empty change returns the valid text, which the gzip test relies on.
  std::string modified(const std::function<void(WeightFile&)>& change) {
    WeightFile f;
    f.trees = {tree("1", stump(0, "1", 1))};
    change(f);
    return f.text();
  }

  // `expected` is a fragment of the message, chosen to name the offending attribute, option or
  // value, so a file refused for another reason fails its case.
  std::vector<RefusalCase> refusalCases() {
    return {
        {"Transformations",
         [] {
           // The message must give both the declared count and the name of the listed
           // transformation.
           return modified([](WeightFile& f) {
             f.transformations =
                 "<Transformations NTransformations=\"1\"><Transform Name=\"Normalize\"/></Transformations>";
           });
         },
         "variable transformations are not supported (1 declared: Normalize)"},
        {"TransformWithoutCount",
         [] {
           // Without NTransformations there is no count to go by; the listed Transform element
           // alone must lead to the refusal.
           return modified([](WeightFile& f) {
             f.transformations = "<Transformations><Transform Name=\"Decorrelate\"/></Transformations>";
           });
         },
         "Decorrelate"},
        {"PreselectionOption",
         [] { return modified([](WeightFile& f) { f.options += option("DoPreselection", "True"); }); },
         "preselection cuts (DoPreselection=True) are not supported"},
        {"PreselectionAttributes",
         [] {
           // Appended to the existing attributes, so the block stays otherwise valid.
           return modified([](WeightFile& f) {
             f.weightsAttributes += " PreselectionLowBkgVar0=\"1\" PreselectionLowBkgVar0Value=\"0.5\"";
           });
         },
         "preselection cuts (PreselectionLowBkgVar0)"},
        {"OtherMethod", [] { return modified([](WeightFile& f) { f.method = "MLP::mlp"; }); },
         "method 'MLP::mlp' cannot be evaluated"},
        {"UnknownBoostType", [] { return modified([](WeightFile& f) { f.options = option("BoostType", "Funky"); }); },
         "BoostType 'Funky' cannot be evaluated"},
        {"RegressionBoost",
         [] { return modified([](WeightFile& f) { f.options = option("BoostType", "AdaBoostR2"); }); },
         "BoostType 'AdaBoostR2'"},
        {"RegressionAnalysis", [] { return modified([](WeightFile& f) { f.analysis = "Regression"; }); },
         "analysis type 'Regression' is not supported"},
        {"MulticlassTrees", [] { return modified([](WeightFile& f) { f.weightsAttributes = "AnalysisType=\"2\""; }); },
         "AnalysisType 2"},
        {"OneDaughter",
         [] { return modified([](WeightFile& f) { f.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1)))}; }); },
         "internal node without right daughter"},
        {"TwoLeftDaughters",
         [] {
           // Two daughters are present, so a mere count would pass; it is the repeated position
           // that must be noticed.
           return modified(
               [](WeightFile& f) { f.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1) + leaf('l', 1)))}; });
         },
         "two daughters with pos=\"l\""},
        {"BadPos",
         [] {
           return modified(
               [](WeightFile& f) { f.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1) + leaf('x', 1)))}; });
         },
         "pos=\"x\""},
        {"VariableIndexOutOfRange",
         [] { return modified([](WeightFile& f) { f.trees = {tree("1", stump(5, "1", 1))}; }); },
         "IVar 5 is not one of the 2 variables"},
        {"CutNotANumber", [] { return modified([](WeightFile& f) { f.trees = {tree("1", stump(0, "abc", 1))}; }); },
         "Cut=\"abc\" is not a number"},
        // Not-a-number or infinite numbers would turn every decision the same way.
        {"CutNaN", [] { return modified([](WeightFile& f) { f.trees = {tree("1", stump(0, "nan", 1))}; }); },
         "Cut=\"nan\" is not a finite number"},
        {"CutInfinite", [] { return modified([](WeightFile& f) { f.trees = {tree("1", stump(0, "-inf", 1))}; }); },
         "Cut=\"-inf\" is not a finite number"},
        {"BoostWeightNaN", [] { return modified([](WeightFile& f) { f.trees = {tree("NaN", stump(0, "1", 1))}; }); },
         "tree 0 has no valid boostWeight"},
        {"PurityInfinite",
         [] {
           // Purity leaves are switched on so that the infinite purity is the value the leaf would
           // answer with.
           return modified([](WeightFile& f) {
             f.options += option("UseYesNoLeaf", "False");
             f.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1, "inf") + leaf('r', 1)))};
           });
         },
         "purity=\"inf\" is not a finite number"},
        {"ResponseNaN",
         [] {
           // Both the Grad option and AnalysisType 1 are set, which makes res the leaf's answer
           // and its NaN matter.
           return modified([](WeightFile& f) {
             f.options = option("BoostType", "Grad");
             f.weightsAttributes = "AnalysisType=\"1\"";
             f.trees = {tree("1", node('s', 0, "1", 1, leaf('l', -1, "0.5", "nan") + leaf('r', 1, "0.5", "1")))};
           });
         },
         "res=\"nan\" is not a finite number"},
        {"FisherCoefficientInfinite",
         [] {
           // With NCoef 2 there is one variable coefficient and the constant, so the infinite fC1
           // is the constant term.
           return modified([](WeightFile& f) {
             f.trees = {
                 tree("1", node('s', 0, "0", 1, leaf('l', -1) + leaf('r', 1), "NCoef=\"2\" fC0=\"1\" fC1=\"inf\""))};
           });
         },
         "no valid Fisher coefficient fC1"},
        {"CTypeTwo", [] { return modified([](WeightFile& f) { f.trees = {tree("1", stump(0, "1", 2))}; }); },
         "cType=\"2\" is neither 0 nor 1"},
        {"NoBoostWeight",
         [] {
           // The element is spelled out because the tree helper takes a boost weight, which has to
           // be absent here.
           return modified([](WeightFile& f) {
             f.trees = {"<BinaryTree type=\"DecisionTree\" itree=\"0\">" + stump(0, "1", 1) + "</BinaryTree>"};
           });
         },
         "tree 0 has no valid boostWeight"},
        {"TreeCountMismatch", [] { return modified([](WeightFile& f) { f.nTrees = 3; }); },
         "NTrees=\"3\" but 1 trees are listed"},
        {"EmptyTree",
         [] {
           // The weight is valid and the tree is counted, so only the absent root can be the
           // reason for refusal.
           return modified([](WeightFile& f) { f.trees = {"<BinaryTree type=\"DecisionTree\" boostWeight=\"1\"/>"}; });
         },
         "tree 0 has no root node"},
        {"NoPurity",
         [] {
           // The left leaf has neither a purity nor the nS and nB counts it could be computed
           // from.
           return modified([](WeightFile& f) {
             f.options += option("UseYesNoLeaf", "False");
             f.trees = {
                 tree("1", node('s', 0, "1", 1,
                                "<Node pos=\"l\" IVar=\"-1\" Cut=\"0\" cType=\"1\" nType=\"-1\"/>" + leaf('r', 1)))};
           });
         },
         "no purity for a leaf"},
        {"GradWithoutResponse",
         [] {
           // The same bare leaf as in the case above, now under Grad, where the attribute it lacks
           // is res.
           return modified([](WeightFile& f) {
             f.options = option("BoostType", "Grad");
             f.weightsAttributes = "AnalysisType=\"1\"";
             f.trees = {
                 tree("1", node('s', 0, "1", 1,
                                "<Node pos=\"l\" IVar=\"-1\" Cut=\"0\" cType=\"1\" nType=\"-1\"/>" + leaf('r', 1)))};
           });
         },
         "no attribute res"},
        {"BadBoolean", [] { return modified([](WeightFile& f) { f.options += option("UseYesNoLeaf", "maybe"); }); },
         "option UseYesNoLeaf has the value 'maybe', not a boolean"},
        {"NoVariables", [] { return modified([](WeightFile& f) { f.variables.clear(); }); }, "no input variables"},
        {"FisherCoefficientsMissing",
         [] {
           // NCoef announces three coefficients but only fC0 is there; the message names the first
           // absent one.
           return modified([](WeightFile& f) {
             f.trees = {tree("1", node('s', 0, "0", 1, leaf('l', -1) + leaf('r', 1), "NCoef=\"3\" fC0=\"1\""))};
           });
         },
         "no valid Fisher coefficient fC1"},
        {"NotXml", [] { return std::string("<MethodSetup><Weights></MethodSetup>"); }, "not valid XML"},
        {"NotAWeightFile", [] { return std::string("<?xml version=\"1.0\"?><Other/>"); }, "no <MethodSetup> element"},
        {"NoWeights",
         [] {
           // Cuts the text before <Weights and closes the root element again. Without the closing
           // tag the file would be refused as invalid XML and the check for the block would not be
           // reached.
           std::string s = modified([](WeightFile&) {});
           return s.substr(0, s.find("<Weights")) + "</MethodSetup>\n";
         },
         "no <Weights> block"},
    };
  }

  class BDTRefusal : public testing::TestWithParam<RefusalCase> {};

  // Checks three things at once: the exception's category, the path in the message and the
  // fragment that describes the problem.
  TEST_P(BDTRefusal, NamesFileAndFault) {
    const RefusalCase& c = GetParam();
    TempFile file(c.text());
    EXPECT_THROW_CATEGORY(BDTForest::load(file.path()), "MVAWeightFile", "weight file '" + file.path() + "'",
                          c.expected);
  }

  INSTANTIATE_TEST_SUITE_P(Malformed, BDTRefusal, testing::ValuesIn(refusalCases()),
                           [](const auto& info) { return std::string(info.param.name); });

  // The missing file gets its own message, distinct from the XML errors an empty text could lead
  // to.
  TEST(BDTForest, MissingFileIsNamed) {
    const std::string path = testing::TempDir() + "/no_such_weights.xml";
    EXPECT_THROW_CATEGORY(BDTForest::load(path), "MVAWeightFile", "weight file '" + path + "': no such file");
  }

  TEST(BDTForest, GzipFileWithoutItsTrailerIsRefused) {
    const std::string xml = modified([](WeightFile&) {});
    // The process id keeps test processes running side by side from writing to the same file.
    const std::string path = testing::TempDir() + "/truncated_" + std::to_string(::getpid()) + ".weights.xml.gz";
    {
      gzFile out = gzopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      gzwrite(out, xml.data(), unsigned(xml.size()));
      // Closing flushes the remaining data and writes the gzip trailer; until then the file on
      // disk is incomplete.
      gzclose(out);
    }
    // The intact file must load first, which shows that the later refusal comes from the cut and
    // not from the content.
    EXPECT_NO_THROW(BDTForest::load(path));
    // The last 8 bytes of a gzip file are its checksum and its uncompressed length. The compressed
    // data before them stays whole, so the complete XML can still be inflated and only the missing
    // end gives the truncation away.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8);
    try {
      BDTForest::load(path);
      // Reached only when load returns normally, which means the shortened file was accepted.
      ADD_FAILURE() << "a truncated gzip file accepted";
    } catch (const vyr::Exception& e) {
      EXPECT_NE(e.message().find("unexpected end of file"), std::string::npos) << e.message();
    }
    std::filesystem::remove(path);
  }

  // Loading, flattening and releasing the tree all have to cope with this depth; one stack frame
  // per level would mean 100000 nested calls.
  TEST(BDTForest, DeepTreeDoesNotExhaustTheStack) {
    // A chain 100000 nodes deep: right daughters are leaves, the left chain goes on.
    std::string root;
    const int depth = 100000;
    // Cuts fall by one per level, from 100000 at the root to 1 at the last internal node. Each new
    // node opens inside the previous one and is its left daughter.
    for (int i = 0; i < depth; ++i)
      root += "<Node pos=\"" + std::string(i == 0 ? "s" : "l") + "\" IVar=\"0\" Cut=\"" + std::to_string(depth - i) +
              "\" cType=\"1\" nType=\"0\">" + leaf('r', 1);
    // The left daughter of the deepest node ends the chain with the only -1 leaf.
    root += leaf('l', -1);
    // The nodes were left open above, so as many closing tags follow as there are levels.
    for (int i = 0; i < depth; ++i)
      root += "</Node>";
    TempFile file(withOptions("", {tree("1", root)}).text());
    const BDTForest forest = BDTForest::load(file.path());
    // 0.5 is below all cuts, so it goes left 100000 times and ends at the -1 leaf. 2 goes left
    // until the cut is 2, one level above the last; there equality sends it right to a +1 leaf.
    const float low[2] = {0.5f, 0.f}, high[2] = {2.f, 0.f};
    EXPECT_EQ(forest.evaluate(low), -1.0);
    EXPECT_EQ(forest.evaluate(high), 1.0);
  }

}  // namespace
