// Golden standard output of the cluster comparator and the cluster dump, on clusters made by a
// small source module; the missing-collection error.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {
  // "old" and "new": flat lists of seed, energy, corrected energy, x, y, z per cluster.
  class ComparisonSource : public edm::stream::EDProducer<> {
  public:
    explicit ComparisonSource(const edm::ParameterSet& p)
        : old_(p.getParameter<std::vector<double>>("old")), new_(p.getParameter<std::vector<double>>("new")) {
      // The instance labels let a configuration address the two products as src:old and src:new.
      produces<std::vector<reco::PFCluster>>("old");
      produces<std::vector<reco::PFCluster>>("new");
    }
    void produce(edm::Event& event, const edm::EventSetup&) override {
      // Both products are put in every event, even when a list is empty, so an empty collection
      // still counts as present.
      event.put(make(old_), "old");
      event.put(make(new_), "new");
    }

  private:
    static std::unique_ptr<std::vector<reco::PFCluster>> make(const std::vector<double>& v) {
      auto out = std::make_unique<std::vector<reco::PFCluster>>();
      // Takes six numbers per cluster and ignores an incomplete group at the end: with 8 values, i
      // = 0 passes and i = 6 fails, since 11 is not below 8. Adding to i, rather than subtracting
      // from the unsigned size, keeps an empty list from wrapping around.
      for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
        // The constructor takes the energy and the position; the seed at offset 0 and the
        // corrected energy at offset 2 go in through setters.
        reco::PFCluster c(PFLayer::ECAL_BARREL, v[i + 1], v[i + 3], v[i + 4], v[i + 5]);
        c.setSeed(uint32_t(v[i]));
        c.setCorrectedEnergy(v[i + 2]);
        out->push_back(c);
      }
      return out;
    }
    std::vector<double> old_, new_;
  };

  // Runs a one-event job with the source followed by the given analyzer and returns what it wrote
  // to standard output. The cluster lists and the analyzer are pasted into the configuration as
  // JSON text, so they must be valid JSON. Calls that leave out the file name share one path in
  // the temporary directory.
  std::string run(
      const std::string& olds, const std::string& news, const std::string& analyzer,
      const std::string& file = (std::filesystem::temp_directory_path() / "pf-comparator-test.root").string()) {
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "services": { "TFileService": { "fileName": ")" +
                             file + R"(" } },
      "modules": { "src": { "@type": "ComparisonSource", "old": )" +
                             olds + R"(, "new": )" + news + R"( }, "check": )" + analyzer + R"( },
      "path": [ "src", "check" ] })";
    // The precision belongs to the process-wide stream and outlives a job. Without this reset,
    // expected texts such as eta=1.10359 would depend on which case ran before.
    std::cout.precision(6);  // the comparator leaves standard output at seven digits
    testing::internal::CaptureStdout();
    try {
      edm::test::JobHarness(text).run();
    } catch (...) {
      // Capturing has to end on the failure path too, because googletest allows one standard
      // output capture at a time and the next run would abort. The text is dropped and the
      // exception passed on for the caller to check.
      testing::internal::GetCapturedStdout();
      throw;
    }
    return testing::internal::GetCapturedStdout();
  }

  // The old collection goes in as PFClusters and the new one as PFClustersCompare; exchanging them
  // would swap the Old and New values in the expected texts.
  const std::string kComparator =
      R"({"@type": "PFClusterComparator", "PFClusters": "src:old", "PFClustersCompare": "src:new"})";
}  // namespace

// Makes the source available under the type name that the configuration in run gives for src.
EDM_REGISTER_MODULE(ComparisonSource);

// One comparison: the two flat cluster lists as JSON arrays and the exact text the job must print.
// The name becomes part of the test's name, so it has to be unique and made of characters
// googletest accepts there.
struct GoldenCase {
  const char* name;
  std::string olds, news, expected;
};

class ComparatorGolden : public ::testing::TestWithParam<GoldenCase> {};

// Compares the whole text, so the order of lines, the spacing and the number of digits all count.
TEST_P(ComparatorGolden, StandardOutput) {
  const auto& k = GetParam();
  EXPECT_EQ(run(k.olds, k.news, kComparator), k.expected);
}

namespace {
  // Opening lines for cases with one cluster on each side. It stops after the first heading
  // because reported differences and unmatched old seeds come before the second one.
  const std::string kHeader2 =
      "There are 1 PFClusters in the original cluster collection.\n"
      "There are 1 PFClusters in the new cluster collection.\n"
      "---- COMPARING OLD TO NEW ----\n";
}  // namespace

// The energy cases lie on both sides of the 1e-5 tolerance: 10 against 10.00005 is 5e-6 and
// silent, 10 against 10.001 is 1e-4 and printed. For z = 3 against -3 the printed difference is 6,
// which shows that signs are kept here although the position histograms drop them. With repeated
// seeds, the first old cluster equals both new ones and prints nothing; the second differs from
// both in two energies, giving four lines marked 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparatorGolden,
    ::testing::Values(
        GoldenCase{"Empty", "[]", "[]",
                   "There are 0 PFClusters in the original cluster collection.\n"
                   "There are 0 PFClusters in the new cluster collection.\n"
                   "---- COMPARING OLD TO NEW ----\n---- COMPARING NEW TO OLD ----\n"},
        GoldenCase{"Identical", "[11, 10, 10, 1, 2, 3]", "[11, 10, 10, 1, 2, 3]",
                   kHeader2 + "---- COMPARING NEW TO OLD ----\n"},
        GoldenCase{"WithinTolerance", "[11, 10, 10, 1, 2, 3]", "[11, 10.00005, 10, 1, 2, 3]",
                   kHeader2 + "---- COMPARING NEW TO OLD ----\n"},
        GoldenCase{
            "Energy", "[11, 10, 10, 1, 2, 3]", "[11, 10.001, 10, 1, 2, 3]",
            kHeader2 +
                "   11 Energies different by larger than tolerance! ( 0.001 )[ 1 ] Old: 10 GeV , New: 10.001 GeV\n"
                "---- COMPARING NEW TO OLD ----\n"},
        GoldenCase{"CorrectedEnergyAndPosition", "[11, 10, 10, 1, 2, 3]", "[11, 10, 12, 1.5, 2, -3]",
                   kHeader2 +
                       "   11 Corrected energies different by larger than tolerance! ( 2 )[ 1 ] Old: 10 GeV , New: 12 "
                       "GeV\n"
                       "***11 X's different by larger than tolerance! ( 0.5 )[ 1 ] Old: 1 , New: 1.5\n"
                       "+++11 Z's different by larger than tolerance! ( 6 )[ 1 ] Old: 3 , New: -3\n"
                       "---- COMPARING NEW TO OLD ----\n"},
        // two old clusters of one seed count 1 and 2; two new ones of that seed are both compared
        GoldenCase{
            "RepeatedSeeds", "[11, 10, 10, 1, 2, 3, 11, 20, 20, 1, 2, 3]", "[11, 10, 10, 1, 2, 3, 11, 10, 10, 1, 2, 3]",
            "There are 2 PFClusters in the original cluster collection.\n"
            "There are 2 PFClusters in the new cluster collection.\n"
            "---- COMPARING OLD TO NEW ----\n"
            "   11 Energies different by larger than tolerance! ( 10 )[ 2 ] Old: 20 GeV , New: 10 GeV\n"
            "   11 Corrected energies different by larger than tolerance! ( 10 )[ 2 ] Old: 20 GeV , New: 10 GeV\n"
            "   11 Energies different by larger than tolerance! ( 10 )[ 2 ] Old: 20 GeV , New: 10 GeV\n"
            "   11 Corrected energies different by larger than tolerance! ( 10 )[ 2 ] Old: 20 GeV , New: 10 GeV\n"
            "---- COMPARING NEW TO OLD ----\n"},
        GoldenCase{"UnmatchedSeeds", "[11, 10, 10, 1, 2, 3]", "[12, 10, 10, 1, 2, 3]",
                   kHeader2 +
                       "Seed in old clusters and not new:   PFCluster E=10 layer=ECAL_BARREL seed=11 pos=(1,2,3) "
                       "eta=1.10359 phi=1.10715 depth=0 time=-99 nhits=0\n"
                       "---- COMPARING NEW TO OLD ----\n"
                       "Seed in new clusters and not old:   PFCluster E=10 layer=ECAL_BARREL seed=12 pos=(1,2,3) "
                       "eta=1.10359 phi=1.10715 depth=0 time=-99 nhits=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PFClusterAnalyzer, Dump) {
  const std::string dump = R"({"@type": "PFClusterAnalyzer", "PFClusters": "src:old", "verbose": true})";
  // The corrected energy of 9 differs from the energy of 10 so that the two forms can be told
  // apart: the calorimeter form shows both values, the particle-flow form just the energy.
  EXPECT_EQ(run("[11, 10, 9, 1, 2, 3]", "[]", dump),
            "PFCluster \n"
            "  PFCluster E=10 layer=ECAL_BARREL seed=11 pos=(1,2,3) eta=1.10359 phi=1.10715 depth=0 time=-99 nhits=0\n"
            "CaloCluster \n"
            "  CaloCluster E=10 correctedE=9 pos=(1,2,3) eta=1.10359 phi=1.10715 seed=11 ncells=0\n"
            "\n");
  // Without the verbose parameter the default is false, so the analyzer prints nothing even though
  // the collection holds a cluster.
  EXPECT_EQ(run("[11, 10, 9, 1, 2, 3]", "[]", R"({"@type": "PFClusterAnalyzer", "PFClusters": "src:old"})"), "");
}

TEST(PFClusterAnalyzers, MissingCollection) {
  // The source makes no product with the instance label none. The analyzer is not verbose here,
  // which shows that the fetch fails before the flag matters.
  EXPECT_THROW_CATEGORY(run("[]", "[]", R"({"@type": "PFClusterAnalyzer", "PFClusters": "src:none"})"),
                        "MissingProduct", " cannot get PFClusters: src:none");
  // The old collection exists, though empty, so the first fetch succeeds and the error names the
  // second tag.
  EXPECT_THROW_CATEGORY(
      run("[]", "[]", R"({"@type": "PFClusterComparator", "PFClusters": "src:old", "PFClustersCompare": "other"})"),
      "MissingProduct", " cannot get PFClusters: other");
}
