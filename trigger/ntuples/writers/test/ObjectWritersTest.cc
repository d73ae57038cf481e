// The writers of trigger sums, 3D clusters, 2D clusters, concentrator words and towers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBase.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/ntuples/writers/test/WriterTestSetup.h"

using namespace ntuple_test;

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Clusters = BXVector<l1t::VexelCluster>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;

  // Puts all items into bunch crossing 0 in the order given, so row k of a branch corresponds to
  // item k unless the writer filters.
  template <typename T>
  BXVector<T> bx0(const std::vector<T>& items) {
    BXVector<T> out;
    for (const auto& i : items)
      out.push_back(0, i);
    return out;
  }

  // Trigger cells -> 2D clusters (one per cell, seeded by it) in a bench, for 3D clusters to
  // reference.
  struct ClusterEvent {
    // Puts both products into the current event, so the caller must have declared "cells" and
    // "cl2d" and called newEvent. Cluster k holds just cell k and takes over its id and pt, which
    // keeps the expected values easy to work out.
    ClusterEvent(WriterBench& bench, const std::vector<std::pair<std::uint32_t, double>>& cells) {
      std::vector<l1t::VexelTriggerCell> list;
      for (const auto& [id, pt] : cells)
        list.push_back(triggerCell(id, 1, pt));
      // The clusters point into the product through this handle, not into the local list, which is
      // gone when the constructor returns.
      const auto hc = bench.put("cells", bx0(list));
      Clusters clusters;
      for (std::size_t k = 0; k < cells.size(); ++k)
        clusters.push_back(0, l1t::VexelCluster(edm::Ptr<l1t::VexelTriggerCell>(hc, k)));
      handle = bench.put("cl2d", std::move(clusters));
    }
    edm::Ptr<l1t::VexelCluster> ptr(std::size_t k) const { return edm::Ptr<l1t::VexelCluster>(handle, k); }
    // The numbers are positions in the cell list given to the constructor. The first one seeds the
    // 3D cluster, so the list must not be empty; with pts 2 and 3, {0, 1} gives a 3D cluster of pt
    // 5.
    l1t::VexelMulticluster multicluster(const std::vector<std::size_t>& constituents) const {
      l1t::VexelMulticluster m(ptr(constituents.front()));
      for (std::size_t i = 1; i < constituents.size(); ++i)
        m.addConstituent(ptr(constituents[i]));
      return m;
    }
    edm::Handle<Clusters> handle;
  };

  const std::uint32_t kEE1 = triggerCellId(1, 1, 1, 1, 1, 1, 1, 1), kEE3 = triggerCellId(1, 1, 1, 3, 1, 1, 1, 1);
  const std::uint32_t kHad = triggerCellId(2, 1, 1, 2, 1, 1, 1, 1);

}  // namespace

TEST(VexelTriggerNtupleVexTriggerSums, FiltersOnPtAndFillsTheWaferOfEverySum) {
  WriterBench bench;
  bench.declare<BXVector<l1t::VexelTriggerSums>>("sums");
  addGeometry(bench);
  bench.create("VexelTriggerNtupleVexTriggerSums", json(R"({ "TriggerSums": "sums" })"));
  // The MIP pt is set to twice the pt so that a writer mixing up the two would be noticed: pt 2
  // must give 4 in ts_mipPt.
  auto sum = [](std::uint32_t id, double pt, int hw) {
    l1t::VexelTriggerSums s(reco::Candidate::PolarLorentzVector(pt, 2.0, 0.3, 0.), hw, 0, 0, 0, id);
    s.setMipPt(2. * pt);
    return s;
  };
  const std::uint32_t module = VexelTriggerModuleDetId(1, 1, 1, 5, 2, 3, 4).rawId();
  const std::uint32_t tileModule = VexelTriggerModuleDetId(3, 1, 0, 5, 1, 2, 3).rawId();
  const std::uint32_t tc = triggerCellId(2, -1, 2, 4, -3, 2, 1, 1);
  const std::uint32_t tile = tileId(1, 3, 4, 5);
  bench.newEvent();
  // The two rejected sums come first and carry hardware pt 9, so a filter on the hardware value
  // would let them in, and a row that was only partly skipped would shift the columns that follow.
  bench.put("sums", bx0<l1t::VexelTriggerSums>({sum(module, 0.0, 9), sum(module, -1.0, 9), sum(module, 2.0, 0),
                                                sum(tileModule, 1.0, 3), sum(tc, 1.5, 3), sum(tile, 0.5, 3)}));
  bench.fill();
  auto ints = [&](const char* f) { return bench.branch<std::vector<int>>(std::string("ts_") + f); };
  EXPECT_EQ(bench.branch<int>("ts_n"), 4);  // pt 0 and negative out, pt > 0 with hwPt 0 in
  EXPECT_EQ(bench.branch<std::vector<unsigned>>("ts_data"), (std::vector<unsigned>{0, 3, 3, 3}));
  EXPECT_EQ(ints("subdet"), (std::vector<int>{-999, -999, 2, 10}));  // module ids: neither kind
  EXPECT_EQ(ints("wafertype"), (std::vector<int>{-999, -999, 2, 1}));
  // The wafer is ten bits of the raw id, but from different places: bits 0 to 9 for the silicon
  // module and bits 8 to 17 for the trigger cell. The two scintillator ids have no wafer and get
  // -999.
  EXPECT_EQ(ints("wafer"), (std::vector<int>{int(module & 0x3FF), -999, int((tc >> 8) & 0x3FF), -999}));
  EXPECT_EQ(ints("zside"), (std::vector<int>{1, 1, -1, 1}));
  // Every column must have one entry per accepted sum, even where an id field does not apply, or
  // the rows would no longer line up.
  for (const char* f : {"pt", "mipPt", "energy", "eta", "phi", "x", "y", "z"})
    EXPECT_EQ(bench.branch<std::vector<float>>(std::string("ts_") + f).size(), 4u) << f;
  EXPECT_FLOAT_EQ(bench.branch<std::vector<float>>("ts_mipPt")[0], 4.f);
}

namespace {
  const std::string kMulticlusterConf = R"({ "Multiclusters": "cl3d", "FillLayerInfo": true,
      "FillInterpretationInfo": true,
      "EGIdentification": { "@include": "trigger/backend/layer2producer/data/EGIdentificationBDT.json" } })";
}

TEST(VexelTriggerNtupleVexMulticlusters, ShapesHOverEInterpretationsLayersAndScore) {
  WriterBench bench;
  bench.declare<Cells>("cells").declare<Clusters>("cl2d").declare<Multiclusters>("cl3d");
  auto geometry = addGeometry(bench);
  // A last trigger layer of 6 makes each layer vector 7 entries long, indices 0 to 6.
  geometry->last = 6;
  geometry->layers = {{kEE1, 1}, {kEE3, 6}, {kHad, 0}};  // kHad: a layer without trigger-layer number
  bench.create("VexelTriggerNtupleVexMulticlusters", json(kMulticlusterConf));
  bench.newEvent();
  ClusterEvent e(bench, {{kEE1, 2.0}, {kEE3, 6.0}, {kHad, 4.0}});
  auto em = e.multicluster({0, 1});  // all EE: H/E 0
  // Half the energy is saved as the EM interpretation, so the single entries of ipt and ienergy
  // must be half the cluster's pt and energy.
  em.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 0.5 * em.energy());
  em.setShowerLength(5);
  em.setSigmaEtaEtaTot(0.01f);
  // The mean z is given a negative value because the branch holds its magnitude, 330.
  em.setMeanZ(-330.f);
  // The branch holds the maximum as a fraction of the cluster energy, so a quarter of the energy
  // must come out as 0.25.
  em.setEMax(static_cast<float>(0.25 * em.energy()));
  em.setHwQual(1);
  auto mixed = e.multicluster({0, 2});  // H/E 4 / 2
  auto had = e.multicluster({2});       // no EE part: -1
  // Has the same constituents as mixed, which would give 4 / 2 = 2. The saved 0.125 must take
  // precedence over the computed ratio.
  auto saved = e.multicluster({0, 2});
  saved.saveHOverE(0.125f);
  bench.put("cl3d", bx0<l1t::VexelMulticluster>({em, mixed, had, saved}));
  bench.fill();

  auto floats = [&](const char* f) { return bench.branch<std::vector<float>>(std::string("cl3d_") + f); };
  EXPECT_EQ(bench.branch<int>("cl3d_n"), 4);
  EXPECT_EQ(floats("hoe"), (std::vector<float>{0.f, 2.f, -1.f, 0.125f}));
  EXPECT_EQ(bench.branch<std::vector<int>>("cl3d_clusters_n"), (std::vector<int>{2, 2, 1, 2}));
  EXPECT_FLOAT_EQ(floats("meanz")[0], 330.f);
  EXPECT_FLOAT_EQ(floats("emaxe")[0], 0.25f);
  EXPECT_EQ(bench.branch<std::vector<int>>("cl3d_showerlength")[0], 5);
  EXPECT_EQ(bench.branch<std::vector<int>>("cl3d_quality"), (std::vector<int>{1, 0, 0, 0}));

  const auto& ipt = bench.branch<std::vector<std::vector<float>>>("cl3d_ipt");
  const auto& ienergy = bench.branch<std::vector<std::vector<float>>>("cl3d_ienergy");
  ASSERT_EQ(ipt.size(), 4u);
  EXPECT_EQ(ipt[0], (std::vector<float>{static_cast<float>(0.5 * em.pt())}));
  EXPECT_EQ(ienergy[0], (std::vector<float>{static_cast<float>(0.5 * em.energy())}));
  // A cluster without saved interpretations still gets a row, an empty one, so the outer vector
  // keeps one entry per 3D cluster.
  EXPECT_TRUE(ipt[1].empty());

  // lastTriggerLayer() + 1 entries by trigger-layer number; the last trigger layer has its own.
  const auto& layers = bench.branch<std::vector<std::vector<float>>>("cl3d_layer_pt");
  ASSERT_EQ(layers.size(), 4u);
  // The cell with pt 2 is on trigger layer 1 and the one with pt 6 on layer 6. In the row for had,
  // the pt of 4 lands in slot 0, since its layer maps to 0.
  EXPECT_EQ(layers[0], (std::vector<float>{0.f, 2.f, 0.f, 0.f, 0.f, 0.f, 6.f}));
  EXPECT_EQ(layers[2], (std::vector<float>{4.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}));

  auto& ids = bench.branch<std::vector<std::vector<unsigned>>>("cl3d_clusters_id");
  EXPECT_EQ(ids[2], (std::vector<unsigned>{kHad}));

  // The expected scores come from a second identification object set up from the same
  // configuration, so the exact comparison tests what the writer passes to it, not the quality of
  // the score. The cluster without an EE part is scored as well.
  auto bdt = VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
  bdt->initialize(json(kMulticlusterConf).getParameter<edm::ParameterSet>("EGIdentification"));
  EXPECT_EQ(floats("bdteg")[0], bdt->value(em));
  EXPECT_EQ(floats("bdteg")[2], bdt->value(had));
}

TEST(VexelTriggerNtupleVexMulticlusters, OptionalBranchesAndAnEmptyEvent) {
  WriterBench bench;
  bench.declare<Multiclusters>("cl3d");
  addGeometry(bench);
  bench.create("VexelTriggerNtupleVexMulticlusters",
               json(R"({ "Multiclusters": "cl3d", "FillLayerInfo": false, "FillInterpretationInfo": false,
                         "Prefix": "egm",
      "EGIdentification": { "@include": "trigger/backend/layer2producer/data/EGIdentificationBDT.json" } })"));
  // The count is taken with both optional groups off, so a new unconditional branch changes it.
  EXPECT_EQ(bench.branchNames().size(), 30u);
  EXPECT_FALSE(bench.hasBranch("egm_layer_pt"));
  EXPECT_FALSE(bench.hasBranch("egm_ipt"));
  EXPECT_TRUE(bench.hasBranch("egm_srrmean"));
  bench.newEvent();
  // An empty product must give a count of 0 and empty vectors, not an error.
  bench.put("cl3d", Multiclusters());
  bench.fill();
  EXPECT_EQ(bench.branch<int>("egm_n"), 0);
  EXPECT_TRUE(bench.branch<std::vector<float>>("egm_bdteg").empty());
}

TEST(VexelTriggerNtupleVexClusters, TheFirst3DClusterWinsAndTheFilter) {
  // Each setting gets a bench and writer of its own, so nothing carries over from the unfiltered
  // run.
  for (bool filter : {false, true}) {
    WriterBench bench;
    bench.declare<Cells>("cells").declare<Clusters>("cl2d").declare<Multiclusters>("cl3d");
    addGeometry(bench);
    bench.create("VexelTriggerNtupleVexClusters", json(std::string(R"({ "Clusters": "cl2d", "Multiclusters": "cl3d",
        "FilterClustersInMulticlusters": )") + (filter ? "true" : "false") +
                                                       " }"));
    bench.newEvent();
    const std::uint32_t negativeEE = triggerCellId(1, -1, 1, 2, 1, 1, 1, 1);
    const std::uint32_t tile = tileId(0, 3, 2, 5);
    ClusterEvent e(bench, {{kEE1, 2.0}, {negativeEE, 3.0}, {tile, 4.0}});
    // Both 3D clusters contain cluster 0 and are seeded by it, so they have the same id. Only the
    // pt tells which one was chosen: 2 for the first, 2 + 3 = 5 for the second.
    auto first = e.multicluster({0});
    auto second = e.multicluster({0, 1});
    bench.put("cl3d", bx0<l1t::VexelMulticluster>({first, second}));
    bench.fill();
    if (filter) {
      EXPECT_EQ(bench.branch<int>("cl_n"), 2);  // the tile's cluster is in no 3D cluster
      continue;
    }
    EXPECT_EQ(bench.branch<int>("cl_n"), 3);
    // The tile's cluster is in no 3D cluster and is written with id 0 and pt 0, so that its row
    // stays aligned.
    EXPECT_EQ(bench.branch<std::vector<unsigned>>("cl_multicluster_id"), (std::vector<unsigned>{kEE1, kEE1, 0}));
    EXPECT_EQ(bench.branch<std::vector<float>>("cl_multicluster_pt"),
              (std::vector<float>{2.f, 5.f, 0.f}));  // kEE1's cluster: the first 3D cluster's pt
    // This is not the subdetector number of the raw id: both silicon ids were made with 1, yet the
    // one on the negative side must give 5.
    EXPECT_EQ(bench.branch<std::vector<int>>("cl_subdet"), (std::vector<int>{1, 5, 0}));
    // The tile was made with layer 3 and is written as 7, the scintillator layers being shifted by
    // 4.
    EXPECT_EQ(bench.branch<std::vector<int>>("cl_layer"), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(bench.branch<std::vector<int>>("cl_cells_n"), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(bench.branch<std::vector<std::vector<unsigned>>>("cl_cells_id")[1], (std::vector<unsigned>{negativeEE}));
  }
}

TEST(VexelTriggerNtupleVexConcentratorData, DecodesIdsAndKeepsWordsRaw) {
  WriterBench bench;
  bench.declare<BXVector<l1t::VexelConcentratorData>>("econ");
  addGeometry(bench);
  bench.create("VexelTriggerNtupleVexConcentratorData", json(R"({ "ConcentratorData": "econ" })"));
  const std::uint32_t id = triggerCellId(1, -1, 1, 3, -3, 2, 0, 0);
  using Word = l1t::VexelConcentratorData;
  bench.newEvent();
  // The indices 7, 2, 0 are deliberately unsorted, so the rows must keep the order of the input.
  // The word with all bits set shows that the full 32 bits survive unsigned.
  bench.put("econ", bx0<Word>({Word(0xFFFFFFFFu, 7, id), Word(5, 2, id), Word(6, 0, id)}));
  bench.fill();
  auto ints = [&](const char* f) { return bench.branch<std::vector<int>>(std::string("econ_") + f); };
  EXPECT_EQ(bench.branch<int>("econ_n"), 3);
  // The round brackets matter: they make three elements of value 1, whereas braces would make the
  // two elements 3 and 1.
  EXPECT_EQ(ints("subdet"), (std::vector<int>(3, 1)));
  EXPECT_EQ(ints("zside"), (std::vector<int>(3, -1)));
  EXPECT_EQ(ints("waferu"), (std::vector<int>(3, -3)));
  EXPECT_EQ(ints("waferv"), (std::vector<int>(3, 2)));
  EXPECT_EQ(ints("wafertype"), (std::vector<int>(3, 1)));
  EXPECT_EQ(ints("layer"), (std::vector<int>(3, 3)));
  EXPECT_EQ(bench.branch<std::vector<unsigned>>("econ_index"), (std::vector<unsigned>{7, 2, 0}));
  EXPECT_EQ(bench.branch<std::vector<unsigned>>("econ_data"), (std::vector<unsigned>{0xFFFFFFFFu, 5, 6}));
  EXPECT_EQ(bench.branch<std::vector<unsigned>>("econ_id"), (std::vector<unsigned>(3, id)));

  // The second event has fewer words than the first, so a column that was not cleared would have
  // five entries instead of two.
  bench.newEvent(edm::EventID(1, 1, 2));
  bench.put("econ", bx0<Word>({Word(1, 0, id), Word(2, 1, id)}));
  bench.fill();
  EXPECT_EQ(bench.branch<int>("econ_n"), 2);
  for (const char* f : {"subdet", "zside", "layer", "waferu", "waferv", "wafertype"})
    EXPECT_EQ(ints(f).size(), 2u) << f;
}

TEST(VexelTriggerNtupleVexTowers, BinsFromTheIdWhateverTheSide) {
  WriterBench bench;
  bench.declare<BXVector<l1t::VexelTower>>("towers");
  addGeometry(bench);
  bench.create("VexelTriggerNtupleVexTowers", json(R"({ "Towers": "towers" })"));
  // Bit 15 carries the side, the eta bin starts at bit 7 and the phi bin fills the low seven bits.
  // The two ids are 33425 and 657; they differ only in the side bit, so both must decode to bins 5
  // and 17.
  const std::uint32_t positive = (1u << 15) | (5u << 7) | 17u, negative = (5u << 7) | 17u;
  bench.newEvent();
  // The first two arguments are the electromagnetic and hadronic parts. The first tower has 3 and
  // 0, the second 1 and 2, so the second tower's pt below must be their sum, 3.
  bench.put("towers", bx0<l1t::VexelTower>({l1t::VexelTower(3.0, 0.0, 2.0, 0.4, positive),
                                            l1t::VexelTower(1.0, 2.0, -2.0, 0.4, negative)}));
  bench.fill();
  EXPECT_EQ(bench.branch<int>("tower_n"), 2);
  EXPECT_EQ(bench.branch<std::vector<int>>("tower_iEta"), (std::vector<int>{5, 5}));
  EXPECT_EQ(bench.branch<std::vector<int>>("tower_iPhi"), (std::vector<int>{17, 17}));
  EXPECT_EQ(bench.branch<std::vector<float>>("tower_etHad"), (std::vector<float>{0.f, 2.f}));
  EXPECT_EQ(bench.branch<std::vector<float>>("tower_etEm"), (std::vector<float>{3.f, 1.f}));
  EXPECT_FLOAT_EQ(bench.branch<std::vector<float>>("tower_pt")[1], 3.f);
  EXPECT_LT(bench.branch<std::vector<float>>("tower_eta")[1], 0.f);

  // An event without towers after one with two must leave the count at 0 and the vectors empty.
  bench.newEvent(edm::EventID(1, 1, 2));
  bench.put("towers", BXVector<l1t::VexelTower>());
  bench.fill();
  EXPECT_EQ(bench.branch<int>("tower_n"), 0);
  EXPECT_TRUE(bench.branch<std::vector<float>>("tower_pt").empty());
}
