/*
 * Runs a four-event job from synthetic showers to towers and checks that the tower pt equals the
 * pt that went in, side by side and in total. ChainRecorder sits at the end of the path, adds up
 * each event's module sums, cluster cells and both tower collections into a Seen, and stores it in
 * gSeen under gMutex. The test clears gSeen, runs the job to its end and only then reads the map.
 * The two tower producers differ in includeTrigCells, so one is compared with the sums alone and
 * the other with sums plus cells.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

// The tower chain on the built-in detector: synthetic digis through the front end, the
// concentrator and the layer-1 clustering to tower maps and towers, configured from the default
// blocks of data/. Only the odd EE layers are read out for the trigger (the even ones have no tower
// map), so the trigger geometry disconnects the even ones.

namespace {

  // Totals of one event; in the two-element arrays, index 0 is the negative side and index 1 the
  // positive one, as sideIndex() gives them.
  struct Seen {
    double sumsPt[2] = {0, 0};         // of the sums inside the tower grid, per side
    double sumsBeyondPt = 0;           // of the sums whose module centre lies beyond the grid
    double clusterCellsPt = 0;
    double towersPt[2] = {0, 0};       // without the 2D clusters, per side
    double towersWithCellsPt = 0;      // with them
    int towers = 0;
  };
  // The framework creates the recorder from the configuration, so the test holds no pointer to it
  // and the results pass through these globals.
  std::mutex gMutex;
  std::map<unsigned long long, Seen> gSeen;

  const std::string kDir = VEXEL_SOURCE_DIR;

  // A z of exactly 0 falls to index 0, in step with the zside() > 0 choice made for towers in
  // analyze().
  int sideIndex(double z) { return z > 0 ? 1 : 0; }

  class ChainRecorder : public edm::one::EDAnalyzer<> {
  public:
    // The grid must be the one the tower maps are filled with: the recorder uses it to decide
    // which sums should turn up in a tower.
    explicit ChainRecorder(const edm::ParameterSet& p)
        : grid_(edm::ParameterSet::fromFile(kDir + "/trigger/frontend/towergeometry/data/L1TTriggerTowerConfig.json")),
          sums_(consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("sums"))),
          clusters_(consumes<BXVector<l1t::VexelCluster>>(p.getParameter<edm::InputTag>("clusters"))),
          towers_(consumes<BXVector<l1t::VexelTower>>(p.getParameter<edm::InputTag>("towers"))),
          towersWithCells_(consumes<BXVector<l1t::VexelTower>>(p.getParameter<edm::InputTag>("towersWithCells"))) {}
    // Fills a local Seen first and publishes it in one step at the end, so the lock is not held
    // while the collections are read.
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      Seen s;
      edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
      e.getByToken(sums_, sums);
      // Valid eta bins run from 0 to nBinsEta() - 1: with 18 bins, iEta 17 still counts as inside
      // and 18 as beyond.
      for (const auto& sum : *sums) {
        // A module sum is placed by its centre; one beyond the last eta edge has no tower.
        if (l1t::VexelTowerID(grid_.getTriggerTower(sum)).iEta() < unsigned(grid_.nBinsEta()))
          s.sumsPt[sideIndex(sum.position().z())] += sum.pt();
        else
          s.sumsBeyondPt += sum.pt();
      }
      edm::Handle<BXVector<l1t::VexelCluster>> clusters;
      e.getByToken(clusters_, clusters);
      // Constituents are pointers to trigger cells held elsewhere in the event, so their pt has to
      // be read here, while the event is alive.
      for (const auto& c : *clusters)
        for (const auto& [id, cell] : c.constituents())
          s.clusterCellsPt += cell->pt();
      edm::Handle<BXVector<l1t::VexelTower>> towers, withCells;
      e.getByToken(towers_, towers);
      e.getByToken(towersWithCells_, withCells);
      // The side comes from the tower's packed id, so a wrong side in the id would show up as a
      // mismatch with the sums.
      for (const auto& t : *towers) {
        s.towersPt[l1t::VexelTowerID(t.id()).zside() > 0 ? 1 : 0] += t.pt();
        ++s.towers;
      }
      for (const auto& t : *withCells)
        s.towersWithCellsPt += t.pt();
      std::lock_guard<std::mutex> lock(gMutex);
      // Keyed by event number, because two streams may finish events in a different order.
      gSeen[e.id().event()] = s;
    }

  private:
    VexelTriggerTowerGeometryHelper grid_;
    edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>> sums_;
    edm::EDGetTokenT<BXVector<l1t::VexelCluster>> clusters_;
    edm::EDGetTokenT<BXVector<l1t::VexelTower>> towers_, towersWithCells_;
  };

  std::string jobText() {
    // The showers light both sides, which the per-side checks need, and the one at eta 2.95 puts
    // energy near the grid's edge. The path lists each producer before the modules that read it.
    // "towersWithCells" reads the same inputs as "towers" but gives its own ProcessorParameters to
    // switch includeTrigCells on.
    return R"({ "process": "TEST", "maxEvents": 4, "streams": 2,
      "services": { "RandomNumberGeneratorService": { "seed": 17 } },
      "eventSetup": { "@include": ")" + kDir + R"(/platform/geometry/data/GeometryESProducers.json",
        "vexelTriggerGeometry": { "@type": "VexelTriggerGeometryESProducer",
          "TriggerGeometry": { "TriggerGeometryName": "VexelTriggerGeometryV9Imp2", "ScintillatorTriggerCellSize": 2,
            "ScintillatorModuleSize": 6, "ScintillatorLinksPerModule": 2,
            "L1TModulesMapping": "trigger/frontend/geometry/data/L1TModulesMapping.txt",
            "L1TLinksMapping": "trigger/frontend/geometry/data/L1TLinksMapping.txt",
            "DisconnectedModules": [0], "DisconnectedLayers": [ 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26 ] } } },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.1, "phi": 0.5, "energy": 200 }, { "eta": -2.4, "phi": 2.0, "energy": 150 },
                                { "eta": 2.95, "phi": -2.5, "energy": 100 } ],
                   "EE": { "noiseOccupancy": 0.01 }, "HEfront": { "noiseOccupancy": 0.01 },
                   "HEback": { "noiseOccupancy": 0.01 }, "Prow": { "noiseOccupancy": 0.0 } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": "digis:EE", "fhDigis": "digis:HEfront", "bhDigis": "digis:HEback",
                 "ProcessorParameters": { "@include": ")" + kDir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "concentrator": { "@type": "VexelConcentratorProducer", "InputTriggerCells": "vfe:VexelVFEProcessorSums",
                 "ProcessorParameters": { "@include": ")" + kDir + R"(/trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json" } },
        "layer1": { "@include": ")" + kDir + R"(/trigger/backend/producers/data/VexelBackendLayer1Producer.json" },
        "towerMaps": { "@include": ")" + kDir + R"(/trigger/frontend/towerproducers/data/VexelTowerMapProducer.json" },
        "towers": { "@include": ")" + kDir + R"(/trigger/frontend/towerproducers/data/VexelTowerProducer.json" },
        "towersWithCells": { "@include": ")" + kDir + R"(/trigger/frontend/towerproducers/data/VexelTowerProducer.json",
                             "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": true,
                               "towermap_parameters": { "@include": ")" + kDir + R"(/trigger/frontend/towerproducers/data/VexelTowerMapParameters.json" } } },
        "record": { "@type": "ChainRecorder", "sums": "concentrator:VexelConcentratorProcessorSelection",
                    "clusters": "layer1:VexelBackendLayer1Processor2DClustering",
                    "towers": "towers:VexelTowerProcessor", "towersWithCells": "towersWithCells:VexelTowerProcessor" },
        "summary": { "@type": "VexelTowerSummaryAnalyzer", "towers": "towers:VexelTowerProcessor",
                     "triggerSums": "concentrator:VexelConcentratorProcessorSelection" } },
      "path": [ "digis", "vfe", "concentrator", "layer1", "towerMaps", "towers", "towersWithCells", "record", "summary" ] })";
  }

  TEST(TowerChainJob, TowersCarryTheEnergyOfTheModuleSumsAndOfTheClusterCells) {
    // Results left from an earlier run in the same process could otherwise stand in for events
    // this job failed to deliver.
    gSeen.clear();
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    // Captures what the summary module prints; Google Test allows one stdout capture at a time, so
    // it is ended right after the run.
    testing::internal::CaptureStdout();
    edm::JobRunner(edm::ParameterSet::fromJsonText(jobText(), "job.json", kDir), o).run();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Tower summary: 4 events"), std::string::npos) << printed;
    // Must stop the test on failure: with an empty map the loop below would check nothing and
    // pass.
    ASSERT_EQ(gSeen.size(), 4u);
    for (const auto& [event, s] : gSeen) {
      for (int side : {0, 1}) {
        // Rules out a trivial match of 0 with 0, and keeps the relative tolerance of the next
        // check above zero.
        EXPECT_GT(s.sumsPt[side], 0.) << "event " << event << " side " << side;
        EXPECT_NEAR(s.towersPt[side], s.sumsPt[side], 1e-4 * s.sumsPt[side]) << "event " << event << " side " << side;
      }
      // The innermost modules reach a little past the grid (a shower at eta 2.95 lights them).
      EXPECT_LT(s.sumsBeyondPt, 0.01 * (s.sumsPt[0] + s.sumsPt[1]));
      // Every trigger cell of a 2D cluster reaches a tower: those beyond the grid through the
      // mapping file.
      EXPECT_GT(s.clusterCellsPt, 0.);
      // Sums beyond the grid are left out, as they reach no tower, while cluster cells count in
      // full. With 60 and 40 in sums and 20 in cells, 120 is expected within 0.012.
      const double all = s.sumsPt[0] + s.sumsPt[1] + s.clusterCellsPt;
      EXPECT_NEAR(s.towersWithCellsPt, all, 1e-4 * all) << "event " << event;
    }
  }

}  // namespace

// The registered name is the "@type" that the "record" block in jobText() asks for.
EDM_REGISTER_MODULE(ChainRecorder);
