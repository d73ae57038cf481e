/*
 * Runs the cluster selectors in one-event jobs and checks which clusters reach which output, and
 * tests the expression table directly. A test fills the input globals, runSelector starts a job
 * whose source module copies them into the event, and the selector's products come back in
 * gOutput, where pts reduces a crossing to its list of pt values. The globals are shared by the
 * tests, so each test that runs a selector sets the inputs it depends on first, and gOutput holds
 * the last run alone. Configuration mistakes go through expectConfigError, which returns the
 * message for comparison.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/WeightFileFixtures.h"
#include "trigger/backend/selectors/VexelMulticlusterExpressions.h"
#include "trigger/dataformats/GenParticle.h"

namespace {

  using Clusters = BXVector<l1t::VexelMulticluster>;

  // A massless cluster with a momentum and a quality word but no constituents. That is enough for
  // cuts on kinematics and quality; nothing here computes its shower shapes.
  l1t::VexelMulticluster cluster(double pt, double eta, double phi, int quality = 0) {
    l1t::VexelMulticluster c;
    c.setP4(math::PtEtaPhiMLorentzVector(pt, eta, phi, 0));
    c.setHwQual(quality);
    return c;
  }
  // The pt is fixed at 20 because the matching tests vary just direction and status.
  reco::GenParticle particle(double eta, double phi, int status) {
    reco::GenParticle p;
    p.setP4(math::PtEtaPhiMLorentzVector(20, eta, phi, 0));
    p.setStatus(status);
    return p;
  }

  // The event content the source module puts, and what the test reads back.
  Clusters gInput;
  // Holds the generator particles for the next run. Tests that leave it alone don't depend on its
  // content, which may remain from an earlier test.
  std::vector<reco::GenParticle> gParticles;
  std::map<std::string, Clusters> gOutput;  // the selector's products of the last run, by instance

  // Stands in for the modules that would normally make the clusters. It puts both collections
  // under its own label, so a configuration can name "source" for src as well as genSrc.
  class TestClusterSource : public edm::stream::EDProducer<> {
  public:
    explicit TestClusterSource(const edm::ParameterSet&) {
      produces<Clusters>();
      produces<std::vector<reco::GenParticle>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      // The event gets a copy, so the globals are unchanged after a job and one input can serve
      // several runs in a row.
      e.put(std::make_unique<Clusters>(gInput));
      e.put(std::make_unique<std::vector<reco::GenParticle>>(gParticles));
    }
  };
}  // namespace
// Registration under the class name is what lets the job configuration create the module through
// "@type". The class sits in an unnamed namespace, which is still visible here in the same source
// file.
EDM_REGISTER_MODULE(TestClusterSource);

namespace {

  // The tests give each cluster of an input its own pt, so this list shows which clusters were
  // kept and in what order. The comparisons are exact, which suits the whole numbers used.
  std::vector<double> pts(const Clusters& c, int bx = 0) {
    std::vector<double> out;
    for (auto it = c.begin(bx); it != c.end(bx); ++it)
      out.push_back(it->pt());
    return out;
  }

  // Runs source -> selector for one event and keeps the selector's products by instance.
  void runSelector(const std::string& selectorConfig) {
    // Clearing first keeps a product of the previous run from being taken for one of this run.
    gOutput.clear();
    // The selector's configuration is pasted into the job text as it is, so it must be a complete
    // JSON object. The path names the source first, since the selector reads its products.
    edm::test::JobHarness job(
        R"({ "maxEvents": 1, "modules": { "source": { "@type": "TestClusterSource" }, "select": )" + selectorConfig +
        R"( }, "path": ["source", "select"] })");
    const auto products = job.record<Clusters>("select").record<Clusters>("select:fail").run().products;
    // The unnamed product is looked up as "select" and the other as "select:fail". A product that
    // isn't found gets no entry, and reading gOutput for it then creates an empty default
    // collection.
    for (const char* instance : {"", "fail"})
      if (const auto* out = products.find<Clusters>(1, std::string("select") + (*instance ? ":" : "") + instance))
        gOutput[instance] = *out;
  }

  // Returns the message of the exception that a bad configuration raises. Exceptions of other
  // types aren't caught here and reach the test framework.
  std::string expectConfigError(const std::string& selectorConfig) {
    try {
      runSelector(selectorConfig);
    } catch (const vyr::Exception& e) {
      // The category is checked just for parse errors; other messages, such as those about weight
      // files, are returned without that check.
      if (e.message().starts_with("failed to parse")) {
        EXPECT_EQ(e.category(), "Configuration");
      }
      return e.message();
    }
    // Reached when the job ran without an exception. The failure is recorded without stopping the
    // test, and the empty string goes back to the caller's own comparison.
    ADD_FAILURE() << "no error";
    return {};
  }

}  // namespace

// The inputs are deliberately not sorted by pt: 25, 15, 40 shows that the input order survives
// after 5 is dropped. The two later runs cover a cut that nothing passes and an empty input.
TEST(Vex3DClusterSimpleSelector, KeepsClustersPassingTheCutInOrder) {
  gInput = Clusters();
  for (double pt : {5., 25., 15., 40.})
    gInput.push_back(0, cluster(pt, 2.0, 0.1));
  runSelector(R"({ "@type": "Vex3DClusterSimpleSelector", "src": "source", "cut": "pt() > 10 && abs(eta) < 2.5" })");
  EXPECT_EQ(pts(gOutput[""]), (std::vector<double>{25, 15, 40}));
  runSelector(R"({ "@type": "Vex3DClusterSimpleSelector", "src": "source", "cut": "pt > 1000" })");
  EXPECT_TRUE(pts(gOutput[""]).empty());
  gInput = Clusters();
  // The constant cut "1" accepts whatever it sees, so the empty result comes from the empty input.
  runSelector(R"({ "@type": "Vex3DClusterSimpleSelector", "src": "source", "cut": "1" })");
  EXPECT_EQ(gOutput[""].size(0), 0u);
}

// Crossing 2 holds one cluster above the cut and one below it, so the test covers selection within
// a crossing as well as the range and the placement across crossings.
TEST(Vex3DClusterSimpleSelector, KeepsEachClusterAtItsOwnCrossing) {
  gInput = Clusters(0, -2, 2);
  gInput.push_back(-2, cluster(11, 0, 0));
  gInput.push_back(0, cluster(12, 0, 0));
  gInput.push_back(2, cluster(13, 0, 0));
  gInput.push_back(2, cluster(3, 0, 0));
  runSelector(R"({ "@type": "Vex3DClusterSimpleSelector", "src": "source", "cut": "pt > 10" })");
  const auto& out = gOutput[""];
  EXPECT_EQ(out.getFirstBX(), -2);
  EXPECT_EQ(out.getLastBX(), 2);
  EXPECT_EQ(pts(out, -2), (std::vector<double>{11}));
  EXPECT_EQ(pts(out, 0), (std::vector<double>{12}));
  EXPECT_EQ(pts(out, 2), (std::vector<double>{13}));
}

// The message must quote the expression exactly as configured. The operator in it isn't part of
// the expression grammar, so parsing fails before any cluster is evaluated.
TEST(Vex3DClusterSelectors, ParseErrorsGiveTheExactMessage) {
  EXPECT_EQ(expectConfigError(R"({ "@type": "Vex3DClusterSimpleSelector", "src": "source", "cut": "pt >> 3" })"),
            "failed to parse \"pt >> 3\"");
}

// Walks the table itself, so an accessor added later is covered without touching this test.
TEST(Vex3DClusterSelectors, EveryAccessorCanBeUsed) {
  const auto& table = vyr::expression::ExpressionAccessors<l1t::VexelMulticluster>::table();
  auto c = cluster(30, 1.8, -0.4, 1);
  // A name must parse both bare and with empty parentheses and give the same value. EXPECT_EQ
  // would also fail on a NaN, which is unequal to itself, so each accessor must give a proper
  // number for this cluster without constituents.
  for (const auto& name : table.names) {
    StringObjectFunction<l1t::VexelMulticluster> plain(name), called(name + "()");
    EXPECT_EQ(plain(c), called(c)) << name;
  }
  // The loop compares two spellings with each other, so these lines tie two names to known values.
  EXPECT_DOUBLE_EQ(StringObjectFunction<l1t::VexelMulticluster>("pt")(c), 30);
  EXPECT_DOUBLE_EQ(StringObjectFunction<l1t::VexelMulticluster>("hwQual")(c), 1);
}

// One selector object is shared by the threads, so evaluation must not write to state kept inside
// it. Eight threads with 20 passes over 500 clusters make 80000 comparisons with the serial
// answers.
TEST(Vex3DClusterSelectors, ConcurrentEvaluationOfOneCutMatchesSerial) {
  StringCutObjectSelector<l1t::VexelMulticluster> cut("pt > 20 && eta > 0 || hwQual == 1");
  std::vector<l1t::VexelMulticluster> clusters;
  // The inputs mix both sides of the cut. For i = 25 pt is 25 and eta 1, which passes on the left
  // side; i = 21 has eta -3 but quality 1 and passes on the right; i = 22 has eta -2 and quality 0
  // and fails.
  for (int i = 0; i < 500; ++i)
    clusters.push_back(cluster(i % 50, (i % 7) - 3.0, 0, i % 3 == 0));
  std::vector<char> serial;
  for (const auto& c : clusters)
    serial.push_back(cut(c));
  // Atomic because the threads add to it at the same time; the clusters and the serial answers are
  // only read by then.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&] {
      for (int rep = 0; rep < 20; ++rep)
        for (std::size_t i = 0; i < clusters.size(); ++i)
          mismatches += cut(clusters[i]) != static_cast<bool>(serial[i]);
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(Vex3DClusterGenMatchSelector, MatchesStableParticlesWithinDR) {
  gInput = Clusters();
  gInput.push_back(0, cluster(10, 2.0, 3.1));   // near a particle across +-pi
  gInput.push_back(0, cluster(11, 2.0, 0.0));   // near two particles: one copy
  gInput.push_back(0, cluster(12, 2.5, 1.0));   // exactly dR from a stable particle: out
  gInput.push_back(0, cluster(13, -2.0, 0.0));  // only near an unstable particle: out
  gParticles = {particle(2.0, -3.1, 1), particle(2.0, 0.05, 1), particle(2.05, 0.0, 1), particle(2.5, 1.25, 1),
                particle(-2.0, 0.0, 2)};
  runSelector(R"({ "@type": "Vex3DClusterGenMatchSelector", "src": "source", "genSrc": "source", "dR": 0.25 })");
  EXPECT_EQ(pts(gOutput[""]), (std::vector<double>{10, 11}));

  // This particle lies exactly on the cluster with pt 11, but its status is 2, so nothing is
  // matched.
  gParticles = {particle(2.0, 0.0, 2)};
  runSelector(R"({ "@type": "Vex3DClusterGenMatchSelector", "src": "source", "genSrc": "source", "dR": 0.25 })");
  EXPECT_TRUE(pts(gOutput[""]).empty());
}

namespace {
  // One tree on the cluster's pt: below 20 background (-1), from 20 on signal (+1).
  std::string ptWeights() {
    // The tree cuts on variable 0, the one entry in the variable list, whose name has to agree
    // with the one in tmvaConfig. With a single tree of weight 1 the score is the leaf value
    // itself, -1 or +1.
    mvatest::WeightFile f;
    f.variables = {"cl3d_pt"};
    f.options = mvatest::option("BoostType", "AdaBoost") + mvatest::option("UseYesNoLeaf", "True");
    f.trees = {mvatest::tree(
        "1.0", mvatest::node('s', 0, "2.0000000e+01", 1, mvatest::leaf('l', -1) + mvatest::leaf('r', 1)))};
    return f.text();
  }
  // The working point is a string because it is an expression of the cluster, not just a number.
  // The arguments are inserted without escaping, so they must not contain quotes or backslashes.
  std::string tmvaConfig(const std::string& file, const std::string& wp, const std::string& preselection = "pt > 5") {
    return R"({ "@type": "Vex3DClusterTMVASelector", "src": "source", "preselection": ")" + preselection +
           R"(", "method": "BDT::bdt", "weightsFile": ")" + file + R"(", "wp": ")" + wp +
           R"(", "variables": [ { "name": "cl3d_pt", "value": "pt" } ] })";
  }
}  // namespace

// The scores are -1 for pt 10 and +1 for 30 and 50. With working point 0 the last two pass; with
// the conditional one, 50 needs more than 2 and fails while 30 needs more than 0 and passes.
TEST(Vex3DClusterTMVASelector, SplitsByScoreAgainstTheWorkingPoint) {
  mvatest::TempFile weights(ptWeights());
  gInput = Clusters();
  for (double pt : {3., 10., 30., 50.})
    gInput.push_back(0, cluster(pt, 2.0, 0));
  runSelector(tmvaConfig(weights.path(), "0"));
  EXPECT_EQ(pts(gOutput[""]), (std::vector<double>{30, 50}));
  EXPECT_EQ(pts(gOutput["fail"]), (std::vector<double>{10}));  // 3 fails the preselection: in neither

  // A score equal to the working point fails.
  runSelector(tmvaConfig(weights.path(), "1"));
  EXPECT_TRUE(pts(gOutput[""]).empty());
  EXPECT_EQ(pts(gOutput["fail"]), (std::vector<double>{10, 30, 50}));

  // The working point is evaluated for every cluster.
  runSelector(tmvaConfig(weights.path(), "pt > 40 ? 2 : 0"));
  EXPECT_EQ(pts(gOutput[""]), (std::vector<double>{30}));
  EXPECT_EQ(pts(gOutput["fail"]), (std::vector<double>{10, 50}));

  // With no clusters both outputs are still read, and both must be empty.
  gInput = Clusters();
  runSelector(tmvaConfig(weights.path(), "0"));
  EXPECT_EQ(gOutput[""].size(0), 0u);
  EXPECT_EQ(gOutput["fail"].size(0), 0u);
}

// The cluster of pt 30 scores +1 and passes working point 0, so a size of 1 shows that the file
// was found and evaluated.
TEST(Vex3DClusterTMVASelector, WeightFilePathForms) {
  gInput = Clusters();
  gInput.push_back(0, cluster(30, 2.0, 0));
  // Absolute, relative to the working directory, and a data file of the project.
  mvatest::TempFile weights(ptWeights());
  runSelector(tmvaConfig(weights.path(), "0"));
  EXPECT_EQ(gOutput[""].size(0), 1u);

  auto here = std::filesystem::current_path() / "local_weights.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the selector opens it.
  std::ofstream(here) << ptWeights();
  runSelector(tmvaConfig("./local_weights.xml", "0"));
  EXPECT_EQ(gOutput[""].size(0), 1u);
  std::filesystem::remove(here);

  // A project data file found through file-in-path; its variables are the identification's
  // twelve, so the single-variable list is refused naming the file.
  auto msg = expectConfigError(tmvaConfig("platform/mva/data/egid_bdt_eta1p5to2p1.xml", "0"));
  EXPECT_NE(msg.find("egid_bdt_eta1p5to2p1.xml"), std::string::npos) << msg;
  auto missing = expectConfigError(tmvaConfig("no/such/weights.xml", "0"));
  EXPECT_NE(missing.find("no/such/weights.xml"), std::string::npos) << missing;

  // The weight file is valid here, so the error comes from the incomplete preselection.
  EXPECT_EQ(expectConfigError(tmvaConfig(weights.path(), "0", "pt >")), "failed to parse \"pt >\"");
}
