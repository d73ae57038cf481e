// The trigger ntuple of the demo's configuration (trigger/ntuples/data), written by a short job
// on the built-in detector (synthetic digis under the mixing module's label instead of the
// digitization, a few generated particles through the fast simulation for the simulated hits and
// the truth map) and read back with JSROOT: every branch has one value per event, every vector
// has its writer's counter of elements, and the first event's values are those of the products
// the writers read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ParameterSet.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

namespace {

  // Used for the job's event limit and for the expected number of entries, so the two cannot drift
  // apart.
  constexpr int kEvents = 3;

  // The run and luminosity block set in the source are compared with the tree at the end of the
  // test. The included paths are relative to the jobs directory, which the test hands to the
  // harness. A module's label is part of the input tags of later modules and of record(), so
  // renaming one means changing both. The path lists each producer ahead of the modules that read
  // its product.
  std::string jobText(const std::string& output) {
    return R"({ "process": "NTUPLETEST", "maxEvents": )" + std::to_string(kEvents) + R"(, "streams": 1,
      "source": { "@type": "EmptySource", "firstRun": 3, "firstLuminosityBlock": 2 },
      "services": { "RandomNumberGeneratorService": { "seed": 2718 }, "MessageLogger": { "threshold": "ERROR" },
                    "TFileService": { "fileName": ")" +
           output + R"(" } },
      "eventSetup": { "@include": [ "../platform/geometry/data/GeometryESProducers.json",
                      "../trigger/frontend/geometry/data/ChainTriggerGeometryESProducer.json" ] },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "energyRange": [30, 120], "etaRange": [1.8, 2.6],
                       "particles": [ { "pdgId": 22, "multiplicity": 3 }, { "pdgId": 211, "multiplicity": 1 } ] },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "mix": { "@type": "SyntheticDigiProducer",
                 "showers": [ { "eta": 2.1, "phi": 0.5, "energy": 200 }, { "eta": -2.4, "phi": 2.0, "energy": 150 } ],
                 "EE": { "noiseOccupancy": 0.002 }, "HEfront": { "noiseOccupancy": 0.002 },
                 "HEback": { "noiseOccupancy": 0.002 }, "Prow": { "enabled": false } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": "mix:EE", "fhDigis": "mix:HEfront", "bhDigis": "mix:HEback",
                 "ProcessorParameters": { "@include": "../trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "concentrator": { "@type": "VexelConcentratorProducer", "InputTriggerCells": "vfe:VexelVFEProcessorSums",
                 "ProcessorParameters": {
                   "@include": "../trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json",
                   "Method": [ "thresholdSelect", "thresholdSelect", "thresholdSelect" ] } },
        "layer1": { "@include": "../trigger/backend/producers/data/VexelBackendLayer1Producer.json",
                    "InputTriggerCells": "concentrator:VexelConcentratorProcessorSelection" },
        "layer2": { "@include": "../trigger/backend/layer2producer/data/VexelBackendLayer2Producer.json",
                    "InputCluster": "layer1:VexelBackendLayer1Processor2DClustering" },
        "towerMaps": { "@include": "../trigger/frontend/towerproducers/data/VexelTowerMapProducer.json" },
        "towers": { "@include": "../trigger/frontend/towerproducers/data/VexelTowerProducer.json" },
        "caloParticles": { "@include": "../trigger/ntuples/data/VexelTriggerCellTruthProducer.json" },
        "ntuple": { "@include": "../trigger/ntuples/data/VexelTriggerNtupleManager.json" } },
      "path": [ "generator", "g4SimHits", "mix", "vfe", "concentrator", "layer1", "layer2", "towerMaps", "towers",
                "caloParticles", "ntuple" ] })";
  }

  // What the writers read in the first event, as the tree should hold it.
  struct FirstEvent {
    // Everything is kept as double because the columns are read back from JSON as double too.
    std::vector<double> siliconIds, bhIds, tcIds, tcPt, tsPt, econData, clIds, cl3dPt, towerPt, towerIEta;
    // One inner list per multicluster, in the same order as cl3dPt.
    std::vector<std::vector<double>> cl3dClusters;
    // Counts all observed events, while the vectors above describe the first one alone.
    int events = 0;
  };

  // Visits bunch crossing 0 only; objects stored for other crossings are passed over.
  template <typename T, typename F>
  void each(const BXVector<T>& c, F f) {
    for (auto it = c.begin(0); it != c.end(0); ++it)
      f(*it);
  }

  // Called for every event, but collects values from the first and merely counts the rest. The
  // cuts, the order and the rounding used here have to agree with those of the ntuple writers,
  // because the test compares whole vectors for equality.
  void record(const edm::test::EventView& e, FirstEvent& out) {
    if (++out.events > 1)
      return;
    // The order matters: the silicon column is expected to hold the EE digis first and the HEfront
    // digis after them. The cast to int reproduces a signed 32-bit column, in which a raw id with
    // its top bit set is negative: 2147483649 becomes -2147483647.
    for (const char* s : {"mix:EE", "mix:HEfront"})
      for (const auto& d : e.get<VexFrameCollection>(s))
        out.siliconIds.push_back(double(int(d.id().rawId())));
    for (const auto& d : e.get<VexFrameCollection>("mix:HEback"))
      out.bhIds.push_back(double(int(d.id().rawId())));
    const std::string conc = "concentrator:VexelConcentratorProcessorSelection";
    each(e.get<BXVector<l1t::VexelTriggerCell>>(conc), [&](const auto& c) {
      // Cells are selected on the integer hardware value, whereas the sums below are selected on
      // pt().
      if (c.hwPt() > 0) {
        out.tcIds.push_back(c.detId());
        // The detour through float gives the value the same rounding as a single-precision branch.
        // A double 0.1 would not equal the 0.10000000149 that comes back from a float.
        out.tcPt.push_back(float(c.pt()));
      }
    });
    each(e.get<BXVector<l1t::VexelTriggerSums>>(conc), [&](const auto& s) {
      if (s.pt() > 0)
        out.tsPt.push_back(float(s.pt()));
    });
    // No cut here: each concentrator word of the crossing is expected in the tree.
    each(e.get<BXVector<l1t::VexelConcentratorData>>(conc), [&](const auto& w) { out.econData.push_back(w.data()); });
    each(e.get<BXVector<l1t::VexelCluster>>("layer1:VexelBackendLayer1Processor2DClustering"),
         [&](const auto& c) { out.clIds.push_back(c.detId()); });
    each(e.get<BXVector<l1t::VexelMulticluster>>("layer2:VexelBackendLayer2Processor3DClustering"), [&](const auto& m) {
      out.cl3dPt.push_back(float(m.pt()));
      // Appended before the constituents are visited, so a multicluster without any still has its
      // empty list and the lists stay aligned with cl3dPt.
      auto& ids = out.cl3dClusters.emplace_back();
      // The ids are expected in the iteration order of the constituents' container, without
      // sorting.
      for (const auto& [key, c] : m.constituents())
        ids.push_back(c->detId());
    });
    each(e.get<BXVector<l1t::VexelTower>>("towers:VexelTowerProcessor"), [&](const auto& t) {
      out.towerPt.push_back(float(t.pt()));
      // Takes the seven bits from bit 7 upwards. An id of 643, which is 5 x 128 + 3, gives 5.
      out.towerIEta.push_back((t.id() >> 7) & 127);
    });
  }

  // Integer columns are converted to double as well, so one helper serves ids and momenta.
  std::vector<double> numbers(const nlohmann::json& column) { return column.get<std::vector<double>>(); }

}  // namespace

TEST(VexelTriggerNtupleReadBack, EveryBranchOfTheDemoTreeAndTheFirstEventsProducts) {
  // Has to outlive both the job and the read-back, since the ntuple lies in this directory.
  rootio::test::ScratchDir dir;
  const std::string file = dir.file("ntuple.root");
  // The observer below holds this by reference and fills it while the job runs, so it is complete
  // once run() has returned.
  FirstEvent expected;
  edm::test::JobHarness(jobText(file), std::string(VEXEL_SOURCE_DIR) + "/jobs", "ntuple-test.json")
      .loadPlugins()
      .observe([&](const edm::test::EventView& e) { record(e, expected); })
      .run();
  // Shows that the observer saw every event before its record is used as the reference.
  ASSERT_EQ(expected.events, kEvents);

  const auto content = rootio::test::readBack(file);
  // Fatal, because everything below indexes into this tree; on failure the keys that were found
  // are printed.
  ASSERT_TRUE(content["trees"].contains("VexelTriggerNtuple;1")) << content["keys"].dump();
  const auto& tree = content["trees"]["VexelTriggerNtuple;1"];
  EXPECT_EQ(tree["entries"], kEvents);
  EXPECT_EQ(tree["title"], "VexelTriggerNtuple");
  const auto branches = tree["branches"].get<std::vector<std::string>>();
  // The sum lists the branches per group, so adding or removing a branch in the ntuple's
  // configuration has to be matched here.
  EXPECT_EQ(branches.size(), 139u);  // 3 + 16 + 13 + 26 + 16 + 10 + 13 + 33 + 9
  const auto& col = tree["columns"];

  // Every branch: one value per event; every vector as long as its writer's counter.
  for (const auto& name : branches) {
    // Fatal as well, since the loop below reads the entries 0 to kEvents - 1 of this column.
    ASSERT_EQ(col[name].size(), std::size_t(kEvents)) << name;
    // Cuts at the first underscore: "cl3d_clusters_id" has the stem "cl3d" and the counter
    // "cl3d_n". A name without an underscore, such as "event", is its own stem.
    const auto stem = name.substr(0, name.find('_'));
    const auto counter = stem + "_n";
    // Leaves out the counters themselves and the branches that have no counter, such as "run",
    // which are not checked for a length.
    if (name == counter || !col.contains(counter))
      continue;
    for (int e = 0; e < kEvents; ++e)
      EXPECT_EQ(col[name][e].size(), col[counter][e].get<std::size_t>()) << name << " entry " << e;
  }

  EXPECT_EQ(col["run"][0], 3);
  EXPECT_EQ(col["lumi"][0], 2);
  // The source numbers its events from 1 and the single stream keeps them in order.
  EXPECT_EQ(numbers(col["event"]), (std::vector<double>{1, 2, 3}));
  // From here on vectors are compared exactly, so a missing, additional or reordered element fails
  // just as a wrong value does.
  EXPECT_EQ(numbers(col["vexdigi_id"][0]), expected.siliconIds);
  EXPECT_EQ(numbers(col["bhdigi_id"][0]), expected.bhIds);
  EXPECT_EQ(numbers(col["tc_id"][0]), expected.tcIds);
  EXPECT_EQ(numbers(col["tc_pt"][0]), expected.tcPt);
  EXPECT_EQ(numbers(col["ts_pt"][0]), expected.tsPt);
  EXPECT_EQ(numbers(col["econ_data"][0]), expected.econData);
  EXPECT_EQ(numbers(col["cl_id"][0]), expected.clIds);
  EXPECT_EQ(numbers(col["cl3d_pt"][0]), expected.cl3dPt);
  // Compares the nested lists whole, so both the number of multiclusters and the ids within each
  // must match.
  EXPECT_EQ(col["cl3d_clusters_id"][0].get<std::vector<std::vector<double>>>(), expected.cl3dClusters);
  EXPECT_EQ(numbers(col["tower_pt"][0]), expected.towerPt);
  EXPECT_EQ(numbers(col["tower_iEta"][0]), expected.towerIEta);
  // The chain really ran: clusters, towers and covered trigger cells in the first event.
  EXPECT_FALSE(expected.tcIds.empty());
  // Two empty vectors would also compare equal above, so these checks keep an event without
  // objects from passing.
  EXPECT_FALSE(expected.cl3dPt.empty());
  EXPECT_FALSE(expected.towerPt.empty());
  // Each comparison adds 0 or 1, so indices of -1, 0 and 2 count as two covered cells; index 0 is
  // a valid particle.
  std::size_t covered = 0;
  for (double index : numbers(col["tc_genparticle_index"][0]))
    covered += index >= 0;
  EXPECT_GT(covered, 0u);
}
