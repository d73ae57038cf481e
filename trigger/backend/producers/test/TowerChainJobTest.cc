#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"
#include "trigger/testing/ChainJobs.h"

// The tower chain on the built-in detector: synthetic digis through the front end, the
// concentrator and the layer-1 clustering to tower maps and towers, configured from the default
// blocks of data/. Only the odd EE layers are read out for the trigger (the even ones have no tower
// map), so the trigger geometry disconnects the even ones.

namespace {

  struct Seen {
    double sumsPt[2] = {0, 0};  // of the sums inside the tower grid, per side
    double sumsBeyondPt = 0;    // of the sums whose module centre lies beyond the grid
    double clusterCellsPt = 0;
    double towersPt[2] = {0, 0};   // without the 2D clusters, per side
    double towersWithCellsPt = 0;  // with them
    int towers = 0;
  };
  int sideIndex(double z) { return z > 0 ? 1 : 0; }

  // What the test compares, from the live products of one event (the clusters refer to its cells).
  Seen seenOf(const edm::test::EventView& e, const VexelTriggerTowerGeometryHelper& grid) {
    Seen s;
    for (const auto& sum : e.get<BXVector<l1t::VexelTriggerSums>>(trigger_test::kConcentratorTag)) {
      // A module sum is placed by its centre; one beyond the last eta edge has no tower.
      if (l1t::VexelTowerID(grid.getTriggerTower(sum)).iEta() < unsigned(grid.nBinsEta()))
        s.sumsPt[sideIndex(sum.position().z())] += sum.pt();
      else
        s.sumsBeyondPt += sum.pt();
    }
    for (const auto& c : e.get<BXVector<l1t::VexelCluster>>("layer1:VexelBackendLayer1Processor2DClustering"))
      for (const auto& [id, cell] : c.constituents())
        s.clusterCellsPt += cell->pt();
    for (const auto& t : e.get<BXVector<l1t::VexelTower>>("towers:VexelTowerProcessor")) {
      s.towersPt[l1t::VexelTowerID(t.id()).zside() > 0 ? 1 : 0] += t.pt();
      ++s.towers;
    }
    for (const auto& t : e.get<BXVector<l1t::VexelTower>>("towersWithCells:VexelTowerProcessor"))
      s.towersWithCellsPt += t.pt();
    return s;
  }

  std::string jobText() {
    trigger_test::ChainJob j;
    j.events = 4;
    j.seed = 17;
    j.eventSetup = R"({ "@include": "platform/geometry/data/GeometryESProducers.json",
        "vexelTriggerGeometry": { "@type": "VexelTriggerGeometryESProducer",
          "TriggerGeometry": { "TriggerGeometryName": "VexelTriggerGeometryV9Imp2", "ScintillatorTriggerCellSize": 2,
            "ScintillatorModuleSize": 6, "ScintillatorLinksPerModule": 2,
            "L1TModulesMapping": "trigger/frontend/geometry/data/L1TModulesMapping.txt",
            "L1TLinksMapping": "trigger/frontend/geometry/data/L1TLinksMapping.txt",
            "DisconnectedModules": [0],
            "DisconnectedLayers": [ 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26 ] } } })";
    j.showers = R"([ { "eta": 2.1, "phi": 0.5, "energy": 200 }, { "eta": -2.4, "phi": 2.0, "energy": 150 },
                     { "eta": 2.95, "phi": -2.5, "energy": 100 } ])";
    j.modules = R"(,
        "layer1": { "@include": "trigger/backend/producers/data/VexelBackendLayer1Producer.json" },
        "towerMaps": { "@include": "trigger/frontend/towerproducers/data/VexelTowerMapProducer.json" },
        "towers": { "@include": "trigger/frontend/towerproducers/data/VexelTowerProducer.json" },
        "towersWithCells": { "@include": "trigger/frontend/towerproducers/data/VexelTowerProducer.json",
                             "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": true,
                               "towermap_parameters": {
                                 "@include": "trigger/frontend/towerproducers/data/VexelTowerMapParameters.json" } } },
        "summary": { "@type": "VexelTowerSummaryAnalyzer", "towers": "towers:VexelTowerProcessor",
                     "triggerSums": "concentrator:VexelConcentratorProcessorSelection" })";
    j.path = {"layer1", "towerMaps", "towers", "towersWithCells", "summary"};
    return trigger_test::chainJobText(j);
  }

  TEST(TowerChainJob, TowersCarryTheEnergyOfTheModuleSumsAndOfTheClusterCells) {
    const VexelTriggerTowerGeometryHelper grid(edm::ParameterSet::fromFile(
        std::string(VEXEL_SOURCE_DIR) + "/trigger/frontend/towergeometry/data/L1TTriggerTowerConfig.json"));
    std::map<unsigned long long, Seen> seen;
    testing::internal::CaptureStdout();
    edm::test::JobHarness(jobText())
        .streams(2)
        .observe([&](const edm::test::EventView& e) { seen[e.event()] = seenOf(e, grid); })
        .run();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Tower summary: 4 events"), std::string::npos) << printed;
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [event, s] : seen) {
      for (int side : {0, 1}) {
        EXPECT_GT(s.sumsPt[side], 0.) << "event " << event << " side " << side;
        EXPECT_NEAR(s.towersPt[side], s.sumsPt[side], 1e-4 * s.sumsPt[side]) << "event " << event << " side " << side;
      }
      // The innermost modules reach a little past the grid (a shower at eta 2.95 lights them).
      EXPECT_LT(s.sumsBeyondPt, 0.01 * (s.sumsPt[0] + s.sumsPt[1]));
      // Every trigger cell of a 2D cluster reaches a tower: those beyond the grid through the
      // mapping file.
      EXPECT_GT(s.clusterCellsPt, 0.);
      const double all = s.sumsPt[0] + s.sumsPt[1] + s.clusterCellsPt;
      EXPECT_NEAR(s.towersWithCellsPt, all, 1e-4 * all) << "event " << event;
    }
  }

}  // namespace
