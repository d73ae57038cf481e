/*
 * Runs the two tower processors as the trigger chain does: created by name through their
 * factories, given a geometry, and fed with handles. Sums go through the tower-map processor, and
 * its maps, with or without clusters of trigger cells, go through the tower processor. The tests
 * compare energies at the end with those put in, for hand-made cases with known towers and for
 * random events. Collections behind handles and pointers are locals of each test, so they have to
 * outlive the run calls that read them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/TowerTestFixtures.h"

namespace {

  using namespace towertest;
  using TowerInput = std::pair<edm::Handle<BXVector<l1t::VexelTowerMap>>, edm::Handle<BXVector<l1t::VexelCluster>>>;

  // Provides an event setup holding the shared trigger geometry. The deleter does nothing, because
  // the geometry belongs to the fixtures and must survive this object.
  struct GeometrySetup {
    GeometrySetup() {
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(&triggerGeometry(), [](const VexelTriggerGeometryBase*) {}));
    }
    edm::EventSetup es() const { return impl.eventSetup(); }
    edm::EventSetupImpl impl;
  };

  edm::ParameterSet mapProcessorConfig() {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelTowerMapProcessor");
    p.addParameter<edm::ParameterSet>("towermap_parameters", towerMapConfig());
    return p;
  }
  // The flag is a required parameter of the tower processor, as the last test shows, so it is set
  // even when it is false.
  edm::ParameterSet towerProcessorConfig(bool includeTrigCells) {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelTowerProcessor");
    p.addParameter<bool>("includeTrigCells", includeTrigCells);
    p.addParameter<edm::ParameterSet>("towermap_parameters", towerMapConfig());
    return p;
  }

  // No event setup is passed here, because this processor refreshes its builder in each run.
  std::unique_ptr<VexelTowerMapProcessorBase> mapProcessor() {
    return VexelTowerMapFactory::get()->create("VexelTowerMapProcessor", mapProcessorConfig());
  }
  // Unlike the map processor, this one gets its geometry only through eventSetup. Without that
  // call, a run that includes trigger cells would find no layer to put them in.
  std::unique_ptr<VexelTowerProcessorBase> towerProcessor(bool includeTrigCells, const GeometrySetup& setup) {
    auto p = VexelTowerFactory::get()->create("VexelTowerProcessor", towerProcessorConfig(includeTrigCells));
    p->eventSetup(setup.es());
    p->setTriggerGeometry(&triggerGeometry());
    return p;
  }

  // Adds the electromagnetic and hadronic parts over every crossing, without relying on the
  // towers' own pt.
  double sumPt(const BXVector<l1t::VexelTower>& towers) {
    double s = 0;
    for (const auto& t : towers)
      s += t.etEm() + t.etHad();
    return s;
  }
  // Searches every crossing and returns null when no tower has the id; the result points into the
  // given collection.
  const l1t::VexelTower* towerOf(const BXVector<l1t::VexelTower>& towers, std::uint16_t id) {
    for (const auto& t : towers)
      if (t.id() == id)
        return &t;
    return nullptr;
  }

  TEST(TowerMapProcessor, SumsOfEveryCrossingGoIntoMapsAtCrossingZero) {
    GeometrySetup setup;
    auto processor = mapProcessor();
    EXPECT_EQ(processor->processorName(), "VexelTowerMapProcessor");
    processor->eventSetup(setup.es());  // inherited: does nothing
    processor->setTriggerGeometry(&triggerGeometry());

    // The sums are spread over three crossings. The two in layer 3 must come together as 1.0 + 2.0
    // = 3.0 electromagnetic, and the one in layer 30 gives 4.0 hadronic.
    BXVector<l1t::VexelTriggerSums> sums(0, -1, 1);
    sums.push_back(-1, sumAt(3, 1.0, 2.2, 0.5));
    sums.push_back(0, sumAt(3, 2.0, 2.2, 0.5));
    sums.push_back(1, sumAt(30, 4.0, -2.2, 0.5));
    const edm::Handle<BXVector<l1t::VexelTriggerSums>> handle(&sums, edm::ProductID(7));
    BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
    processor->run(handle, maps, setup.es());
    EXPECT_EQ(maps.getFirstBX(), 0);
    EXPECT_EQ(maps.getLastBX(), 0);
    EXPECT_EQ(maps.size(0), 34u);
    double em = 0, had = 0;
    for (const auto& map : maps)
      for (const auto& t : map.towers()) {
        em += t.etEm();
        had += t.etHad();
      }
    EXPECT_NEAR(em, 3.0, 1e-6);
    EXPECT_NEAR(had, 4.0, 1e-6);

    // An event without sums still gives every map, empty.
    const BXVector<l1t::VexelTriggerSums> none(0, 0, 0);
    BXVector<l1t::VexelTowerMap> empty(0, 0, 0);
    processor->run(edm::Handle<BXVector<l1t::VexelTriggerSums>>(&none, edm::ProductID(8)), empty, setup.es());
    EXPECT_EQ(empty.size(0), 34u);
  }

  // Two separate failures at creation: a name the factory does not know, and a known name whose
  // required nested parameters are missing. They raise different exception types.
  TEST(TowerMapProcessor, UnknownNameFailsAtCreation) {
    EXPECT_THROW(VexelTowerMapFactory::get()->create("NoSuchTowerMapProcessor", mapProcessorConfig()), vyr::Exception);
    edm::ParameterSet noMaps = mapProcessorConfig();
    noMaps.eraseParameter("towermap_parameters");
    EXPECT_THROW(VexelTowerMapFactory::get()->create("VexelTowerMapProcessor", noMaps), edm::Exception);
  }

  // Tower maps made by the tower-map processor from the given sums.
  BXVector<l1t::VexelTowerMap> mapsOf(const BXVector<l1t::VexelTriggerSums>& sums, const GeometrySetup& setup) {
    // A new processor for each call keeps tests and events independent. The maps are returned by
    // value, and the caller must keep them alive while a handle refers to them.
    auto processor = mapProcessor();
    BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
    processor->run(edm::Handle<BXVector<l1t::VexelTriggerSums>>(&sums, edm::ProductID(1)), maps, setup.es());
    return maps;
  }

  TEST(TowerProcessor, WithoutTriggerCellsTheTowersAreTheSumsOfTheMaps) {
    GeometrySetup setup;
    BXVector<l1t::VexelTriggerSums> sums(0, 0, 0);
    sums.push_back(0, sumAt(1, 1.0, 2.2, 0.5));
    sums.push_back(0, sumAt(29, 2.0, 2.2, 0.5));
    sums.push_back(0, sumAt(29, 4.0, -1.9, -3.0));
    const auto maps = mapsOf(sums, setup);
    const edm::Handle<BXVector<l1t::VexelTowerMap>> mapsHandle(&maps, edm::ProductID(2));

    auto processor = towerProcessor(false, setup);
    BXVector<l1t::VexelTower> towers(0, 0, 0);
    // The 2D clusters are never read: an invalid handle is harmless.
    processor->run(TowerInput(mapsHandle, edm::Handle<BXVector<l1t::VexelCluster>>()), towers, setup.es());
    // Three sums make two towers, since the first two share a position and differ only in layer.
    ASSERT_EQ(towers.size(0), 2u);
    // The indices fit 18 equal steps in |eta| from 1.5 to 3.0 and 72 steps in phi from -pi: (2.2 -
    // 1.5) / 0.0833 = 8.4 gives 8, and (0.5 + 3.1416) / 0.0873 = 41.7 gives 41.
    const auto* both = towerOf(towers, l1t::VexelTowerID(1, 8, 41).rawId());
    ASSERT_NE(both, nullptr);
    EXPECT_FLOAT_EQ(both->etEm(), 1.f);
    EXPECT_FLOAT_EQ(both->etHad(), 2.f);
    EXPECT_NEAR(sumPt(towers), 7.0, 1e-6);

    // Including trigger cells but without clusters: the same towers.
    auto withCells = towerProcessor(true, setup);
    const BXVector<l1t::VexelCluster> noClusters(0, 0, 0);
    BXVector<l1t::VexelTower> towers2(0, 0, 0);
    withCells->run(TowerInput(mapsHandle, edm::Handle<BXVector<l1t::VexelCluster>>(&noClusters, edm::ProductID(3))),
                   towers2, setup.es());
    ASSERT_EQ(towers2.size(0), 2u);
    EXPECT_NEAR(sumPt(towers2), 7.0, 1e-6);
  }

  TEST(TowerProcessor, TriggerCellsOfClustersAddTheirEnergy) {
    GeometrySetup setup;
    BXVector<l1t::VexelTriggerSums> sums(0, 0, 0);
    sums.push_back(0, sumAt(1, 1.0, 2.2, 0.5));
    const auto maps = mapsOf(sums, setup);

    BXVector<l1t::VexelTriggerCell> cells(0, 0, 0);
    cells.push_back(0, cellAt(1, 0.5, 2.2, 0.5, 0., 1));     // same tower as the sum
    cells.push_back(0, cellAt(31, 0.25, -2.7, 2.0, 0., 2));  // a tower of its own, hadronic
    cells.push_back(0, cellAt(1, 0.125, 2.2, 0.5, 0., 3));
    // Taken after the last cell is stored, because the pointers made from it must refer to the
    // finished collection.
    const edm::Handle<BXVector<l1t::VexelTriggerCell>> cellsHandle(&cells, edm::ProductID(4));
    BXVector<l1t::VexelCluster> clusters(0, -1, 0);
    l1t::VexelCluster first(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, 0));
    first.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, 1));
    l1t::VexelCluster second(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, 1));  // shares cell 1
    second.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, 2));
    clusters.push_back(0, first);
    clusters.push_back(-1, second);  // clusters of every crossing count

    auto processor = towerProcessor(true, setup);
    BXVector<l1t::VexelTower> towers(0, 0, 0);
    processor->run(TowerInput(edm::Handle<BXVector<l1t::VexelTowerMap>>(&maps, edm::ProductID(2)),
                              edm::Handle<BXVector<l1t::VexelCluster>>(&clusters, edm::ProductID(5))),
                   towers, setup.es());
    ASSERT_EQ(towers.size(0), 2u);
    const auto* shared = towerOf(towers, l1t::VexelTowerID(1, 8, 41).rawId());
    ASSERT_NE(shared, nullptr);
    // The sum and cells 0 and 2 meet here: 1.0 + 0.5 + 0.125 = 1.625.
    EXPECT_FLOAT_EQ(shared->etEm(), 1.625f);
    // By the same binning, (2.7 - 1.5) / 0.0833 = 14.4 gives 14 and (2.0 + 3.1416) / 0.0873 = 58.9
    // gives 58.
    const auto* own = towerOf(towers, l1t::VexelTowerID(-1, 14, 58).rawId());
    ASSERT_NE(own, nullptr);
    // Cell 1 belongs to both clusters and is added once for each: 2 x 0.25 = 0.5.
    EXPECT_FLOAT_EQ(own->etHad(), 0.5f);  // the shared cell counts twice
    EXPECT_EQ(own->etEm(), 0.);
  }

  TEST(TowerProcessor, MapsOfSeveralCrossingsAreSummed) {
    GeometrySetup setup;
    BXVector<l1t::VexelTriggerSums> sums(0, 0, 0);
    sums.push_back(0, sumAt(5, 1.0, 2.2, 0.5));
    const auto one = mapsOf(sums, setup);
    BXVector<l1t::VexelTowerMap> maps(0, -2, 2);
    // Puts copies of the same maps at crossings -2, 0 and 2 and leaves -1 and 1 empty, so the one
    // tower must hold 3 x 1.0 = 3.
    for (int bx = -2; bx <= 2; bx += 2)
      for (const auto& m : one)
        maps.push_back(bx, m);
    auto processor = towerProcessor(false, setup);
    BXVector<l1t::VexelTower> towers(0, 0, 0);
    processor->run(TowerInput(edm::Handle<BXVector<l1t::VexelTowerMap>>(&maps, edm::ProductID(2)), {}), towers,
                   setup.es());
    ASSERT_EQ(towers.size(0), 1u);
    EXPECT_FLOAT_EQ(towers.at(0, 0).etEm(), 3.f);
  }

  TEST(TowerProcessor, EnergyIsConservedOnSyntheticEventsOfBothEndcaps) {
    GeometrySetup setup;
    auto processor = towerProcessor(true, setup);
    auto plain = towerProcessor(false, setup);
    // Every layer listed has a tower map. An even layer up to 26 would make the processors throw.
    const std::vector<int> layers = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 30, 35, 40, 47};
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> eta(1.51, 2.99), phi(-kPi, kPi), pt(0.01, 3.0);
    std::uniform_int_distribution<int> layer(0, int(layers.size()) - 1);
    for (int event = 0; event < 10; ++event) {
      BXVector<l1t::VexelTriggerSums> sums(0, 0, 0);
      double sumsPt = 0;
      for (int i = 0; i < 400; ++i) {
        sums.push_back(0, sumAt(unsigned(layers[layer(rng)]), pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng)));
        // Reads pt back from the stored sum, so the expectation matches what the processor will
        // see and not the number drawn.
        sumsPt += sums.at(0, unsigned(i)).pt();
      }
      BXVector<l1t::VexelTriggerCell> cells(0, 0, 0);
      double cellsPt = 0;
      for (int i = 0; i < 300; ++i) {
        // The sign runs opposite to that of the sums, so sums and cells of equal index lie in
        // different endcaps.
        cells.push_back(0, cellAt(unsigned(layers[layer(rng)]), pt(rng), (i % 2 ? -1 : 1) * eta(rng), phi(rng), 0., i));
        cellsPt += cells.at(0, unsigned(i)).pt();
      }
      const edm::Handle<BXVector<l1t::VexelTriggerCell>> cellsHandle(&cells, edm::ProductID(4));
      BXVector<l1t::VexelCluster> clusters(0, 0, 0);
      // Splits the 300 cells into 100 clusters of three that share no cell. The upper limit in the
      // inner loop would shorten the last cluster if the count were not a multiple of three.
      for (unsigned i = 0; i < cells.size(); i += 3) {
        l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, i));
        for (unsigned k = i + 1; k < std::min(i + 3, cells.size()); ++k)
          c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(cellsHandle, k));
        clusters.push_back(0, c);
      }
      double clustersPt = 0;
      for (const auto& c : clusters)
        clustersPt += c.sumPt();
      // Confirms that each cell's energy is counted once before it is used as the expectation; a
      // shared cell would raise the cluster total, as in the earlier test.
      ASSERT_NEAR(clustersPt, cellsPt, 1e-9 * cellsPt);

      // The same maps feed both processors, so the difference between their results is the cells'
      // contribution alone.
      const auto maps = mapsOf(sums, setup);
      const TowerInput input(edm::Handle<BXVector<l1t::VexelTowerMap>>(&maps, edm::ProductID(2)),
                             edm::Handle<BXVector<l1t::VexelCluster>>(&clusters, edm::ProductID(5)));
      BXVector<l1t::VexelTower> towers(0, 0, 0), towersNoCells(0, 0, 0);
      processor->run(input, towers, setup.es());
      plain->run(input, towersNoCells, setup.es());
      EXPECT_NEAR(sumPt(towersNoCells), sumsPt, 1e-5 * sumsPt) << "event " << event;
      EXPECT_NEAR(sumPt(towers), sumsPt + clustersPt, 1e-5 * (sumsPt + clustersPt)) << "event " << event;
      // Checks each endcap separately, because energy that ends up on the wrong side would leave
      // the total correct.
      for (int side : {-1, 1}) {
        double expected = 0, got = 0;
        for (const auto& s : sums)
          if ((s.eta() > 0) == (side > 0))
            expected += s.pt();
        for (const auto& t : towersNoCells)
          if (l1t::VexelTowerID(t.id()).zside() == side)
            got += t.pt();
        // The tolerance scales with the energy of both sides together, not with that of the side
        // being checked.
        EXPECT_NEAR(got, expected, 1e-5 * sumsPt) << "side " << side;
      }
    }
  }

  TEST(TowerProcessor, UnknownNameFailsAtCreation) {
    EXPECT_THROW(VexelTowerFactory::get()->create("NoSuchTowerProcessor", towerProcessorConfig(false)), vyr::Exception);
    // Leaves the name valid and removes only the flag, so the exception comes from reading the
    // configuration and not from the factory lookup.
    edm::ParameterSet noFlag = towerProcessorConfig(false);
    noFlag.eraseParameter("includeTrigCells");
    EXPECT_THROW(VexelTowerFactory::get()->create("VexelTowerProcessor", noFlag), edm::Exception);
  }

}  // namespace
