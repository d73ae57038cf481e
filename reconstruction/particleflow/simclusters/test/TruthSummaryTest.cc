// The summary of clusters against the truth writes, per cluster collection, the energy ratio of
// every particle and the clusters per event; read back with the independent reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/rootio/test/ReadBack.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/simclusters/test/TruthFixture.h"

using truthfixture::TruthFixtureProducer;
EDM_REGISTER_MODULE(TruthFixtureProducer);

TEST(PFClusterTruthSummary, RatiosAndCountsReachTheRootFile) {
  pftest::HitGrid g(0.02, 0.02);
  for (float e : {5.f, 3.f, 2.f})
    g.addCell(PFLayer::VEXEL, e, int(g.hits.size()), 0);  // ids 1 to 3
  auto& in = truthfixture::inputs();
  in = {};
  in.hits = g.hits;
  const double eta = 2.0;
  for (int pdgId : {22, 211, 13}) {
    in.sims.emplace_back(pdgId, math::XYZTLorentzVectorD(10. / std::cosh(eta), 0., 10. * std::tanh(eta), 10.), 1,
                         EncodedEventId());
    in.sims.back().addSimEnergy(9.f);
  }
  in.sims[0].addRecHitAndFraction(1, 1.f);
  in.sims[0].addRecHitAndFraction(2, 1.f);
  in.sims[1].addRecHitAndFraction(3, 1.f);
  in.sims[2].addSimEnergy(-9.f);  // left nothing in the calorimeter: not counted

  const std::string file = (std::filesystem::temp_directory_path() / "pf-truth-summary-test.root").string();
  const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "services": { "TFileService": { "fileName": ")" +
                           file + R"(" } },
      "modules": {
        "fixture": { "@type": "TruthFixtureProducer" },
        "pfSim": { "@type": "PFClusterProducer", "recHitsSource": "fixture", "recHitCleaners": [],
                   "seedFinder": { "algoName": "PassThruSeedFinder", "thresholdsByDetector": [] },
                   "initialClusteringStep": { "algoName": "GenericSimClusterMapper", "thresholdsByDetector": [],
                                              "simClusterSrc": "fixture" },
                   "pfClusterBuilder": {}, "positionReCalc": {}, "energyCorrector": {} },
        "summary": { "@type": "PFClusterTruthSummary", "simClusters": "fixture", "clusters": [ "pfSim" ] } },
      "path": [ "fixture", "pfSim", "summary" ] })";
  edm::test::JobHarness(text).run();
  const auto got = rootio::test::readBack(file);
  std::remove(file.c_str());
  const auto& ratio = got["histograms"]["pfSim_EoverEtrue;1"];
  ASSERT_FALSE(ratio.is_null());
  EXPECT_EQ(ratio["entries"], 2.);
  EXPECT_EQ(ratio["array"][41], 1.);  // the photon: 8 of 10 GeV
  EXPECT_EQ(ratio["array"][11], 1.);  // the pion: 2 of 10 GeV
  const auto& perEvent = got["histograms"]["pfSim_clustersPerEvent;1"];
  ASSERT_FALSE(perEvent.is_null());
  EXPECT_EQ(perEvent["array"][2], 1.);  // three clusters, in the bin of 2 to 4
}
