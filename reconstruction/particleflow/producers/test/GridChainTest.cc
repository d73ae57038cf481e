// The classic chain on the grid calorimeter: single photons give one cluster with the deposited
// energy at the true position; two photons three cells apart give two clusters.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "platform/particleflow/PFCluster.h"
#include "platform/particleflow/PFGridHit.h"
#include "platform/testing/JobHarness.h"

namespace {
  // One event's reconstructed clusters next to the generated particles they are compared with.
  struct EventRecord {
    std::vector<reco::PFCluster> clusters;
    std::vector<PFGridParticle> particles;
  };
  // Results are keyed by event number, so the order in which streams finish does not matter. The
  // random seed is fixed at 7, which makes runs with the same showers comparable.
  std::map<unsigned long long, EventRecord> runChain(const std::string& showers, int events, int streams = 2) {
    const std::string dir = VEXEL_SOURCE_DIR;
    const std::string text = R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "services": { "RandomNumberGeneratorService": { "seed": 7 } },
      "eventSetup": { "pfGrid": { "@type": "PFGridCalorimeterESProducer" } },
      "modules": {
        "showers": { "@type": "PFGridShowerProducer", )" +
                             showers + R"( },
        "pfRecHitsECAL": { "@include": ")" +
                             dir + R"(/reconstruction/particleflow/producers/data/PFRecHitProducerGrid.json" },
        "pfClustersECAL": { "@include": ")" +
                             dir + R"(/reconstruction/particleflow/producers/data/PFClusterProducerECAL.json",
                            "recHitsSource": "pfRecHitsECAL" } },
      "path": [ "showers", "pfRecHitsECAL", "pfClustersECAL" ] })";
    std::map<unsigned long long, EventRecord> records;
    edm::test::JobHarness(text)
        .streams(streams)
        .observe([&](const edm::test::EventView& e) {
          // Both products are stored by value in the map, so the tests can use them after the job
          // has ended.
          records[e.event()] = {e.get<std::vector<reco::PFCluster>>("pfClustersECAL"),
                                e.get<PFGridParticleCollection>("showers")};
        })
        .run();
    return records;
  }

  // The remainder brings the difference into the range from -π to π. For 3.1 and -3.1 the raw
  // difference is 6.2, but the result is about -0.083, the short way round.
  double dphi(double a, double b) { return std::remainder(a - b, 2 * std::numbers::pi); }
}  // namespace

struct PhotonCase {
  const char* name;
  // cellEta and cellPhi are the cell sizes used to express position errors in cells; for the
  // values below both are about 0.0175.
  double etaMin, etaMax, cellEta, cellPhi;
};

class SinglePhotons : public ::testing::TestWithParam<PhotonCase> {};

TEST_P(SinglePhotons, OneClusterWithTheDepositedEnergyAtTheTruePosition) {
  const auto& k = GetParam();
  const auto events = runChain(R"("guns": [ { "pdgId": 22, "energy": 50, "etaMin": )" + std::to_string(k.etaMin) +
                                   R"(, "etaMax": )" + std::to_string(k.etaMax) +
                                   R"(, "phiMin": -3.14159, "phiMax": 3.14159, "count": 1 } ])",
                               40);
  // Without this check an empty result would skip the loop and leave the worst values at 0, which
  // would pass.
  ASSERT_EQ(events.size(), 40u);
  double worstE = 0, worstEta = 0, worstPhi = 0;
  for (const auto& [id, r] : events) {
    ASSERT_EQ(r.clusters.size(), 1u) << "event " << id;
    const auto& c = r.clusters[0];
    const auto& p = r.particles.at(0);
    // The energy is compared with what the photon deposited, not with the generated 50, so energy
    // that never reached the cells does not count as a clustering error.
    worstE = std::max(worstE, std::fabs(c.energy() / p.deposited - 1));
    worstEta = std::max(worstEta, std::fabs(c.positionREP().eta() - p.eta) / k.cellEta);
    worstPhi = std::max(worstPhi, std::fabs(dphi(c.positionREP().phi(), p.phi)) / k.cellPhi);
  }
  // Limits are applied to the worst of the 40 events: 2% in energy and a tenth of a cell in each
  // direction.
  EXPECT_LT(worstE, 0.02);
  EXPECT_LT(worstEta, 0.1);
  EXPECT_LT(worstPhi, 0.1);
  std::cout << k.name << ": worst |E/Edep - 1| " << worstE << ", worst |deta| " << worstEta << " cells, |dphi| "
            << worstPhi << " cells\n";
}

// The "central" range lies inside the "barrel" one, so small |eta| gets 40 events of its own. The
// lambda supplies the test name suffixes, which must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SinglePhotons,
                         ::testing::Values(PhotonCase{"barrel", -1.3, 1.3, 1.479 / 85, 2 * std::numbers::pi / 360},
                                           PhotonCase{"central", -0.2, 0.2, 1.479 / 85, 2 * std::numbers::pi / 360}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridChain, TwoPhotonsThreeCellsApartAreSeparated) {
  // The photons sit at 0.5 and 3.5 cells in phi, about 0.008727 and 0.061087, at the same eta. Two
  // whole cell widths are left between the centres of the cells they hit.
  const double cell = 2 * std::numbers::pi / 360;
  const std::string phi2 = std::to_string(0.5 * cell + 3 * cell);
  const auto events = runChain(R"("particles": [ { "pdgId": 22, "energy": 50, "eta": 0.4, "phi": )" +
                                   std::to_string(0.5 * cell) + R"( },
                                                 { "pdgId": 22, "energy": 30, "eta": 0.4, "phi": )" +
                                   phi2 + R"( } ])",
                               2);
  for (const auto& [id, r] : events) {
    ASSERT_EQ(r.clusters.size(), 2u);
    // The sum is held to 2% of 80, that is 1.6, since a wrong split between the two clusters does
    // not change it.
    EXPECT_NEAR(r.clusters[0].energy() + r.clusters[1].energy(), r.particles[0].deposited + r.particles[1].deposited,
                0.02 * 80);
    // Taking the larger energy avoids relying on cluster order. The limit of 2.5 is wider than for
    // the sum because showers this close share cells, and the split is less exact.
    EXPECT_NEAR(std::max(r.clusters[0].energy(), r.clusters[1].energy()), r.particles[0].deposited, 0.05 * 50);
  }
}

TEST(GridChain, SameOutputForAnyStreamCount) {
  const std::string gun = R"("guns": [ { "pdgId": 22, "energy": 20, "etaMin": -1, "etaMax": 1, "phiMin": -3,
                                         "phiMax": 3, "count": 3 } ])";
  // The same gun and seed run with one stream and with four. Exact equality below means that
  // neither the random numbers nor the cluster order may depend on how events are spread over
  // streams.
  const auto one = runChain(gun, 8, 1);
  const auto four = runChain(gun, 8, 4);
  ASSERT_EQ(one.size(), four.size());
  for (const auto& [id, r] : one) {
    // at throws when the event is missing from the second run, so equal map sizes with different
    // event numbers would still fail.
    const auto& o = four.at(id);
    ASSERT_EQ(r.clusters.size(), o.clusters.size());
    for (std::size_t i = 0; i < r.clusters.size(); ++i) {
      EXPECT_EQ(r.clusters[i].energy(), o.clusters[i].energy());
      EXPECT_EQ(r.clusters[i].x(), o.clusters[i].x());
    }
  }
}
