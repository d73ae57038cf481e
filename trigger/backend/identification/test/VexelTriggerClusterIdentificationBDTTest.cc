/*
 * Checks category choice, scores, decisions and configuration errors of the BDT identification,
 * mostly with tiny weight files whose scores can be worked out by hand. stepFile and gradFile
 * produce the file text, a TempFile puts it on disk, and its path goes into a Config whose pset()
 * is handed to initialize. Clusters from cluster() then go through value and decision: pt and eta
 * select the category, shower length and seetot select the leaves. Failure tests also look at the
 * state left behind after initialize throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ParameterSet.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "platform/testing/WeightFileFixtures.h"
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBDT.h"
#include "trigger/dataformats/VexelMulticluster.h"

namespace {

  using Variable = VexelTriggerClusterIdentificationBDT::ClusterVariable;
  using mvatest::leaf;
  using mvatest::node;
  using mvatest::tree;

  // One AdaBoost tree with yes/no leaves over the inputs (showerlength, seetot): a cluster whose
  // shower length is >= `cut` scores +1, any other -1.
  std::string stepFile(const std::string& cut,
                       const std::vector<std::string>& variables = {"cl3d_showerlength", "cl3d_seetot"},
                       int showerLengthIndex = 0) {
    // The order of the variables defines the index used in the tree nodes, so showerLengthIndex
    // must be the position of cl3d_showerlength in `variables`.
    mvatest::WeightFile f;
    f.variables = variables;
    f.options = mvatest::option("BoostType", "AdaBoost") + mvatest::option("UseYesNoLeaf", "True");
    // The tree weight 0.7 does not appear in the score: with one tree the weighted sum is divided
    // by the same weight, 0.7 / 0.7 = 1, so tests can compare with exactly +1 or -1.
    f.trees = {tree("0.7", node('s', showerLengthIndex, cut, 1, leaf('l', -1) + leaf('r', 1)))};
    return f.text();
  }

  // Grad, two trees over the same inputs: leaf responses +-0.25 on seetot >= 0.01 and
  // +-0.5 on showerlength >= 10; MVA = 2 / (1 + exp(-2 sum)) - 1.
  std::string gradFile() {
    mvatest::WeightFile f;
    f.variables = {"cl3d_showerlength", "cl3d_seetot"};
    f.options = mvatest::option("BoostType", "Grad");
    f.weightsAttributes = "AnalysisType=\"1\"";
    // The first tree cuts on index 1 (seetot), the second on index 0 (shower length). The two
    // responses add up to one of four sums: 0.75, 0.25, -0.25 or -0.75, so the score tells which
    // leaf was reached in both trees.
    f.trees = {tree("1", node('s', 1, "1.0e-02", 1, leaf('l', -1, "0.5", "-0.25") + leaf('r', 1, "0.5", "0.25"))),
               tree("1", node('s', 0, "10", 1, leaf('l', -1, "0.5", "-0.5") + leaf('r', 1, "0.5", "0.5")))};
    return f.text();
  }

  // Writes a JSON array of strings; an empty vector gives "[]". Nothing is escaped, so the strings
  // must not contain quotes or backslashes.
  std::string list(const std::vector<std::string>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
      s += (i ? ", \"" : "\"") + v[i] + "\"";
    return s + "]";
  }
  // std::to_string writes six decimals, so 0.999 becomes 0.999000 and 1e6 becomes 1000000.000000.
  // Limits and working points that need finer steps would be rounded here.
  std::string numbers(const std::vector<double>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
      s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
  }

  // Parallel lists: entry i of each list from weights to workingPoints describes category i.
  // Lengths are not checked here, which lets tests build inconsistent configurations. The default
  // inputs match the default variables of stepFile and those of gradFile.
  struct Config {
    std::vector<std::string> inputs = {"cl3d_showerlength", "cl3d_seetot"};
    std::vector<std::string> weights;
    std::vector<double> etaMin, etaMax, ptMin, ptMax, workingPoints;

    // The text is built from the current members at each call, so a test can change a Config and
    // call pset() again.
    edm::ParameterSet pset() const {
      return edm::ParameterSet::fromJsonText(
          "{\"Inputs\": " + list(inputs) + ", \"Weights\": " + list(weights) + ", \"CategoriesEtaMin\": " +
          numbers(etaMin) + ", \"CategoriesEtaMax\": " + numbers(etaMax) + ", \"CategoriesPtMin\": " + numbers(ptMin) +
          ", \"CategoriesPtMax\": " + numbers(ptMax) + ", \"WorkingPoints\": " + numbers(workingPoints) + "}");
    }
  };

  // The default shower length 20 and seetot 0.02 lie above both cuts of gradFile (10 and 0.01).
  // Fields not set here are not inputs of the small weight files.
  l1t::VexelMulticluster cluster(double pt, double eta, int showerLength = 20, float seeTot = 0.02f) {
    l1t::VexelMulticluster c;
    c.setP4(l1t::VexelMulticluster::PolarLorentzVector(pt, eta, 0.3, 0.));
    c.setShowerLength(showerLength);
    c.setSigmaEtaEtaTot(seeTot);
    return c;
  }

  // Goes through the factory and so depends on the plug-in being registered under this name; the
  // other tests construct the class directly.
  std::unique_ptr<VexelTriggerClusterIdentificationBase> create() {
    return VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
  }

  // Two categories in abs(eta) 1.5-2.7: pt 0-10 (working point 0.5) and pt 10-1000 (working
  // point -0.5), each with a step BDT.
  class TwoCategories : public testing::Test {
  protected:
    void SetUp() override {
      Config c;
      // The order of the paths ties each BDT to its ranges: low_ serves pt 0-10 and high_ serves
      // pt 10-1000. The two pt ranges meet at 10 without overlap because the minimum is included
      // and the maximum is not.
      c.weights = {low_.path(), high_.path()};
      c.etaMin = {1.5, 1.5};
      c.etaMax = {2.7, 2.7};
      c.ptMin = {0., 10.};
      c.ptMax = {10., 1000.};
      c.workingPoints = {0.5, -0.5};
      id_.initialize(c.pset());
    }
    // The cuts differ so that a score shows which BDT was used: a shower length of 20 gives +1
    // here (20 >= 10) but -1 with high_ (20 < 30).
    mvatest::TempFile low_{stepFile("10")};
    mvatest::TempFile high_{stepFile("30")};
    VexelTriggerClusterIdentificationBDT id_;
  };

}  // namespace

TEST(VexelTriggerClusterIdentificationBDT, IsCreatedByName) {
  auto id = create();
  ASSERT_NE(id, nullptr);
  // The factory returns a base pointer; the cast shows that the name leads to the BDT class and
  // not to another plug-in.
  EXPECT_NE(dynamic_cast<VexelTriggerClusterIdentificationBDT*>(id.get()), nullptr);
}

// `expected` is the index of the category in the configured lists, or -1 if no category contains
// the point.
struct CategoryCase {
  float pt, eta;
  int expected;
};

// Combines the configured fixture with the parameter, so each case runs on a freshly initialized
// id_.
class CategoryEdges : public TwoCategories, public testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryEdges, MinimumIncludedMaximumExcluded) {
  EXPECT_EQ(id_.category(GetParam().pt, GetParam().eta), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, CategoryEdges,
                         testing::Values(CategoryCase{0.f, 2.f, 0}, CategoryCase{9.999f, 2.f, 0},
                                         CategoryCase{10.f, 2.f, 1},  // pt at the maximum of the first
                                         CategoryCase{999.f, 2.f, 1}, CategoryCase{1000.f, 2.f, -1},
                                         CategoryCase{5.f, 1.5f, 0},   // abs(eta) at the minimum
                                         CategoryCase{5.f, 2.7f, -1},  // abs(eta) at the maximum
                                         CategoryCase{5.f, -2.f, 0},   // negative side
                                         CategoryCase{5.f, -2.7f, -1}, CategoryCase{5.f, 1.4999f, -1},
                                         CategoryCase{-1.f, 2.f, -1}));

TEST_F(TwoCategories, ScoresWithTheCategoryBDT) {
  // Low pt: cut at shower length 10; high pt: cut at 30.
  EXPECT_FLOAT_EQ(id_.value(cluster(5., 2., 20)), 1.f);
  // Same shower length as the line before, but pt 50 selects the second BDT, where 20 is below the
  // cut of 30.
  EXPECT_FLOAT_EQ(id_.value(cluster(50., 2., 20)), -1.f);
  // Negative eta finds the same category as positive eta, and a shower length equal to the cut of
  // 30 goes right.
  EXPECT_FLOAT_EQ(id_.value(cluster(50., -2., 30)), 1.f);
  // A cut exactly equal to the value sends it right.
  EXPECT_FLOAT_EQ(id_.value(cluster(5., 2., 10)), 1.f);
  EXPECT_FLOAT_EQ(id_.value(cluster(5., 2., 9)), -1.f);
}

TEST_F(TwoCategories, DecisionComparesWithTheCategoryWorkingPoint) {
  EXPECT_TRUE(id_.decision(cluster(5., 2., 20)));    // +1 > 0.5
  EXPECT_FALSE(id_.decision(cluster(5., 2., 5)));    // -1 < 0.5
  EXPECT_FALSE(id_.decision(cluster(50., 2., 20)));  // -1 < -0.5
  // 40 is above the cut of 30, so the score +1 exceeds the working point -0.5.
  EXPECT_TRUE(id_.decision(cluster(50., 2., 40)));
}

TEST_F(TwoCategories, NoCategoryScoresMinus999AndPasses) {
  // abs(eta) 3.0 lies beyond the maximum 2.7 of both categories. The score -999 is below both
  // working points, so passing cannot come from a comparison with them: a cluster without a
  // category is accepted as such.
  const auto c = cluster(5., 3.0, 5);
  EXPECT_EQ(id_.value(c), -999.f);
  EXPECT_TRUE(id_.decision(c));
}

TEST_F(TwoCategories, SecondInitializeWarnsAndKeepsTheFirstConfiguration) {
  // This configuration differs visibly from the first: it would cover eta 3.0 with one category
  // and reject both possible scores with its working point of 2.
  Config other;
  other.weights = {low_.path()};
  other.etaMin = {0.};
  other.etaMax = {5.};
  other.ptMin = {0.};
  other.ptMax = {5000.};
  other.workingPoints = {2.};
  // The capture has to exist before the second initialize, otherwise the warning would be missed.
  edm::test::LogCapture capture;
  id_.initialize(other.pset());
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].severity, edm::Severity::Warning);
  EXPECT_EQ(messages[0].category, "VexelTriggerClusterIdentificationBDT|Initialization");
  EXPECT_EQ(messages[0].text, "BDTs already initialized.");
  EXPECT_EQ(id_.categories().size(), 2u);
  EXPECT_EQ(id_.workingPoints(), (std::vector<double>{0.5, -0.5}));
  // Had the second configuration been taken, this cluster would fall in its category and score -1,
  // because its shower length 5 is below the cut of 10.
  EXPECT_EQ(id_.value(cluster(5., 3.0, 5)), -999.f);
}

TEST(VexelTriggerClusterIdentificationBDT, ScoreEqualToTheWorkingPointFails) {
  mvatest::TempFile file(stepFile("10"));
  // The score is 1 in both rounds. A working point of 1.0 rejects it and 0.999 accepts it, so the
  // score must be strictly greater.
  for (const double wp : {1.0, 0.999}) {
    Config c;
    c.weights = {file.path()};
    c.etaMin = {0.};
    c.etaMax = {3.};
    c.ptMin = {0.};
    c.ptMax = {100.};
    c.workingPoints = {wp};
    VexelTriggerClusterIdentificationBDT id;
    id.initialize(c.pset());
    const auto cl = cluster(20., 2., 15);
    // An assertion, because the comparison at the working point means something just when the
    // score is exactly 1.
    ASSERT_EQ(id.value(cl), 1.f);
    EXPECT_EQ(id.decision(cl), wp < 1.0) << "working point " << wp;
  }
}

TEST(VexelTriggerClusterIdentificationBDT, OverlappingCategoriesTakeTheFirst) {
  mvatest::TempFile pass(stepFile("0"));   // every cluster scores +1
  mvatest::TempFile fail(stepFile("99"));  // every cluster scores -1
  Config c;
  c.weights = {fail.path(), pass.path()};
  c.etaMin = {1.5, 0.};
  c.etaMax = {2.5, 3.};
  c.ptMin = {0., 0.};
  c.ptMax = {100., 100.};
  // The working points oppose the scores: -2 accepts both possible scores and 2 rejects both. The
  // first category thus scores -1 and passes, the second scores +1 and fails, so pairing a BDT
  // with the other category's working point would change the decision.
  c.workingPoints = {-2., 2.};
  VexelTriggerClusterIdentificationBDT id;
  id.initialize(c.pset());
  // Eta 2 and pt 20 satisfy both ranges; the lower index wins, although the second category would
  // accept the cluster too.
  const auto both = cluster(20., 2., 15);  // in both: the first BDT and working point
  EXPECT_EQ(id.category(20.f, 2.f), 0);
  EXPECT_EQ(id.value(both), -1.f);
  EXPECT_TRUE(id.decision(both));
  const auto second = cluster(20., 1., 15);  // in the second only
  EXPECT_EQ(id.value(second), 1.f);
  EXPECT_FALSE(id.decision(second));
}

TEST(VexelTriggerClusterIdentificationBDT, GradWithTwoTrees) {
  mvatest::TempFile file(gradFile());
  Config c;
  c.weights = {file.path()};
  c.etaMin = {0.};
  c.etaMax = {3.};
  c.ptMin = {0.};
  c.ptMax = {100.};
  c.workingPoints = {0.};
  VexelTriggerClusterIdentificationBDT id;
  id.initialize(c.pset());
  // The expected Grad score, equal to tanh(sum): about 0.635 for a sum of 0.75 and about 0.245 for
  // 0.25.
  const auto response = [](double sum) { return static_cast<float>(2. / (1. + std::exp(-2. * sum)) - 1.); };
  EXPECT_FLOAT_EQ(id.value(cluster(20., 2., 15, 0.02f)), response(0.75));
  // Seetot 0.005 is below 0.01 and gives -0.25, shower length 15 is above 10 and gives +0.5: the
  // sum is 0.25.
  EXPECT_FLOAT_EQ(id.value(cluster(20., 2., 15, 0.005f)), response(0.25));
  EXPECT_FLOAT_EQ(id.value(cluster(20., 2., 5, 0.005f)), response(-0.75));
  // Seetot gives +0.25 and the short shower -0.5. The score is about -0.245, below the working
  // point 0.
  EXPECT_FALSE(id.decision(cluster(20., 2., 5, 0.02f)));  // sum -0.25
}

// The numbers are list lengths, not limits. `name` becomes part of the test name, so it must be
// unique and made of letters, digits or underscores.
struct ListCase {
  const char* name;
  std::size_t weights, etaMin, etaMax, ptMin, ptMax, workingPoints;
};

class InconsistentLists : public testing::TestWithParam<ListCase> {};

TEST_P(InconsistentLists, AreRejected) {
  mvatest::TempFile file(stepFile("10"));
  const ListCase& p = GetParam();
  Config c;
  // Each list gets the requested number of equal, valid entries, so the lengths are the one thing
  // wrong with the configuration.
  c.weights.assign(p.weights, file.path());
  c.etaMin.assign(p.etaMin, 0.);
  c.etaMax.assign(p.etaMax, 3.);
  c.ptMin.assign(p.ptMin, 0.);
  c.ptMax.assign(p.ptMax, 100.);
  c.workingPoints.assign(p.workingPoints, 0.);
  VexelTriggerClusterIdentificationBDT id;
  EXPECT_THROW_CATEGORY(id.initialize(c.pset()), "VexelTriggerClusterIdentificationBDT|BadInitialization",
                        "Inconsistent numbers of categories, BDT weight files and working points");
  // The lengths must be rejected before a category is stored; a partly filled object would go on
  // to score clusters.
  EXPECT_TRUE(id.categories().empty());
}

// The cases make one list longer, shorter or empty while the others agree, so that comparing just
// some of the lists with each other would let a case through.
INSTANTIATE_TEST_SUITE_P(Lists, InconsistentLists,
                         testing::Values(ListCase{"FourCategoriesThreeWorkingPoints", 4, 4, 4, 4, 4, 3},
                                         ListCase{"FewerWeights", 1, 2, 2, 2, 2, 2},
                                         ListCase{"ShortEtaMax", 2, 2, 1, 2, 2, 2},
                                         ListCase{"ShortPtMin", 2, 2, 2, 1, 2, 2},
                                         ListCase{"LongPtMax", 2, 2, 2, 2, 3, 2},
                                         ListCase{"NoEtaMin", 1, 0, 1, 1, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VexelTriggerClusterIdentificationBDT, UnknownInputNameIsRejected) {
  mvatest::TempFile file(stepFile("10"));
  Config c;
  // cl3d_eta is not one of the accepted inputs. The message counts entries from 0, so the second
  // name is entry 1.
  c.inputs = {"cl3d_showerlength", "cl3d_eta"};
  c.weights = {file.path()};
  c.etaMin = {0.};
  c.etaMax = {3.};
  c.ptMin = {0.};
  c.ptMax = {100.};
  c.workingPoints = {0.};
  VexelTriggerClusterIdentificationBDT id;
  EXPECT_THROW_CATEGORY(id.initialize(c.pset()), "VexelTriggerClusterIdentificationBDT|BadInitialization",
                        "'cl3d_eta' (entry 1 of \"Inputs\"");
  // Nothing was configured: a correct configuration is taken afterwards, without a warning.
  c.inputs = {"cl3d_showerlength", "cl3d_seetot"};
  edm::test::LogCapture capture;
  id.initialize(c.pset());
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(id.value(cluster(20., 2., 15)), 1.f);
}

TEST(VexelTriggerClusterIdentificationBDT, FailedWeightFileLeavesNothingConfigured) {
  mvatest::TempFile good(stepFile("10"));
  // An element that is opened but not closed, so reading the file fails. It stands second in the
  // list, so the failure comes with a good file ahead of it.
  mvatest::TempFile damaged("<MethodSetup Method=\"BDT::bdt\">");
  Config c;
  c.weights = {good.path(), damaged.path()};
  c.etaMin = {0., 0.};
  c.etaMax = {3., 3.};
  c.ptMin = {0., 50.};
  c.ptMax = {50., 100.};
  c.workingPoints = {0., 0.};
  VexelTriggerClusterIdentificationBDT id;
  EXPECT_THROW_CATEGORY(id.initialize(c.pset()), "MVAWeightFile", damaged.path());
  EXPECT_TRUE(id.categories().empty());
  // Pt 20 lies in the range of the good file, which would score +1 for a shower length of 15.
  // Getting -999 shows that this first category was not kept.
  EXPECT_EQ(id.value(cluster(20., 2., 15)), -999.f);
}

TEST(VexelTriggerClusterIdentificationBDT, MissingWeightFileIsNamed) {
  Config c;
  // A relative path that cannot be found; the error has to carry the path as written in the
  // configuration.
  c.weights = {"no/such/egid_weights.xml"};
  c.etaMin = {0.};
  c.etaMax = {3.};
  c.ptMin = {0.};
  c.ptMax = {100.};
  c.workingPoints = {0.};
  VexelTriggerClusterIdentificationBDT id;
  EXPECT_THROW_CATEGORY(id.initialize(c.pset()), "FileInPathError", "no/such/egid_weights.xml");
}

TEST(VexelTriggerClusterIdentificationBDT, EmptyConfigurationPassesEverything) {
  // All category lists have length 0, which counts as consistent, so initialize accepts it. No
  // cluster then finds a category, which leads to the score -999 and a pass.
  Config c;
  VexelTriggerClusterIdentificationBDT id;
  id.initialize(c.pset());
  const auto cl = cluster(20., 2., 15);
  EXPECT_EQ(id.value(cl), -999.f);
  EXPECT_TRUE(id.decision(cl));
}

TEST(VexelTriggerClusterIdentificationBDT, ClusterVariablesReadTheirShapeFields) {
  // Each input field gets its own value, so reading a neighbouring field instead would show up.
  l1t::VexelMulticluster c;
  c.setShowerLength(21);
  c.setCoreShowerLength(7);
  c.setFirstLayer(3);
  c.setMaxLayer(9);
  c.setSigmaEtaEtaTot(0.1f);
  c.setSigmaEtaEtaMax(0.2f);
  c.setSigmaPhiPhiTot(0.3f);
  c.setSigmaPhiPhiMax(0.4f);
  c.setSigmaZZ(5.5f);
  c.setSigmaRRTot(0.6f);
  c.setSigmaRRMax(0.7f);
  c.setSigmaRRMean(0.8f);
  c.setEMax(99.f);  // read by no input
  // The order follows ClusterVariable and inputNames(): the index i below is cast to the enum and
  // also selects the name, so all three must be changed together.
  const std::vector<float> expected = {21.f, 7.f, 3.f, 9.f, 0.1f, 0.2f, 0.3f, 0.4f, 5.5f, 0.6f, 0.7f, 0.8f};
  // Not initialized on purpose: clusterVariable reads the cluster and needs no configuration.
  VexelTriggerClusterIdentificationBDT id;
  const auto& names = VexelTriggerClusterIdentificationBDT::inputNames();
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(id.clusterVariable(static_cast<Variable>(i), c), expected[i]) << names[i];
  // Valid values run from 0 to 11; one past the end gives 0 instead of an error.
  EXPECT_EQ(id.clusterVariable(static_cast<Variable>(12), c), 0.f);
  EXPECT_EQ(names[0], "cl3d_showerlength");
  EXPECT_EQ(names[11], "cl3d_srrmean");
}

TEST(VexelTriggerClusterIdentificationBDT, LoadsTheIdentificationWeightFiles) {
  // Takes the complete list of inputs in its own order.
  const std::vector<std::string> inputs(VexelTriggerClusterIdentificationBDT::inputNames().begin(),
                                        VexelTriggerClusterIdentificationBDT::inputNames().end());
  Config c;
  c.inputs = inputs;
  c.weights = {"platform/mva/data/egid_bdt_eta1p5to2p1.xml", "platform/mva/data/egid_bdt_eta2p1to2p7.xml",
               "platform/mva/data/egid_bdt_eta2p7to3p0.xml"};
  c.etaMin = {1.5, 2.1, 2.7};
  c.etaMax = {2.1, 2.7, 3.0};
  c.ptMin = {0., 0., 0.};
  c.ptMax = {1e6, 1e6, 1e6};
  c.workingPoints = {0., 0., 0.};
  VexelTriggerClusterIdentificationBDT id;
  id.initialize(c.pset());
  ASSERT_EQ(id.categories().size(), 3u);
  // One eta in each category: 1.8 in 1.5-2.1, 2.4 in 2.1-2.7 and 2.85 in 2.7-3.0. The lower bound
  // of -1 also excludes -999, so each cluster must have found its category.
  for (const double eta : {1.8, 2.4, 2.85}) {
    const float v = id.value(cluster(20., eta, 30, 0.004f));
    EXPECT_GE(v, -1.f);
    EXPECT_LE(v, 1.f);
  }
}

namespace {
  // One category over abs(eta) 0-3 and pt 0-100 with working point 0. The order of `inputs` must
  // match the variables of the weight file.
  Config wideConfig(const std::string& weight, const std::vector<std::string>& inputs) {
    Config c;
    c.inputs = inputs;
    c.weights = {weight};
    c.etaMin = {0.};
    c.etaMax = {3.};
    c.ptMin = {0.};
    c.ptMax = {100.};
    c.workingPoints = {0.};
    return c;
  }
}  // namespace

TEST(VexelTriggerClusterIdentificationBDT, InstancesWithOtherInputOrdersAlternateOnOneThread) {
  // The same cut on the shower length, with the inputs in the two orders: each instance must
  // feed its own order, also when more instances alternate than the per-thread cache holds.
  const std::vector<std::string> forward = {"cl3d_showerlength", "cl3d_seetot"};
  const std::vector<std::string> backward = {"cl3d_seetot", "cl3d_showerlength"};
  // The node index follows the position of the shower length: 0 in the forward order, 1 in the
  // backward order. Both files therefore describe the same function.
  mvatest::TempFile a(stepFile("10", forward, 0));
  mvatest::TempFile b(stepFile("10", backward, 1));
  std::vector<std::unique_ptr<VexelTriggerClusterIdentificationBDT>> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(std::make_unique<VexelTriggerClusterIdentificationBDT>());
    // Even entries use the forward order and odd ones the backward order, so neighbours in the
    // loops below differ.
    ids.back()->initialize(i % 2 ? wideConfig(b.path(), backward).pset() : wideConfig(a.path(), forward).pset());
  }
  // This cluster exposes a mixed-up order: the cut of 10 would be applied to seetot 0.02 and the
  // score would be -1 instead of +1.
  const auto passing = cluster(20., 2., 15, 0.02f);
  const auto failing = cluster(20., 2., 5, 0.02f);
  // Later rounds return to each instance after the five others have run on the same thread.
  for (int round = 0; round < 3; ++round)
    for (const auto& id : ids) {
      EXPECT_EQ(id->value(passing), 1.f);
      EXPECT_EQ(id->value(failing), -1.f);
    }
}

TEST(VexelTriggerClusterIdentificationBDT, ConstCallsFromSeveralThreads) {
  mvatest::TempFile file(gradFile());
  VexelTriggerClusterIdentificationBDT id;
  id.initialize(wideConfig(file.path(), {"cl3d_showerlength", "cl3d_seetot"}).pset());
  std::vector<l1t::VexelMulticluster> clusters;
  std::vector<float> expected;
  for (int i = 0; i < 16; ++i) {
    // Shower lengths run from 4 to 19 and seetot from 0 to 0.015, so the clusters reach different
    // leaves: i = 0 sums to -0.75, i = 6 to 0.25 and i = 15 to 0.75. A value mixed up between
    // threads can then be noticed.
    clusters.push_back(cluster(20., 2., 4 + i, 0.001f * i));
    expected.push_back(id.value(clusters.back()));
  }
  // One counter per thread, so the threads write to different elements and need no lock.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < 2000; ++n) {
        // 7 and 16 have no common factor, so each thread goes through all 16 clusters. The offset
        // t puts the threads on different clusters at the same n.
        const std::size_t k = (n * 7 + t) % clusters.size();
        if (id.value(clusters[k]) != expected[k])
          ++mismatches[t];
      }
    });
  // The counters may be read after the joins, when no thread writes to them any more.
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
