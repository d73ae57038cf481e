// The sparse tower maps and their sum give the towers of maps holding the whole grid: the same
// towers, in the same order, with the same energies and four-momenta.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"
#include "trigger/frontend/towermaps/VexelTowerMap3DImpl.h"
#include "trigger/testing/TowerTestFixtures.h"

namespace {

  using namespace towertest;

  // Maps of the whole grid filled primitive by primitive, then summed by copying the first map and
  // adding the others: the towers such maps give.
  std::vector<l1t::VexelTower> denseTowers(const VexelTowerMap2DImpl& builder,
                                           const std::vector<l1t::VexelTriggerSums>& sums) {
    const unsigned eeLayers = builder.triggerTools().layers(VexEE);
    std::map<int, l1t::VexelTowerMap> maps;
    for (int layer : builder.mapLayers())
      maps.emplace(layer, l1t::VexelTowerMap(builder.towerGeometry().getTowerCoordinates(), layer));
    for (const auto& s : sums) {
      const unsigned layer = builder.triggerTools().layerWithOffset(DetId(s.detId()));
      const bool em = layer <= eeLayers;
      maps.at(int(layer))
          .addEt(builder.towerGeometry().getTriggerTower(s), em ? float(s.pt()) : 0.f, em ? 0.f : float(s.pt()));
    }
    l1t::VexelTowerMap sum = maps.begin()->second;
    for (auto it = std::next(maps.begin()); it != maps.end(); ++it)
      sum += it->second;
    std::vector<l1t::VexelTower> towers;
    for (const auto& t : sum.towers())
      if (t.pt() > 0)
        towers.push_back(t);
    return towers;
  }

  // n module sums in random layers of the maps, alternately on either side.
  std::vector<l1t::VexelTriggerSums> randomSums(const VexelTowerMap2DImpl& builder, std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> eta(1.5, 3.0), phi(-kPi, kPi), pt(0.01, 2.0);
    std::uniform_int_distribution<std::size_t> layer(0, builder.mapLayers().size() - 1);
    std::vector<l1t::VexelTriggerSums> sums;
    for (int i = 0; i < n; ++i)
      sums.push_back(sumAt(unsigned(builder.mapLayers()[layer(rng)]), pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng)));
    return sums;
  }

  TEST(SparseTowerMaps, SameTowersAsMapsOfTheWholeGrid) {
    VexelTowerMap2DImpl builder(towerMapConfig());
    builder.setGeometry(&triggerGeometry());
    VexelTowerMap3DImpl summer;
    std::mt19937 rng(11);
    for (int event = 0; event < 6; ++event) {
      const std::vector<l1t::VexelTriggerSums> sums = randomSums(builder, rng, 300 * event);
      BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
      builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), maps);
      ASSERT_EQ(maps.size(0), builder.mapLayers().size());
      std::vector<edm::Ptr<l1t::VexelTowerMap>> refs = ptrsTo<l1t::VexelTowerMap>(maps);
      BXVector<l1t::VexelTower> towers(0, 0, 0);
      summer.buildTowerMap3D(refs, towers, &builder.towerPositions());

      const auto expected = denseTowers(builder, sums);
      ASSERT_EQ(towers.size(0), expected.size()) << "event " << event;
      for (unsigned i = 0; i < expected.size(); ++i) {
        const l1t::VexelTower& t = towers.at(0, i);
        EXPECT_EQ(t.id(), expected[i].id()) << "event " << event << " tower " << i;
        EXPECT_EQ(t.etEm(), expected[i].etEm());
        EXPECT_EQ(t.etHad(), expected[i].etHad());
        EXPECT_EQ(t.p4(), expected[i].p4());
        EXPECT_EQ(t.polarP4(), expected[i].polarP4());
      }
      // Only towers with energy are kept in the maps.
      for (const auto& m : maps)
        for (const auto& t : m.towers())
          EXPECT_FALSE(t.etEm() == 0 && t.etHad() == 0);
    }
  }

  // The grid's directions give the summed towers' four-momenta bit for bit as their polar form
  // does (the path without directions, which the test above compares with maps of the whole grid).
  TEST(SparseTowerMaps, DirectionsOfTheGridGiveTheSameTowers) {
    VexelTowerMap2DImpl builder(towerMapConfig());
    builder.setGeometry(&triggerGeometry());
    VexelTowerMap3DImpl summer;
    std::mt19937 rng(17);
    const std::vector<l1t::VexelTriggerSums> sums = randomSums(builder, rng, 3000);
    BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
    builder.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), maps);
    const std::vector<edm::Ptr<l1t::VexelTowerMap>> refs = ptrsTo<l1t::VexelTowerMap>(maps);
    BXVector<l1t::VexelTower> polar(0, 0, 0), direct(0, 0, 0);
    summer.buildTowerMap3D(refs, polar, &builder.towerPositions());
    summer.buildTowerMap3D(refs, direct, &builder.towerPositions(), &builder.towerDirections());
    ASSERT_GT(polar.size(0), 100u);
    ASSERT_EQ(direct.size(0), polar.size(0));
    for (unsigned i = 0; i < polar.size(0); ++i) {
      const l1t::VexelTower &a = polar.at(0, i), &b = direct.at(0, i);
      EXPECT_EQ(b.id(), a.id());
      EXPECT_EQ(b.etEm(), a.etEm());
      EXPECT_EQ(b.etHad(), a.etHad());
      const auto bits = [](const l1t::VexelTower& t) {
        return std::array<std::uint64_t, 4>{
            std::bit_cast<std::uint64_t>(t.p4().Px()), std::bit_cast<std::uint64_t>(t.p4().Py()),
            std::bit_cast<std::uint64_t>(t.p4().Pz()), std::bit_cast<std::uint64_t>(t.p4().E())};
      };
      EXPECT_EQ(bits(b), bits(a)) << "tower " << i;
      EXPECT_EQ(b.polarP4(), a.polarP4());
    }
  }

  // A builder keeps where the primitives it has seen go (by id and position) from event to event:
  // over many events, through the growth of that table and a new geometry, its maps stay those
  // of a builder that sees the event first.
  TEST(SparseTowerMaps, BuilderThatHasSeenOtherEventsGivesTheMapsOfAFreshOne) {
    VexelTowerMap2DImpl kept(towerMapConfig());
    kept.setGeometry(&triggerGeometry());
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> eta(1.5, 3.0), phi(-kPi, kPi), pt(0.01, 2.0);
    std::uniform_int_distribution<std::size_t> layer(0, kept.mapLayers().size() - 1);
    std::vector<l1t::VexelTriggerSums> repeated;
    for (int event = 0; event < 8; ++event) {
      if (event == 5)
        kept.setGeometry(&triggerGeometry());
      // New places each event, and the first event's primitives again with other energies.
      std::vector<l1t::VexelTriggerSums> sums;
      for (int i = 0; i < 6000; ++i)
        sums.push_back(sumAt(unsigned(kept.mapLayers()[layer(rng)]), pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng)));
      if (event == 0)
        repeated = sums;
      for (const auto& r : repeated) {
        sums.push_back(r);
        sums.back().setP4(reco::Candidate::PolarLorentzVector(pt(rng), r.eta(), r.phi(), 0.));
      }
      VexelTowerMap2DImpl fresh(towerMapConfig());
      fresh.setGeometry(&triggerGeometry());
      BXVector<l1t::VexelTowerMap> a(0, 0, 0), b(0, 0, 0);
      kept.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), a);
      fresh.buildTowerMap2D(ptrsTo<l1t::VexelTriggerSums>(sums), b);
      ASSERT_EQ(a.size(0), b.size(0));
      for (unsigned m = 0; m < a.size(0); ++m) {
        const auto &ta = a.at(0, m).towers(), &tb = b.at(0, m).towers();
        ASSERT_EQ(ta.size(), tb.size()) << "event " << event << " map " << m;
        for (std::size_t t = 0; t < ta.size(); ++t) {
          EXPECT_EQ(ta[t].id(), tb[t].id());
          EXPECT_EQ(ta[t].etEm(), tb[t].etEm());
          EXPECT_EQ(ta[t].etHad(), tb[t].etHad());
          EXPECT_EQ(ta[t].p4(), tb[t].p4());
        }
      }
    }
  }

}  // namespace
