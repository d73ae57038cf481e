// The trigger-cell writer: id decoding, the hwPt and 3D-cluster filters, cluster membership, the
// simulated energy (calibration order and checked indices), the truth index and the optional
// branches.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dataformats/AssociationMap.h"
#include "platform/dataformats/CaloParticle.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/Ptr.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/ntuples/writers/test/WriterTestSetup.h"

using namespace ntuple_test;

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Clusters = BXVector<l1t::VexelCluster>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;
  using Hits = std::vector<PCaloHit>;
  using TruthMap = edm::AssociationMap<edm::OneToMany<std::vector<CaloParticle>, Cells, unsigned int>>;

  // The switches are spliced in as JSON booleans, while fcPerMip is pasted in as raw JSON so that
  // a test can pass a list that is too short. Neighbouring table entries differ, so a wrong index
  // changes the result: layer 3 picks weight 1.7, and thickness 1 picks 3.0 from the default
  // fcPerMip and 0.9 from the corrections.
  std::string conf(bool simEnergy, bool truth, bool filter, const std::string& fcPerMip = "[2.0, 3.0, 5.0]") {
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    return R"({ "NtupleName": "VexelTriggerNtupleVexTriggerCells", "TriggerCells": "cells", "Multiclusters": "cl3d",
      "FillSimEnergy": )" +
           b(simEnergy) + R"(, "FillTruthMap": )" + b(truth) + R"(,
      "FilterCellsInMulticlusters": )" +
           b(filter) + R"(, "keV2fC": 0.044259, "fcPerMip": )" + fcPerMip + R"(,
      "layerWeights": [0, 1.1, 1.3, 1.7, 1.9, 2.3, 2.9, 3.1, 3.7], "thicknessCorrections": [0.7, 0.9, 1.1],
      "eeSimHits": "sim:EE", "fhSimHits": "sim:FH", "bhSimHits": "sim:BH", "caloParticlesToCells": "truth" })";
  }

  // One writer with one open event. The constructor declares the products for the optional inputs
  // too, whatever the switches say, so the same bench serves each configuration. A test then puts
  // the products its configuration reads and fills, either directly on the bench or through
  // fillCells.
  struct CellBench {
    explicit CellBench(const std::string& text) {
      bench.declare<Cells>("cells").declare<Clusters>("cl2d").declare<Multiclusters>("cl3d");
      bench.declare<Hits>("sim:EE").declare<Hits>("sim:FH").declare<Hits>("sim:BH");
      bench.declare<std::vector<CaloParticle>>("particles").declare<TruthMap>("truth");
      geometry = addGeometry(bench);
      bench.create("VexelTriggerNtupleVexTriggerCells", json(text));
      bench.newEvent();
    }
    // Cells put alone, with an empty 3D-cluster collection.
    void fillCells(const std::vector<l1t::VexelTriggerCell>& list) {
      Cells cells;
      for (const auto& c : list)
        cells.push_back(0, c);
      bench.put("cells", std::move(cells));
      // The 3D clusters are an input even with the filter off, so an empty collection has to be
      // put.
      bench.put("cl3d", Multiclusters());
      bench.fill();
    }
    // Adds the "tc_" prefix, so callers pass the bare field name. T must be the element type of
    // the branch, for example unsigned for "id" but int for "layer".
    template <typename T>
    const std::vector<T>& v(const std::string& field) const {
      return bench.branch<std::vector<T>>("tc_" + field);
    }
    int n() const { return bench.branch<int>("tc_n"); }

    WriterBench bench;
    // The same object the event setup holds as const. Tests write its cell map through this
    // pointer after the writer is created but before the fill.
    std::shared_ptr<NtupleTestGeometry> geometry;
  };

  // Subdetector 1 on the negative side, type 1, layer 3, wafer (-3, 2), cell (5, 6). The fields
  // mostly differ, so swapped ones show up in the decoding test.
  const std::uint32_t kEE = triggerCellId(1, -1, 1, 3, -3, 2, 5, 6);
  const std::uint32_t kTile = tileId(2, 3, 7, 9);

}  // namespace

TEST(VexelTriggerNtupleVexTriggerCells, DecodesTriggerCellAndScintillatorIds) {
  CellBench b(conf(false, false, false));
  b.fillCells({triggerCell(kEE, 4, 1.5), triggerCell(kTile, 6, 2.5)});
  ASSERT_EQ(b.n(), 2);
  EXPECT_EQ(b.v<unsigned>("id"), (std::vector<unsigned>{kEE, kTile}));
  EXPECT_EQ(b.v<int>("subdet"), (std::vector<int>{1, 10}));
  EXPECT_EQ(b.v<int>("zside"), (std::vector<int>{-1, 1}));
  EXPECT_EQ(b.v<int>("waferu"), (std::vector<int>{-3, -999}));  // bit 12 with magnitude 3
  // A tile has no wafer, so both of its wafer coordinates hold the placeholder -999.
  EXPECT_EQ(b.v<int>("waferv"), (std::vector<int>{2, -999}));
  EXPECT_EQ(b.v<int>("wafertype"), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.v<int>("cellu"), (std::vector<int>{5, 7}));  // ring of the tile
  EXPECT_EQ(b.v<int>("cellv"), (std::vector<int>{6, 9}));  // phi of the tile
  // Hadronic layers are counted on after the 4 EE layers of the test detector, so tile layer 3
  // becomes 7.
  EXPECT_EQ(b.v<int>("layer"), (std::vector<int>{3, 4 + 3}));
  EXPECT_EQ(b.v<unsigned>("data"), (std::vector<unsigned>{4, 6}));
  EXPECT_EQ(b.v<unsigned>("compressedCharge"), (std::vector<unsigned>{77, 77}));
  EXPECT_FLOAT_EQ(b.v<float>("pt")[1], 2.5f);
  // The triggerCell builder sets the MIP value to three times pt, here 3 x 2.5.
  EXPECT_FLOAT_EQ(b.v<float>("mipPt")[1], 7.5f);
  EXPECT_FLOAT_EQ(b.v<float>("z")[0], 330.f);

  CellBench bad(conf(false, false, false));
  // A sensor cell id of the EE detector, neither a silicon trigger cell nor a scintillator id, so
  // the writer must refuse it instead of decoding it.
  const std::uint32_t siliconCell = VexSiliconDetId(DetId::VexelEE, 1, 0, 1, 0, 0, 1, 1).rawId();
  EXPECT_THROW_CATEGORY(bad.fillCells({triggerCell(siliconCell, 4, 1.)}), "InvalidVexelTriggerDetid",
                        "Found unexpected trigger cell detid to be filled in Vexel Trigger Cell ntuple.");
}

TEST(VexelTriggerNtupleVexTriggerCells, SkipsCellsWithoutPositiveHwPt) {
  CellBench b(conf(false, false, false));
  // The first two cells have a large pt but hwPt 0 and -2, the last a tiny pt but hwPt 1. Only the
  // last survives, which shows that the cut looks at hwPt and not at pt.
  b.fillCells({triggerCell(kEE, 0, 50.), triggerCell(kTile, -2, 50.), triggerCell(kEE, 1, 0.1)});
  EXPECT_EQ(b.n(), 1);
  EXPECT_EQ(b.v<unsigned>("data"), (std::vector<unsigned>{1}));
  // Branches are parallel arrays, so a skipped cell must leave no entry in the cluster branches
  // either, or later entries would shift against their ids.
  for (const char* field : {"pt", "eta", "multicluster_pt"})
    EXPECT_EQ(b.v<float>(field).size(), 1u) << field;
}

// Cell a is in 2D cluster A inside 3D clusters M and M2 (M first), cell b in 2D cluster B of no
// 3D cluster, cell c in no cluster.
TEST(VexelTriggerNtupleVexTriggerCells, ClusterMembershipAndTheMulticlusterFilter) {
  for (bool filter : {false, true}) {
    CellBench b(conf(false, false, filter));
    const std::uint32_t a = triggerCellId(1, 1, 1, 3, 1, 1, 1, 1), bId = triggerCellId(1, 1, 1, 3, 1, 1, 2, 2),
                        c = triggerCellId(1, 1, 1, 3, 1, 1, 3, 3);
    Cells cells;
    for (auto id : {a, bId, c})
      cells.push_back(0, triggerCell(id, 3, 1.));
    // The order of the puts matters: each put returns the handle from which the next level's
    // pointers are built, so cells come before 2D clusters and those before 3D clusters.
    const auto hc = b.bench.put("cells", std::move(cells));
    Clusters clusters;
    clusters.push_back(0, l1t::VexelCluster(edm::Ptr<l1t::VexelTriggerCell>(hc, 0)));
    clusters.push_back(0, l1t::VexelCluster(edm::Ptr<l1t::VexelTriggerCell>(hc, 1)));
    // The writer does not list "cl2d" among its inputs; it reaches the 2D clusters through the
    // pointers held by the 3D ones.
    const auto h2 = b.bench.put("cl2d", std::move(clusters));
    Multiclusters multiclusters;
    multiclusters.push_back(0, l1t::VexelMulticluster(edm::Ptr<l1t::VexelCluster>(h2, 0)));
    // Shares 2D cluster A with the first 3D cluster, so cell a has two candidates and the
    // collection order must decide.
    l1t::VexelMulticluster second(edm::Ptr<l1t::VexelCluster>(h2, 0), 0.5f);
    multiclusters.push_back(0, second);
    b.bench.put("cl3d", std::move(multiclusters));
    b.bench.fill();
    if (!filter) {
      EXPECT_EQ(b.n(), 3);
      EXPECT_EQ(b.v<unsigned>("cluster_id"), (std::vector<unsigned>{a, 0, 0}));  // b's cluster is in no 3D cluster
      EXPECT_EQ(b.v<unsigned>("multicluster_id"), (std::vector<unsigned>{a, 0, 0}));
      EXPECT_EQ(b.v<float>("multicluster_pt"), (std::vector<float>{1.f, 0.f, 0.f}));  // the first 3D cluster's pt
    } else {
      EXPECT_EQ(b.n(), 1);
      EXPECT_EQ(b.v<unsigned>("id"), (std::vector<unsigned>{a}));
    }
  }
}

// EE trigger cell T (thickness 1, layer 3) made of two cells with hits, front hadronic hits that
// must not count for it, and a tile trigger cell whose hits add uncalibrated.
TEST(VexelTriggerNtupleVexTriggerCells, SimulatedEnergyCalibratedInOrderOnTheFirstEvent) {
  CellBench b(conf(true, false, false));
  const std::uint32_t t = triggerCellId(1, 1, 1, 3, 0, 1, 2, 2);
  const std::uint32_t c1 = VexSiliconDetId(DetId::VexelEE, 1, 1, 3, 0, 1, 4, 4).rawId();
  const std::uint32_t c2 = VexSiliconDetId(DetId::VexelEE, 1, 1, 3, 0, 1, 4, 5).rawId();
  const std::uint32_t tile1 = tileId(0, 3, 2, 5), tile2 = tileId(0, 3, 2, 6);
  // Tells the geometry which sensor cells make up each trigger cell; without these entries it
  // returns an empty set and no hit would be matched.
  b.geometry->cells[t] = {c1, c2};
  b.geometry->cells[kTile] = {tile1, tile2};
  // Cell c1 has two hits, which add up to 0.375 before calibration. The energies are exact binary
  // fractions, so the sums carry no rounding.
  b.bench.put("sim:EE", Hits{PCaloHit(c1, 0.25f, 0.f), PCaloHit(c2, 0.5f, 0.f), PCaloHit(c1, 0.125f, 0.f)});
  // Carries the id of c2 on purpose: the id alone would match, so only choosing the hit collection
  // by subdetector keeps the 9 out.
  b.bench.put("sim:FH", Hits{PCaloHit(c2, 9.f, 0.f)});
  b.bench.put("sim:BH", Hits{PCaloHit(tile1, 0.75f, 0.f), PCaloHit(tile2, 1.5f, 0.f)});
  b.fillCells({triggerCell(t, 5, 1.), triggerCell(kTile, 5, 1.)});
  // Must repeat the writer's order of operations, because the result is compared exactly and
  // regrouping floating-point factors can change the last bits. For c1, 0.375 gives about 10.45.
  auto calibrated = [](double e) { return ((((e * 0.044259) / 3.0) * 1.7) * 1000.) / 0.9; };  // layer 3, thickness 1
  const double ee = calibrated(0.25 + 0.125) + calibrated(0.5);
  ASSERT_EQ(b.v<float>("simenergy").size(), 2u);
  EXPECT_EQ(b.v<float>("simenergy")[0], static_cast<float>(ee));
  EXPECT_EQ(b.v<float>("simenergy")[1], static_cast<float>(0.75 + 1.5));
}

TEST(VexelTriggerNtupleVexTriggerCells, CalibrationIndicesAreChecked) {
  CellBench b(conf(true, false, false, "[2.0]"));  // no entry for thickness 1
  const std::uint32_t t = triggerCellId(1, 1, 1, 3, 0, 1, 2, 2);
  const std::uint32_t c1 = VexSiliconDetId(DetId::VexelEE, 1, 1, 3, 0, 1, 4, 4).rawId();
  b.geometry->cells[t] = {c1};
  b.bench.put("sim:EE", Hits{PCaloHit(c1, 0.25f, 0.f)});
  // With the simulated energy on, the three hit collections are inputs, so the unused ones are put
  // empty.
  b.bench.put("sim:FH", Hits{});
  b.bench.put("sim:BH", Hits{});
  // The other tables are long enough for layer 3 and thickness 1, so the error must name fcPerMip
  // and the missing index.
  EXPECT_THROW_CATEGORY(b.fillCells({triggerCell(t, 5, 1.)}), "OutOfBound", "\"fcPerMip\" has no entry 1");
}

TEST(VexelTriggerNtupleVexTriggerCells, TruthIndexFromTheFirstCalorimeterParticleInKeyOrder) {
  CellBench b(conf(false, true, false));
  const std::uint32_t a = triggerCellId(1, 1, 1, 3, 1, 1, 1, 1), c = triggerCellId(1, 1, 1, 3, 1, 1, 2, 2),
                      d = triggerCellId(1, 1, 1, 3, 1, 1, 3, 3);
  Cells cells;
  for (auto id : {a, c, d})
    cells.push_back(0, triggerCell(id, 3, 1.));
  const auto hc = b.bench.put("cells", std::move(cells));
  // The last track argument is stored one lower in the branch: 5 is expected as 4, and 8 would
  // give 7.
  const auto hp = b.bench.put("particles", std::vector<CaloParticle>{CaloParticle(SimTrack(22, {}, 0, 5)),
                                                                     CaloParticle(SimTrack(211, {}, 0, 8))});
  using ParticleRef = edm::Ref<std::vector<CaloParticle>>;
  using CellRef = edm::Ref<Cells>;
  TruthMap truth;
  truth.insert(ParticleRef(hp, 1), CellRef(hc, 1));  // inserted first, but the second key
  truth.insert(ParticleRef(hp, 0), CellRef(hc, 0));
  truth.insert(ParticleRef(hp, 0), CellRef(hc, 1));
  b.bench.put("truth", std::move(truth));
  b.bench.put("cl3d", Multiclusters());
  b.bench.fill();
  // The second cell belongs to both particles and gets 4 instead of 7, since key 0 comes before
  // key 1 whatever the insertion order. The third cell is in no association and gets -1.
  EXPECT_EQ(b.v<int>("genparticle_index"), (std::vector<int>{4, 4, -1}));

  CellBench empty(conf(false, true, false));
  const auto hc2 = empty.bench.put("cells", Cells());
  // A particle without a track has no index to give. As the cell collection is empty, the
  // exception must come from reading the association, not from handling a cell.
  const auto hp2 = empty.bench.put("particles", std::vector<CaloParticle>{CaloParticle()});
  TruthMap noTrack;
  noTrack.insert(ParticleRef(hp2, 0), CellRef(hc2, 0));
  empty.bench.put("truth", std::move(noTrack));
  empty.bench.put("cl3d", Multiclusters());
  EXPECT_THROW(empty.bench.fill(), std::out_of_range);
}

TEST(VexelTriggerNtupleVexTriggerCells, OptionalBranchesAndInputsOnlyWhenAskedFor) {
  CellBench off(conf(false, false, false));
  EXPECT_FALSE(off.bench.hasBranch("tc_simenergy"));
  EXPECT_FALSE(off.bench.hasBranch("tc_genparticle_index"));
  // Labels are written as "label:instance", so a product without an instance name ends in a colon.
  EXPECT_EQ(off.bench.consumed(), (std::vector<std::string>{"cells:", "cl3d:"}));
  EXPECT_EQ(off.bench.branchNames().size(), 24u);

  CellBench on(conf(true, true, false));
  EXPECT_EQ(on.bench.consumed(), (std::vector<std::string>{"cells:", "cl3d:", "sim:EE", "sim:FH", "sim:BH", "truth:"}));
  const auto names = on.bench.branchNames();
  // The 24 standard branches plus one for each of the two switches.
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names[16], "tc_simenergy");  // between energy and eta
  EXPECT_EQ(names.back(), "tc_genparticle_index");
}
