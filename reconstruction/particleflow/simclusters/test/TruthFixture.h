#ifndef RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_TEST_TRUTHFIXTURE_H
#define RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_TEST_TRUTHFIXTURE_H

// Runs one initial clustering step inside "PFClusterProducer" on hand-made inputs: the
// "TruthFixtureProducer" module (include this header in one source file of a test) puts copies of
// the hits, simulated clusters, layer clusters and tracksters set in truthfixture::inputs(), and
// the clusters come back as plain records (hit indices and fractions, seed, energies, time).

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/dataformats/SimCluster.h"
#include "platform/dataformats/Trackster.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/testing/JobHarness.h"

namespace truthfixture {

  struct Inputs {
    reco::PFRecHitCollection hits;
    std::vector<SimCluster> sims;
    std::vector<reco::CaloCluster> layerClusters;
    std::vector<sweep::Trackster> tracksters;
  };
  inline Inputs& inputs() {
    static Inputs in;
    return in;
  }

  struct Cluster {
    std::vector<std::pair<unsigned, double>> fractions;  // hit index, fraction
    std::uint32_t seed;
    double energy, correctedEnergy;
    float time;
  };

  class TruthFixtureProducer : public edm::stream::EDProducer<> {
  public:
    explicit TruthFixtureProducer(const edm::ParameterSet&) {
      produces<reco::PFRecHitCollection>();
      produces<std::vector<SimCluster>>();
      produces<std::vector<reco::CaloCluster>>();
      produces<std::vector<sweep::Trackster>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      e.put(std::make_unique<reco::PFRecHitCollection>(inputs().hits));
      e.put(std::make_unique<std::vector<SimCluster>>(inputs().sims));
      e.put(std::make_unique<std::vector<reco::CaloCluster>>(inputs().layerClusters));
      e.put(std::make_unique<std::vector<sweep::Trackster>>(inputs().tracksters));
    }
  };

  // The job running `step` (an initial clustering step's parameter set) on the fixture's inputs.
  inline edm::test::JobHarness job(const std::string& step) {
    return edm::test::JobHarness(R"({ "process": "TEST", "maxEvents": 1,
      "services": { "MessageLogger": { "threshold": "WARNING" } },
      "modules": {
        "fixture": { "@type": "TruthFixtureProducer" },
        "pf": { "@type": "PFClusterProducer", "recHitsSource": "fixture", "recHitCleaners": [],
                "seedFinder": { "algoName": "PassThruSeedFinder", "thresholdsByDetector": [] },
                "initialClusteringStep": )" +
                                 step + R"(,
                "pfClusterBuilder": {}, "positionReCalc": {}, "energyCorrector": {} } },
      "path": [ "fixture", "pf" ] })");
  }

  // Runs the job and returns the clusters of its event.
  inline std::vector<Cluster> run(edm::test::JobHarness harness, std::vector<edm::LogMessage>* messages = nullptr) {
    std::vector<Cluster> out;
    harness.observe([&](const edm::test::EventView& e) {
      for (const reco::PFCluster& c : e.get<std::vector<reco::PFCluster>>("pf")) {
        Cluster r{{}, c.seed().rawId(), c.energy(), c.correctedEnergy(), c.time()};
        for (const auto& f : c.recHitFractions())
          r.fractions.emplace_back(unsigned(f.recHitRef().key()), f.fraction());
        out.push_back(std::move(r));
      }
    });
    auto result = harness.run();
    if (messages)
      *messages = result.messages;
    return out;
  }

}  // namespace truthfixture

#endif
