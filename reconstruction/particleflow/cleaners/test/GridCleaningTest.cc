// The cleaning job on the grid calorimeter: the flagged crystal spike seeds no cluster and the
// noisy photodetector makes no hadronic clusters.

#include <gtest/gtest.h>

#include <set>

#include "platform/dataformats/EcalRecHit.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/testing/JobHarness.h"

TEST(GridCleaningJob, NoiseLeavesNoCluster) {
  auto job = edm::test::JobHarness::fromFile(std::string(VEXEL_SOURCE_DIR) + "/jobs/pf-grid-cleaning.json");
  job.maxEvents(6).streams(1);
  int events = 0;
  // The clusters' hit references are followed while the event's products are alive.
  job.observe([&](const edm::test::EventView& ev) {
    ++events;
    const auto* ecal = ev.find<std::vector<reco::PFCluster>>("pfClustersECAL");
    const auto* hcal = ev.find<std::vector<reco::PFCluster>>("pfClustersHCAL");
    ASSERT_TRUE(ecal && hcal);
    for (const auto& c : *ecal)
      for (const auto& f : c.recHitFractions())
        if (f.recHitRef()->detId() == c.seed().rawId()) {
          EXPECT_FALSE(f.recHitRef()->flags() & (1u << EcalRecHit::kSpike)) << "event " << ev.event();
        }
    // the noisy photodetector (all 16 rings of both depths at one φ sector, 1.5 GeV each) would
    // add more than ten clusters of equal local maxima; the pion leaves one or two per depth
    EXPECT_LE(hcal->size(), 4u) << "event " << ev.event();
    for (const auto& c : *hcal) {
      std::set<int> rings;
      for (const auto& f : c.recHitFractions())
        rings.insert(HcalDetId(f.recHitRef()->detId()).ietaAbs());
      EXPECT_LT(rings.size(), 12u) << "event " << ev.event();
    }
  });
  job.run();
  EXPECT_EQ(events, 6);
}
