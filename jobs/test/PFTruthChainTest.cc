// Single 50 GeV photons and charged pions through the demo's chain (fast simulation, digitization,
// local reconstruction, layer clusters, tracksters, particle-flow hits) into the three truth and
// trackster cluster steps. Per particle: the ideal cluster's energy against the simulated deposit
// (all of it, and the part in cells that have a particle-flow hit), the realistic cluster's and the
// trackster clusters' (summed over the particle's endcap) against the true energy, printed as a
// table. The ideal photon cluster must give the deposit back within 3%, the ideal pion cluster the
// deposit of its cells with hits within 5% (the parametrised hadron showers leave most of their
// energy in cells below the hit thresholds), the realistic photon cluster the energy within 5%.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/SimCluster.h"
#include "platform/fastsim/FastShowerSimulator.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/testing/JobHarness.h"

namespace {

  struct Particle {
    int pdgId;
    double trueEnergy, deposit, depositWithHits, ideal, realistic, trackster;
  };
  // Reads, per live event, the single particle's truth, its deposit in the cells that have a
  // particle-flow hit (simulated energy over the cell's sampling fraction) and its clusters of the
  // three steps (the trackster clusters summed over the particle's endcap).
  class TruthChainReader {
  public:
    TruthChainReader() : simulator_(edm::ParameterSet::fromJsonText("{}")) {
      static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                            VexelDetectorGeometry::kDefaultDescription);
      simulator_.setGeometry(
          {d->geometry(VexelDetectorGeometry::kEELabel).get(), d->geometry(VexelDetectorGeometry::kHSiLabel).get(),
           d->geometry(VexelDetectorGeometry::kHScLabel).get(), d->geometry(VexelDetectorGeometry::kProwLabel).get()});
    }
    void read(const edm::test::EventView& e, std::vector<Particle>& particles) const {
      using Clusters = std::vector<reco::PFCluster>;
      std::map<std::uint32_t, double> absorbed;
      const char* simHits[] = {"g4SimHits:VexelHitsEE", "g4SimHits:VexelHitsHEfront", "g4SimHits:VexelHitsHEback"};
      for (int s = 0; s < 3; ++s)
        for (const PCaloHit& h : e.get<std::vector<PCaloHit>>(simHits[s]))
          absorbed[h.id()] += h.energy() / simulator_.samplingFraction(s, h.id());
      const auto& sims = e.get<std::vector<SimCluster>>("g4SimHits");
      const auto& ideal = e.get<Clusters>("pfClustersSim");
      const auto& realistic = e.get<Clusters>("pfClustersRealistic");
      ASSERT_EQ(sims.size(), 1u);
      ASSERT_EQ(ideal.size(), 1u);
      ASSERT_EQ(realistic.size(), 1u);
      double withHits = 0;
      for (const auto& f : ideal[0].recHitFractions())
        withHits += absorbed[f.recHitRef()->detId()];
      double trackster = 0;
      for (const auto& c : e.get<Clusters>("pfClustersTrackster"))
        if (!c.recHitFractions().empty() && c.recHitFractions().front().recHitRef()->position().z() * sims[0].eta() > 0)
          trackster += c.energy();
      particles.push_back({sims[0].pdgId(), sims[0].energy(), sims[0].simEnergy(), withHits, ideal[0].energy(),
                           realistic[0].energy(), trackster});
    }

  private:
    vexfastsim::FastShowerSimulator simulator_;
  };

  std::vector<Particle> runChain(int pdgId) {
    const std::string text = R"({ "process": "TRUTH", "maxEvents": 4, "streams": 4,
      "source": { "@type": "EmptySource", "numberEventsInLuminosityBlock": 10 },
      "services": { "RandomNumberGeneratorService": { "seed": 29 }, "MessageLogger": { "threshold": "ERROR" } },
      "eventSetup": { "@include": "platform/geometry/data/GeometryESProducers.json" },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "particles": [ { "pdgId": )" +
                             std::to_string(pdgId) + R"(, "multiplicity": 1 } ],
                       "energyRange": [50, 50], "etaRange": [1.8, 2.6], "endcaps": "both" },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "mix": { "@type": "MixingModule", "digitizers": {
          "vexEE": { "@include": "digitization/digiproducer/data/VexEE_digitizer.json" },
          "vexHEF": { "@include": "digitization/digiproducer/data/VexHEF_digitizer.json" },
          "vexHEB": { "@include": "digitization/digiproducer/data/VexHEB_digitizer.json" } } },
        "VexelUncalibRecHit": { "@include": "reconstruction/local/data/VexelUncalibRecHitProducer.json",
          "VexEEdigiCollection": "mix:EE", "VexHEFdigiCollection": "mix:HEfront", "VexHEBdigiCollection": "mix:HEback",
          "VexProwdigiCollection": "mix:Prow" },
        "VexelRecHit": { "@include": "reconstruction/local/data/VexelRecHitProducer.json" },
        "layerClusters": { "@include": "reconstruction/local/layerclusters/data/VexelLayerClusterProducer.json" },
        "tracksters": { "@type": "VexelTracksterProducer", "layerClusters": "layerClusters" },
        "pfRecHitsVexel": { "@include": "reconstruction/particleflow/producers/data/PFRecHitProducerVexel.json" },
        "pfClustersSim": { "@include": "reconstruction/particleflow/simclusters/data/PFClusterProducerGenericSim.json" },
        "pfClustersRealistic": {
          "@include": "reconstruction/particleflow/simclusters/data/PFClusterProducerRealisticSim.json" },
        "pfClustersTrackster": {
          "@include": "reconstruction/particleflow/tracksters/data/PFClusterProducerTrackster.json" } },
      "path": [ "generator", "g4SimHits", "mix", "VexelUncalibRecHit", "VexelRecHit", "layerClusters", "tracksters",
                "pfRecHitsVexel", "pfClustersSim", "pfClustersRealistic", "pfClustersTrackster" ] })";
    const std::string dir = VEXEL_SOURCE_DIR;
    const TruthChainReader reader;
    std::vector<Particle> particles;
    edm::test::JobHarness(text, dir, dir + "/truth.json")
        .loadPlugins()
        .observe([&](const edm::test::EventView& e) { reader.read(e, particles); })
        .run();
    return particles;
  }

  void print(const std::vector<Particle>& ps) {
    std::printf("%6s %8s %9s %12s %14s %13s %12s %12s\n", "pdgId", "E (GeV)", "deposit", "with hits", "ideal/deposit",
                "ideal/w.hits", "realistic/E", "trackster/E");
    for (const auto& p : ps)
      std::printf("%6d %8.1f %9.2f %12.2f %14.4f %13.4f %12.4f %12.4f\n", p.pdgId, p.trueEnergy, p.deposit,
                  p.depositWithHits, p.ideal / p.deposit, p.ideal / p.depositWithHits, p.realistic / p.trueEnergy,
                  p.trackster / p.trueEnergy);
  }

}  // namespace

TEST(PFTruthChain, SinglePhotonsAndPionsOf50GeV) {
  const auto photons = runChain(22);
  const auto pions = runChain(211);
  print(photons);
  print(pions);
  ASSERT_EQ(photons.size(), 4u);
  ASSERT_EQ(pions.size(), 4u);
  for (const auto& p : photons) {
    EXPECT_NEAR(p.ideal / p.deposit, 1., 0.03);
    EXPECT_NEAR(p.realistic / p.trueEnergy, 1., 0.05);
  }
  // The parametrised hadron showers spread much of their energy below the hit thresholds: the
  // ideal cluster gives back the deposit of the cells that have hits.
  for (const auto& p : pions)
    EXPECT_NEAR(p.ideal / p.depositWithHits, 1., 0.05);
}
