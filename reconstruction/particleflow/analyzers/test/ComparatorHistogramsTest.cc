// The comparator's histograms, read back from its file with the independent reader.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/testing/JobHarness.h"

namespace {
  // Puts the same single cluster into both collections in every event, so the expected bin of each
  // histogram follows from one set of numbers and its content equals the number of events.
  class HistogramSource : public edm::stream::EDProducer<> {
  public:
    explicit HistogramSource(const edm::ParameterSet&) {
      produces<std::vector<reco::PFCluster>>("old");
      produces<std::vector<reco::PFCluster>>("new");
    }
    void produce(edm::Event& event, const edm::EventSetup&) override {
      auto olds = std::make_unique<std::vector<reco::PFCluster>>();
      auto news = std::make_unique<std::vector<reco::PFCluster>>();
      // An energy of 10 gives a log10 of exactly 1, and the negative y checks that positions are
      // filled as absolute values.
      reco::PFCluster a(PFLayer::ECAL_BARREL, 10., 100., -20., 30.);
      a.setSeed(11);
      olds->push_back(a);
      news->push_back(a);  // identical: every delta is 0
      event.put(std::move(olds), "old");
      event.put(std::move(news), "new");
    }
  };
}  // namespace

EDM_REGISTER_MODULE(HistogramSource);

// Runs three events, so each bin checked below must hold 3.
TEST(PFClusterComparator, HistogramsReadBack) {
  const auto file = (std::filesystem::temp_directory_path() / "pf-comparator-histograms.root").string();
  const std::string text = R"({ "process": "TEST", "maxEvents": 3,
    "services": { "TFileService": { "fileName": ")" +
                           file + R"(" } },
    "modules": { "src": { "@type": "HistogramSource" },
                 "check": { "@type": "PFClusterComparator", "PFClusters": "src:old", "PFClustersCompare": "src:new" } },
    "path": [ "src", "check" ] })";
  // Captured just to keep the comparator's printout out of the test log; the text is discarded.
  testing::internal::CaptureStdout();
  // The harness is a temporary, destroyed at the end of this statement and so before the file is
  // read.
  edm::test::JobHarness(text).run();
  testing::internal::GetCapturedStdout();
  const auto j = rootio::test::readBack(file);
  // Listed in the order the comparator's constructor books them; the vector comparison below fails
  // on a changed order as well as on a missing or extra histogram.
  const std::vector<std::string> names{"log10E_old", "log10E_new", "delta_energy", "posX_old", "posX_new", "delta_X",
                                       "posY_old",   "posY_new",   "delta_Y",      "posZ_old", "posZ_new", "delta_Z"};
  std::vector<std::string> booked;
  for (const auto& k : j["keys"])
    if (k["className"] == "TH1F")
      booked.push_back(k["path"]);
  EXPECT_EQ(booked, names);
  const auto& de = j["histograms"]["delta_energy;1"];
  EXPECT_EQ(de["title"], "E_{old} - E_{new}");
  EXPECT_EQ(de["x"]["nbins"], 5000);
  EXPECT_EQ(de["entries"], 3);
  // Bins are 0.002 wide from -5, so 0 lies 2500 bins up, and the underflow shifts the index to
  // 2501.
  EXPECT_EQ(de["array"][2501], 3);  // the bin holding 0 (index 0 is the underflow)
  const auto& px = j["histograms"]["posX_old;1"];
  EXPECT_EQ(px["title"], "log10(E cluster)");
  EXPECT_EQ(px["x"]["nbins"], 50000);
  EXPECT_EQ(px["array"][10001], 3);                             // |x| = 100 in 0.01 cm bins
  EXPECT_EQ(j["histograms"]["posY_new;1"]["array"][2001], 3);   // |y| = 20
  // Bins are 0.02 wide from -5, so 1 lies 300 bins up, plus one for the underflow.
  EXPECT_EQ(j["histograms"]["log10E_old;1"]["array"][301], 3);  // log10(10) = 1
}
