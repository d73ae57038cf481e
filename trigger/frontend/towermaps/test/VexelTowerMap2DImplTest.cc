/*
 * Checks how the 2D builder turns trigger sums or trigger cells into one tower map per trigger
 * layer. A test takes a builder that already holds the shared geometry, or makes a bare one to
 * examine setup itself, feeds it a list of pointers and reads the maps back through the helpers at
 * the top. Energy lands in the map of the primitive's layer, in the tower found by the builder's
 * own tower geometry, as electromagnetic or hadronic depending on that layer. The geometry has to
 * be set before a build, because the list of mapped layers depends on it.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/TempFile.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"
#include "trigger/testing/TowerTestFixtures.h"

namespace {

  using namespace towertest;

  // The layer list exists only once setGeometry has run, so a builder from here can be used at
  // once. Tests of construction or setup make their own builder instead.
  VexelTowerMap2DImpl makeBuilder(const edm::ParameterSet& conf = towerMapConfig()) {
    VexelTowerMap2DImpl builder(conf);
    builder.setGeometry(&triggerGeometry());
    return builder;
  }

  // Looks at crossing 0 only. The set folds duplicate layers together, so a caller that also wants
  // exactly one map per layer has to compare the collection's size as well.
  std::set<int> layersOf(const BXVector<l1t::VexelTowerMap>& maps) {
    std::set<int> layers;
    for (auto it = maps.begin(0); it != maps.end(0); ++it)
      layers.insert(it->layer());
    return layers;
  }

  // Returns a reference into maps, so the collection must outlive it. A missing layer throws
  // instead of giving null, which lets callers chain tower() directly and fails the test with the
  // layer's number.
  const l1t::VexelTowerMap& mapOfLayer(const BXVector<l1t::VexelTowerMap>& maps, int layer) {
    for (auto it = maps.begin(0); it != maps.end(0); ++it)
      if (it->layer() == layer)
        return *it;
    throw std::runtime_error("no map of layer " + std::to_string(layer));
  }

  // Adds up the towers of every map at every crossing. em and had are optional outputs for the two
  // parts; the return value is their sum, so the three figures agree by construction.
  double totalEt(const BXVector<l1t::VexelTowerMap>& maps, double* em = nullptr, double* had = nullptr) {
    double sum = 0, e = 0, h = 0;
    for (const auto& map : maps)
      for (const auto& tower : map.towers()) {
        e += tower.etEm();
        h += tower.etHad();
      }
    sum = e + h;
    if (em)
      *em = e;
    if (had)
      *had = h;
    return sum;
  }

  // Pins down which layers have a map and that every map covers the full grid, here 2 sides x 18 x
  // 72 = 2592 towers.
  TEST(TowerMap2D, OddEELayersAndEveryHadronicLayerGetAMap) {
    auto builder = makeBuilder();
    std::set<int> expected;
    for (int l = 1; l <= int(kTotalLayers); ++l)
      if (l > int(kEELayers) || l % 2 == 1)
        expected.insert(l);
    // Guards the test's own expectation: odd layers 1 to 25 give 13, and layers 27 to 47 give 21,
    // so 34 maps in total.
    ASSERT_EQ(expected.size(), 13u + 21u);
    EXPECT_EQ(std::set<int>(builder.mapLayers().begin(), builder.mapLayers().end()), expected);

    const auto table = builder.newTowerMaps();
    EXPECT_EQ(table.size(), expected.size());
    for (const auto& [layer, map] : table) {
      EXPECT_EQ(map.layer(), layer);
      EXPECT_EQ(map.size(), 2u * 18u * 72u);
    }

    // An empty list: every map is written, empty, at crossing 0.
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    // The list type is spelled out because the builder takes both sums and cells, and a bare {}
    // would not say which is meant.
    builder.buildTowerMap2D(std::vector<edm::Ptr<l1t::VexelTriggerSums>>{}, out);
    EXPECT_EQ(out.size(0), expected.size());
    EXPECT_EQ(layersOf(out), expected);
    EXPECT_EQ(totalEt(out), 0.);
  }

  // In this mode the layers run from 1 to 8 without gaps, even ones included, and the
  // electromagnetic part ends at layer 6 instead of following the EE rule.
  TEST(TowerMap2D, ProwModeMapsLayersOneToTheProwCount) {
    TowerGrid g;
    g.doProw = true;
    g.minEta = 3.0;
    g.maxEta = 4.5;
    auto builder = makeBuilder(towerMapConfig(g));
    EXPECT_EQ(builder.mapLayers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    const std::vector<l1t::VexelTriggerCell> cells = {cellAt(6, 2.0, 3.5, 0.1, 0, 0, true),
                                                      cellAt(7, 3.0, -3.5, 0.1, 0, 0, true)};
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerCell>(cells), out);
    // The ids come from the builder's own tower geometry, so the test does not depend on how the
    // forward grid numbers its towers.
    const auto tower6 = builder.towerGeometry().getTriggerTower(cells[0]);
    const auto tower7 = builder.towerGeometry().getTriggerTower(cells[1]);
    const auto* em = mapOfLayer(out, 6).tower(tower6);
    const auto* had = mapOfLayer(out, 7).tower(tower7);
    ASSERT_TRUE(em && had);
    EXPECT_FLOAT_EQ(em->etEm(), 2.f);  // Prow layer 6: electromagnetic
    EXPECT_EQ(em->etHad(), 0.);
    EXPECT_FLOAT_EQ(had->etHad(), 3.f);  // Prow layer 7: hadronic
    EXPECT_EQ(had->etEm(), 0.);

    // Layer 9 has no map in Prow mode.
    const std::vector<l1t::VexelTriggerCell> beyond = {cellAt(9, 1.0, 3.5, 0.1, 0, 0, true)};
    EXPECT_THROW(builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerCell>(beyond), out), vyr::Exception);
  }

  // Layers 25 and 27 are the mapped neighbours on either side of the boundary, since 26 is even
  // and has no map. The first three sums share one position, so a single tower id serves both
  // layers.
  TEST(TowerMap2D, EnergySplitsAtTheLastEELayer) {
    auto builder = makeBuilder();
    const std::vector<l1t::VexelTriggerSums> sums = {sumAt(25, 1.5, 2.2, 0.5), sumAt(27, 2.5, 2.2, 0.5),
                                                     sumAt(27, 0.25, 2.2, 0.5), sumAt(1, 4.0, -1.8, -2.0)};
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
    const auto tower = builder.towerGeometry().getTriggerTower(sums[0]);
    const auto* lastEE = mapOfLayer(out, 25).tower(tower);
    const auto* firstHad = mapOfLayer(out, 27).tower(tower);
    ASSERT_TRUE(lastEE && firstHad);
    EXPECT_FLOAT_EQ(lastEE->etEm(), 1.5f);
    EXPECT_EQ(lastEE->etHad(), 0.);
    EXPECT_EQ(firstHad->etEm(), 0.);
    EXPECT_FLOAT_EQ(firstHad->etHad(), 2.75f);  // two sums in one layer and tower add up
    const auto* minus = mapOfLayer(out, 1).tower(builder.towerGeometry().getTriggerTower(sums[3]));
    ASSERT_TRUE(minus);
    EXPECT_FLOAT_EQ(minus->etEm(), 4.f);
    EXPECT_EQ(l1t::VexelTowerID(minus->id()).zside(), -1);
    double em = 0, had = 0;
    // 1.5 + 2.5 + 0.25 + 4.0 = 8.25 in total, of which 1.5 + 4.0 = 5.5 lies in EE layers. Stray
    // energy in an unexpected tower or map would show up here.
    EXPECT_NEAR(totalEt(out, &em, &had), 8.25, 1e-6);
    EXPECT_NEAR(em, 5.5, 1e-6);
  }

  // One layer without a map and the piece of the error message that names it. The text ends in a
  // space because the rest of the message is appended directly after it.
  struct OutOfRangeCase {
    unsigned layer;
    const char* expected;
  };

  TEST(TowerMap2D, PrimitiveInALayerWithoutAMapThrowsAndLeavesTheOutput) {
    auto builder = makeBuilder();
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    // Filling the output with empty maps first makes an untouched output differ from a cleared
    // one: the size must stay at 34, not drop to 0.
    builder.buildTowerMap2D(std::vector<edm::Ptr<l1t::VexelTriggerSums>>{}, out);
    const auto before = out.size(0);
    // The cases are an even EE layer, the last EE layer, which is even too, and the first number
    // past the last layer, 47.
    for (const OutOfRangeCase& c :
         {OutOfRangeCase{2, "layer 2 "}, OutOfRangeCase{26, "layer 26 "}, OutOfRangeCase{48, "layer 48 "}}) {
      // The valid sum in layer 3 comes first on purpose. If the builder wrote into the output as
      // it went, that sum's energy would already be there when the second one throws, and the
      // total would not be 0.
      const std::vector<l1t::VexelTriggerSums> sums = {sumAt(3, 1.0, 2.0, 0.), sumAt(c.layer, 1.0, 2.0, 0.)};
      EXPECT_THROW_CATEGORY(
          builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out), "Out of range",
          std::string("VexelTowerMap2dImpl: Found trigger sum in ") + c.expected + "for which there is no tower map");
      EXPECT_EQ(out.size(0), before);
      EXPECT_EQ(totalEt(out), 0.);
    }
  }

  // Without a geometry the builder has no layers, so the table is empty and even a sum in layer 1,
  // normally mapped, is refused with an exception.
  TEST(TowerMap2D, NoLayerCountsNoMaps) {
    VexelTowerMap2DImpl builder(towerMapConfig());  // never given a geometry
    EXPECT_TRUE(builder.newTowerMaps().empty());
    const std::vector<l1t::VexelTriggerSums> sums = {sumAt(1, 1.0, 2.0, 0.)};
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    EXPECT_THROW(builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out), vyr::Exception);
  }

  TEST(TowerMap2D, LayerWeightsScaleTheMipEnergy) {
    // Weights are indexed by layer number, and layers start at 1, so the vector needs one entry
    // more than there are layers.
    std::vector<double> weights(kTotalLayers + 1, 0.);
    weights[3] = 2.0;
    weights[30] = 0.5;
    auto builder = makeBuilder(towerMapConfig({}, true, weights));
    // The last argument is the mip energy. With weights on, it replaces the 100 of transverse
    // energy: 4.0 x 2.0 = 8.0 in layer 3 and 6.0 x 0.5 = 3.0 in layer 30.
    const std::vector<l1t::VexelTriggerSums> sums = {sumAt(3, 100., 2.2, 0.5, 4.0), sumAt(30, 100., -2.2, 0.5, 6.0)};
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
    double em = 0, had = 0;
    totalEt(out, &em, &had);
    EXPECT_NEAR(em, 8.0, 1e-6);
    EXPECT_NEAR(had, 3.0, 1e-6);

    // Without "useLayerWeights" the weights do nothing, but must still be configured.
    auto plain = makeBuilder(towerMapConfig({}, false, weights));
    // The output still holds the 11 from the weighted build. A result of 200 = 100 + 100 therefore
    // also shows that a build replaces earlier maps and does not add to them.
    plain.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
    EXPECT_NEAR(totalEt(out), 200., 1e-4);
    edm::ParameterSet noWeights = towerMapConfig();
    noWeights.eraseParameter("layerWeights");
    EXPECT_THROW(VexelTowerMap2DImpl{noWeights}, edm::Exception);
  }

  TEST(TowerMap2D, TooFewLayerWeightsAreRejectedBeforeAnyIsRead) {
    // 47 entries reach only index 46, while layer 47 needs index 47. The constructor accepts them;
    // the check comes in setGeometry, where the highest mapped layer becomes known.
    VexelTowerMap2DImpl builder(towerMapConfig({}, true, std::vector<double>(kTotalLayers, 1.)));  // one short
    EXPECT_THROW_CATEGORY(builder.setGeometry(&triggerGeometry()), "BadConfiguration",
                          "\"layerWeights\" holds 47 entries, but layers up to 47 have tower maps");
    // Unused weights may be short.
    VexelTowerMap2DImpl unweighted(towerMapConfig({}, false, {}));
    EXPECT_NO_THROW(unweighted.setGeometry(&triggerGeometry()));
  }

  // A cell listed in the mapping file goes to the tower written there, while an unlisted cell at
  // the same position falls back to its eta and phi. The two cells differ in their last argument,
  // which gives them distinct ids.
  TEST(TowerMap2D, TriggerCellsUseTheMappingFileSumsTheirPosition) {
    const l1t::VexelTriggerCell mapped = cellAt(5, 1.0, 2.2, 0.5, 0., 7);
    const l1t::VexelTriggerCell unmapped = cellAt(5, 2.0, 2.2, 0.5, 0., 8);
    const edm::test::TempFile file(std::to_string(mapped.detId()) + " 17 71\n", "_towermap2d_mapping.txt");
    const std::string& path = file.path();
    TowerGrid g;
    g.mapping = path;
    auto builder = makeBuilder(towerMapConfig(g));
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    // The temporary cell vector lives until the end of this statement, which covers the whole
    // build that reads through the pointers.
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerCell>(std::vector<l1t::VexelTriggerCell>{mapped, unmapped}), out);
    const auto& layer5 = mapOfLayer(out, 5);
    EXPECT_FLOAT_EQ(layer5.tower(l1t::VexelTowerID(1, 17, 71).rawId())->etEm(), 1.f);
    EXPECT_FLOAT_EQ(layer5.tower(builder.towerGeometry().getTriggerTower(unmapped))->etEm(), 2.f);
    // Makes sure the mapped tower is not the one the position would give; otherwise the checks
    // above could not tell the two routes apart.
    EXPECT_NE(builder.towerGeometry().getTriggerTower(unmapped), l1t::VexelTowerID(1, 17, 71).rawId());
  }

  TEST(TowerMap2D, PositiveSideEnergyIsKept) {
    // Tower ids of the positive side have bit 15 set: they must reach their towers whole.
    auto builder = makeBuilder();
    // Same layer, phi and absolute eta, so the two tower ids differ only in bit 15. If that bit
    // were lost on the way, both sums would meet in the negative tower as 3 + 5 = 8.
    const std::vector<l1t::VexelTriggerSums> sums = {sumAt(29, 3.0, 2.9, 3.1), sumAt(29, 5.0, -2.9, 3.1)};
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
    const auto& map = mapOfLayer(out, 29);
    const auto plus = builder.towerGeometry().getTriggerTower(sums[0]);
    ASSERT_TRUE(plus & 0x8000u);
    EXPECT_FLOAT_EQ(map.tower(plus)->etHad(), 3.f);
    EXPECT_FLOAT_EQ(map.tower(plus & 0x7FFFu)->etHad(), 5.f);
  }

  TEST(TowerMap2D, RandomSumsOfBothEndcapsAreConserved) {
    auto builder = makeBuilder();
    std::mt19937 rng(20261221);
    std::uniform_real_distribution<double> eta(1.52, 2.98), phi(-kPi, kPi), pt(0.01, 5.0);
    // Draws an index into the mapped layers, not a layer number, because a layer without a map
    // would make the build throw.
    std::uniform_int_distribution<int> layerIndex(0, int(builder.mapLayers().size()) - 1);
    for (int event = 0; event < 20; ++event) {
      std::vector<l1t::VexelTriggerSums> sums;
      double expected = 0, expectedPlus = 0;
      for (int i = 0; i < 500; ++i) {
        // Odd i goes to the positive side and even i to the negative, so both endcaps get 250 sums
        // per event.
        const double e = (i % 2 ? 1 : -1) * eta(rng);
        sums.push_back(sumAt(unsigned(builder.mapLayers()[layerIndex(rng)]), pt(rng), e, phi(rng)));
        expected += sums.back().pt();
        if (e > 0)
          expectedPlus += sums.back().pt();
      }
      BXVector<l1t::VexelTowerMap> out(0, 0, 0);
      builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
      double total = 0, plus = 0;
      for (const auto& map : out)
        for (const auto& tower : map.towers()) {
          total += tower.etEm() + tower.etHad();
          if (tower.id() & 0x8000u)
            plus += tower.etEm() + tower.etHad();
        }
      EXPECT_NEAR(total, expected, 1e-4 * expected) << "event " << event;
      // The positive side is compared on its own because energy moved from one endcap to the other
      // would leave the total unchanged.
      EXPECT_NEAR(plus, expectedPlus, 1e-4 * expected) << "event " << event;
    }
  }

  TEST(TowerMap2D, SiliconModuleIdsOfTheTriggerGeometryReachTheirLayers) {
    // The trigger geometry names silicon modules by older-style forward ids: EE layer 7 and
    // hadronic layer 3 (layer 29 with offset).
    auto builder = makeBuilder();
    // Both sums start in layer 1 and then get new ids. Energy found in layers 7 and 29 must
    // therefore come from decoding those ids; the offset is 3 + 26 = 29.
    std::vector<l1t::VexelTriggerSums> sums = {sumAt(1, 1.5, 2.2, 0.5), sumAt(1, 2.5, -2.2, 0.5)};
    sums[0].setDetId(VexelDetId(VexEE, 1, 7, 1, 12, 255).rawId());
    sums[1].setDetId(VexelDetId(VexHEF, -1, 3, 1, 40, 255).rawId());
    BXVector<l1t::VexelTowerMap> out(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out);
    const auto* ee = mapOfLayer(out, 7).tower(builder.towerGeometry().getTriggerTower(sums[0]));
    const auto* had = mapOfLayer(out, 29).tower(builder.towerGeometry().getTriggerTower(sums[1]));
    ASSERT_TRUE(ee && had);
    EXPECT_FLOAT_EQ(ee->etEm(), 1.5f);
    EXPECT_FLOAT_EQ(had->etHad(), 2.5f);
    EXPECT_NEAR(totalEt(out), 4.0, 1e-6);
    // An even EE layer has no map, whatever the id kind.
    sums[0].setDetId(VexelDetId(VexEE, 1, 8, 1, 12, 255).rawId());
    EXPECT_THROW(builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), out), vyr::Exception);
  }

  TEST(TowerMap2D, RefreshedThroughTheEventSetup) {
    edm::EventSetupImpl setup;
    // The shared pointer gets a deleter that does nothing, because the geometry is owned elsewhere
    // and must not be freed when the setup goes away.
    setup.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
        std::shared_ptr<const VexelTriggerGeometryBase>(&triggerGeometry(), [](const VexelTriggerGeometryBase*) {}));
    VexelTowerMap2DImpl builder(towerMapConfig());
    builder.eventSetup(setup.eventSetup());
    EXPECT_EQ(builder.mapLayers().size(), 34u);
    EXPECT_EQ(builder.triggerTools().layers(VexEE), kEELayers);
  }

}  // namespace
