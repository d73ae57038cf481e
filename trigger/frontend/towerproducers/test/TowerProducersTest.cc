/*
 * Feeds the two tower producers with random module sums and clusters and checks that no pt is lost
 * or moved to the other endcap, that the stream count does not change the towers, and that an
 * unknown processor name is refused. SyntheticTowerInputs makes the inputs, job() writes the
 * configuration around it, and run() reduces each event to a Seen through seenOf() while its
 * products are alive. The tests then compare these plain numbers after the job has ended.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/testing/TowerTestFixtures.h"

namespace {

  using namespace towertest;

  // Module sums and 2D clusters of trigger cells spread over both endcaps, drawn from the event
  // number; the cells are put first so that the clusters can refer to them.
  class SyntheticTowerInputs : public edm::stream::EDProducer<> {
  public:
    // "sums" sets the size of everything: 300 sums give 150 cells and, at two cells each, 75
    // clusters.
    explicit SyntheticTowerInputs(const edm::ParameterSet& p) : sums_(p.getParameter<int>("sums")) {
      produces<BXVector<l1t::VexelTriggerSums>>();
      produces<BXVector<l1t::VexelTriggerCell>>("cells");
      produces<BXVector<l1t::VexelCluster>>("clusters");
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      static const std::vector<unsigned> layers = {1, 5, 9, 13, 25, 27, 28, 33, 40, 47};
      // Seeding from the event number alone makes an event's content independent of the stream
      // that handles it, which the comparison of one and three streams relies on.
      std::mt19937 rng(static_cast<unsigned>(e.id().event()));
      // The eta range stays just inside the 1.5 to 3.0 of the tower grid, so every sum has a tower
      // and the full pt can be expected back.
      std::uniform_real_distribution<double> eta(1.51, 2.99), phi(-kPi, kPi), pt(0.01, 2.0);
      std::uniform_int_distribution<std::size_t> layer(0, layers.size() - 1);
      auto sums = std::make_unique<BXVector<l1t::VexelTriggerSums>>(0, 0, 0);
      // Odd i goes to positive eta and even i to negative, so both endcaps get half of the sums;
      // the cells below use the opposite sign.
      for (int i = 0; i < sums_; ++i)
        sums->push_back(0, sumAt(layers[layer(rng)], pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng)));
      e.put(std::move(sums));
      auto cells = std::make_unique<BXVector<l1t::VexelTriggerCell>>(0, 0, 0);
      for (int i = 0; i < sums_ / 2; ++i)
        cells->push_back(0, cellAt(layers[layer(rng)], pt(rng), (i % 2 ? -1 : 1) * eta(rng), phi(rng), 0., i));
      // The clusters need the handle returned by put(), since the local pointer has been moved
      // from and is empty afterwards.
      const auto cellsHandle = e.put(std::move(cells), "cells");
      auto clusters = std::make_unique<BXVector<l1t::VexelCluster>>(0, 0, 0);
      // Each cell joins exactly one cluster, so adding up constituents counts its pt once.
      for (unsigned i = 0; i < cellsHandle->size(); i += 2) {
        l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, i));
        // With an odd number of cells the last cluster keeps a single one: for 5 cells, i = 4 has
        // no partner.
        if (i + 1 < cellsHandle->size())
          c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, i + 1));
        clusters->push_back(0, c);
      }
      e.put(std::move(clusters), "clusters");
    }

  private:
    int sums_;
  };

  // Numbers taken from one event; the maps are keyed by the module label of the tower producer.
  struct Seen {
    double sumsPt = 0, cellsPt = 0;
    std::map<std::string, double> towersPt;  // by label
    std::map<std::string, double> towersPlusPt;
    std::map<std::string, int> towers;
    std::map<std::string, bool> found;
    double sumsPlusPt = 0;
    unsigned maps = 0;
    double mapsPt = 0;
  };
  // What the tests compare, from the live products of one event (the clusters refer to its cells).
  Seen seenOf(const edm::test::EventView& e) {
    Seen s;
    // A product that is not found gives a null pointer and leaves its totals at 0.
    if (const auto* sums = e.find<BXVector<l1t::VexelTriggerSums>>("inputs"))
      for (const auto& sum : *sums) {
        s.sumsPt += sum.pt();
        if (sum.eta() > 0)
          s.sumsPlusPt += sum.pt();
      }
    if (const auto* clusters = e.find<BXVector<l1t::VexelCluster>>("inputs:clusters"))
      for (const auto& c : *clusters)
        for (const auto& [id, cell] : c.constituents())
          s.cellsPt += cell->pt();
    // The instance name after the colon is the processor's name, under which the producer puts its
    // output.
    if (const auto* maps = e.find<BXVector<l1t::VexelTowerMap>>("towerMaps:VexelTowerMapProcessor")) {
      s.maps = maps->size(0);
      for (const auto& m : *maps)
        for (const auto& t : m.towers())
          s.mapsPt += t.pt();
    }
    for (const std::string label : {"towers", "towersNoCells"}) {
      const auto* towers = e.find<BXVector<l1t::VexelTower>>(label + ":VexelTowerProcessor");
      // Tells a missing collection from an empty one. When it is missing, the other maps get no
      // entry for this label, so the tests assert found before they call at().
      s.found[label] = towers != nullptr;
      if (!towers)
        continue;
      s.towers[label] = int(towers->size(0));
      for (auto it = towers->begin(0); it != towers->end(0); ++it) {
        s.towersPt[label] += it->pt();
        if (l1t::VexelTowerID(it->id()).zside() > 0)
          s.towersPlusPt[label] += it->pt();
      }
    }
    return s;
  }

  // Shared by the map producer and both tower producers, so that all three work on the same
  // binning of 18 by 72 towers per endcap.
  const char* kTowerMapParameters = R"({ "useLayerWeights": false, "layerWeights": [],
      "L1TTriggerTowerConfig": { "doProw": false, "minEta": 1.5, "maxEta": 3.0, "minPhi": -3.141592653589793,
                                 "maxPhi": 3.141592653589793, "nBinsEta": 18, "nBinsPhi": 72, "binsEta": [],
                                 "binsPhi": [], "readMappingFile": false } })";

  // The processor name goes only into the "towerMaps" block; the tower producers still read
  // "towerMaps:VexelTowerMapProcessor", so another name serves only to test construction.
  // "towersNoCells" points its cluster input at a product that nothing makes, which works only as
  // long as the processor leaves that input unread when includeTrigCells is false.
  std::string job(const std::string& towerMapProcessor, int streams = 1) {
    const std::string dir = VEXEL_SOURCE_DIR;
    const std::string tm = kTowerMapParameters;
    return R"({ "process": "TEST", "maxEvents": 6, "streams": )" + std::to_string(streams) + R"(,
      "eventSetup": { "@include": ")" +
           dir + R"(/platform/geometry/data/GeometryESProducers.json",
        "triggerGeometry": { "@type": "VexelTriggerGeometryESProducer",
          "TriggerGeometry": { "TriggerGeometryName": "VexelTriggerGeometryV9Imp2",
            "ScintillatorTriggerCellSize": 2, "ScintillatorModuleSize": 2, "ScintillatorLinksPerModule": 2,
            "L1TModulesMapping": "trigger/frontend/geometry/data/L1TModulesMapping.txt",
            "L1TLinksMapping": "trigger/frontend/geometry/data/L1TLinksMapping.txt",
            "DisconnectedModules": [], "DisconnectedLayers": [] } } },
      "modules": {
        "inputs": { "@type": "SyntheticTowerInputs", "sums": 300 },
        "towerMaps": { "@type": "VexelTowerMapProducer", "InputTriggerSums": "inputs",
          "ProcessorParameters": { "ProcessorName": ")" +
           towerMapProcessor + R"(", "towermap_parameters": )" + tm + R"( } },
        "towers": { "@type": "VexelTowerProducer", "InputTowerMaps": "towerMaps:VexelTowerMapProcessor",
          "InputTriggerCells": "inputs:clusters",
          "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": true,
                                   "towermap_parameters": )" +
           tm + R"( } },
        "towersNoCells": { "@type": "VexelTowerProducer", "InputTowerMaps": "towerMaps:VexelTowerMapProcessor",
          "InputTriggerCells": "nothing:here",
          "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": false,
                                   "towermap_parameters": )" +
           tm + R"( } } },
      "path": [ "inputs", "towerMaps", "towers", "towersNoCells" ] })";
  }

  std::map<unsigned long long, Seen> run(const std::string& text) {
    std::map<unsigned long long, Seen> seen;
    // The observer copies totals out during the event, as cluster constituents cannot be followed
    // once its products are gone.
    edm::test::JobHarness(text).observe([&](const edm::test::EventView& e) { seen[e.event()] = seenOf(e); }).run();
    return seen;
  }

  TEST(TowerProducers, TowersConserveTheEnergyOfSumsAndClusterCells) {
    const auto seen = run(job("VexelTowerMapProcessor"));
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [event, s] : seen) {
      // The inputs touch at most ten layers, so this count also requires maps for layers without
      // any sum.
      EXPECT_EQ(s.maps, 34u) << event;
      // The tolerance is relative: 300 sums averaging about 1 give a total near 300, hence an
      // allowance of about 0.003.
      EXPECT_NEAR(s.mapsPt, s.sumsPt, 1e-5 * s.sumsPt) << event;
      ASSERT_TRUE(s.found.at("towers")) << event;
      ASSERT_TRUE(s.found.at("towersNoCells")) << event;  // 2D clusters absent, not read
      EXPECT_GT(s.towers.at("towersNoCells"), 0);
      EXPECT_NEAR(s.towersPt.at("towersNoCells"), s.sumsPt, 1e-5 * s.sumsPt) << event;
      // Catches pt that lands in the wrong endcap, which the total alone would not show; the
      // allowance is again taken from the full sum.
      EXPECT_NEAR(s.towersPlusPt.at("towersNoCells"), s.sumsPlusPt, 1e-5 * s.sumsPt) << event;
      EXPECT_GT(s.cellsPt, 0.);
      EXPECT_NEAR(s.towersPt.at("towers"), s.sumsPt + s.cellsPt, 1e-5 * (s.sumsPt + s.cellsPt)) << event;
    }
  }

  TEST(TowerProducers, SameTowersOnSeveralStreams) {
    const auto one = run(job("VexelTowerMapProcessor", 1));
    const auto three = run(job("VexelTowerMapProcessor", 3));
    ASSERT_EQ(one.size(), three.size());
    for (const auto& [event, s] : one) {
      // Tower counts must agree exactly for both labels, while the pt may differ by a few units in
      // the last place.
      EXPECT_EQ(s.towers, three.at(event).towers) << event;
      EXPECT_DOUBLE_EQ(s.towersPt.at("towers"), three.at(event).towersPt.at("towers")) << event;
    }
  }

  TEST(TowerProducers, UnknownProcessorFailsAtConstruction) {
    // Building the job is enough, because the producer looks up its processor in its constructor;
    // no event is run.
    EXPECT_THROW(edm::test::JobHarness(job("NoSuchProcessor")).build(), vyr::Exception);
  }

}  // namespace

// Makes the class available to job() under the "@type" used for "inputs".
EDM_REGISTER_MODULE(SyntheticTowerInputs);
