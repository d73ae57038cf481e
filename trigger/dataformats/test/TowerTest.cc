/*
 * Pins down the packed tower id, the energy and direction of a single tower, and the map that
 * finds towers by id and adds layers together. The id checks run from a table of cases, while the
 * map checks build small grids from ids packed by VexelTowerID, so a lookup depends on the same
 * packing. Each test makes its own towers and maps, so they can run in any order. Energies are
 * mostly small binary fractions, which lets sums be compared exactly.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTowerMap.h"

namespace {

  // One row of the table: the constructor arguments, the packed word and the indices read back.
  // The decoded indices are separate from iEta and iPhi because out-of-range input does not come
  // back unchanged: 130 returns as 2.
  struct TowerIdCase {
    std::string name;
    int zside;
    unsigned iEta, iPhi;
    std::uint16_t raw;
    unsigned decodedEta, decodedPhi;
  };

  class TowerIdBits : public testing::TestWithParam<TowerIdCase> {};

  // The expected words fix the layout: phi in bits 0 to 6, eta in bits 7 to 13, and bit 15 set for
  // the positive side. Side 1, eta 5, phi 17 gives 32768 + 640 + 17 = 33425.
  TEST_P(TowerIdBits, EncodeDecode) {
    const auto& c = GetParam();
    const l1t::VexelTowerID id(c.zside, c.iEta, c.iPhi);
    EXPECT_EQ(id.rawId(), c.raw);
    EXPECT_EQ(id.iEta(), c.decodedEta);
    EXPECT_EQ(id.iPhi(), c.decodedPhi);
    // The side takes a single bit, so a zside of 0 cannot be recovered and reads back as -1.
    EXPECT_EQ(id.zside(), c.zside > 0 ? 1 : -1);
    // Bit 14 lies between the eta field and the side bit; even the largest id, 0xbfff, leaves it
    // clear.
    EXPECT_EQ(id.rawId() & (1u << 14), 0u);
    EXPECT_EQ(l1t::VexelTowerID(c.raw), id);
  }

  INSTANTIATE_TEST_SUITE_P(Cases, TowerIdBits,
                           testing::Values(TowerIdCase{"PositiveSide", 1, 5, 17, 0x8000 | (5 << 7) | 17, 5, 17},
                                           TowerIdCase{"NegativeSide", -1, 5, 17, (5 << 7) | 17, 5, 17},
                                           TowerIdCase{"Origin", -1, 0, 0, 0, 0, 0},
                                           TowerIdCase{"LargestBins", 1, 127, 127, 0xbfff, 127, 127},
                                           // Indices are masked to 7 bits.
                                           TowerIdCase{"EtaMasked", 1, 130, 3, 0x8000 | (2 << 7) | 3, 2, 3},
                                           TowerIdCase{"PhiMasked", -1, 1, 128, 1 << 7, 1, 0},
                                           // Zero counts as the negative side, as for any zside <= 0.
                                           TowerIdCase{"ZeroSide", 0, 1, 1, (1 << 7) | 1, 1, 1}),
                           [](const auto& info) { return info.param.name; });

  // A tower must keep its direction while its pt is zero, since eta and phi are given once, before
  // any energy arrives.
  TEST(VexelTower, PtZeroUntilEnergyAdded) {
    l1t::VexelTower tower(0, 0, -2.25, 1.5, l1t::VexelTowerID(-1, 3, 4).rawId());
    EXPECT_EQ(tower.pt(), 0);
    EXPECT_EQ(tower.energy(), 0);
    EXPECT_EQ(tower.eta(), -2.25);
    EXPECT_EQ(tower.phi(), 1.5);
    // The negative side adds no bit, so the id is 3 * 128 + 4 = 388.
    EXPECT_EQ(tower.id(), (3 << 7) | 4);
    tower.addEtEm(1.5);
    tower.addEtHad(0.5);
    EXPECT_EQ(tower.etEm(), 1.5);
    EXPECT_EQ(tower.etHad(), 0.5);
    EXPECT_DOUBLE_EQ(tower.pt(), 2.0);
    EXPECT_EQ(tower.eta(), -2.25);
    EXPECT_EQ(tower.phi(), 1.5);
    // For a massless tower the energy is pt * cosh(eta). The sign of eta drops out, and the
    // rounding in cosh is why this check has a tolerance.
    EXPECT_NEAR(tower.energy(), 2.0 * std::cosh(2.25), 1e-12);
    EXPECT_EQ(tower.mass(), 0);
  }

  TEST(VexelTower, AddingTowersOfOneIdOnly) {
    l1t::VexelTower a(1, 2, 2.0, 0.5, 10), b(0.5, 0.25, 2.0, 0.5, 10), c(1, 1, 2.0, 0.5, 11);
    a += b;
    EXPECT_EQ(a.etEm(), 1.5);
    EXPECT_EQ(a.etHad(), 2.25);
    EXPECT_DOUBLE_EQ(a.pt(), 3.75);
    EXPECT_THROW_CATEGORY(a += c, "VexelTowerMismatch");
    // The refused addition must leave the left-hand tower as it was, so the ids have to be
    // compared before the electromagnetic part is changed.
    EXPECT_EQ(a.etEm(), 1.5);
  }

  // A 2 x 2 grid on each side: coordinates in the order of the tower geometry.
  std::vector<l1t::VexelTowerCoord> grid() {
    // Eight coordinates, with eta at 1.75 and 2.25 in absolute value and phi at -1.5 and 1.5. The
    // negative side has ids 0, 1, 128 and 129; the positive side has the same plus 0x8000.
    std::vector<l1t::VexelTowerCoord> coords;
    for (int side : {-1, 1})
      for (unsigned iEta = 0; iEta < 2; ++iEta)
        for (unsigned iPhi = 0; iPhi < 2; ++iPhi)
          coords.emplace_back(l1t::VexelTowerID(side, iEta, iPhi).rawId(), side * (1.75f + 0.5f * iEta),
                              -1.5f + 3.f * iPhi);
    return coords;
  }

  TEST(VexelTowerMap, DefaultHasNoTowersAndLayerZero) {
    const l1t::VexelTowerMap map;
    EXPECT_EQ(map.layer(), 0);
    EXPECT_TRUE(map.towers().empty());
    // Id 0 is a valid id, the origin bin of the negative side, so an empty map has to report it as
    // absent rather than treat it as a position.
    EXPECT_EQ(map.tower(0), nullptr);
  }

  TEST(VexelTowerMap, OneZeroTowerPerCoordinate) {
    const auto coords = grid();
    const l1t::VexelTowerMap map(coords, 7);
    EXPECT_EQ(map.layer(), 7);
    ASSERT_EQ(map.size(), coords.size());
    for (std::size_t i = 0; i < coords.size(); ++i) {
      const l1t::VexelTower& t = map.towers()[i];
      EXPECT_EQ(t.id(), coords[i].rawId);
      EXPECT_FLOAT_EQ(t.eta(), coords[i].eta);
      EXPECT_FLOAT_EQ(t.phi(), coords[i].phi);
      EXPECT_EQ(t.pt(), 0);
      // Comparing addresses shows that the lookup returns the stored tower itself, not a copy or
      // another tower with equal values.
      EXPECT_EQ(map.tower(t.id()), &t);
    }
  }

  // Two calls on one id accumulate: 1.5 + 0.5 electromagnetic and 0 + 2 hadronic give a pt of 4.
  TEST(VexelTowerMap, AddEtAddsToThatTowerOnly) {
    l1t::VexelTowerMap map(grid(), 1);
    const std::uint16_t id = l1t::VexelTowerID(1, 1, 0).rawId();
    EXPECT_TRUE(map.addEt(id, 1.5f, 0.f));
    EXPECT_TRUE(map.addEt(id, 0.5f, 2.f));
    for (const l1t::VexelTower& t : map.towers()) {
      if (t.id() == id) {
        EXPECT_EQ(t.etEm(), 2.0);
        EXPECT_EQ(t.etHad(), 2.0);
        EXPECT_DOUBLE_EQ(t.pt(), 4.0);
      } else {
        EXPECT_EQ(t.pt(), 0);
      }
    }
  }

  TEST(VexelTowerMap, IdOutsideGridAddsNothing) {
    l1t::VexelTowerMap map(grid(), 1);
    // Eta bin 2 is the over-range bin of a two-bin grid.
    EXPECT_FALSE(map.addEt(l1t::VexelTowerID(1, 2, 0).rawId(), 1.f, 1.f));
    for (const l1t::VexelTower& t : map.towers())
      EXPECT_EQ(t.pt(), 0);
  }

  TEST(VexelTowerMap, SumTowerByTower) {
    const auto coords = grid();
    const std::uint16_t idA = l1t::VexelTowerID(-1, 0, 1).rawId();
    const std::uint16_t idB = l1t::VexelTowerID(1, 1, 1).rawId();
    l1t::VexelTowerMap layer1(coords, 1), layer30(coords, 30);
    layer1.addEt(idA, 2.f, 0.f);
    layer30.addEt(idA, 0.f, 3.f);
    layer30.addEt(idB, 0.f, 1.f);
    l1t::VexelTowerMap sum;
    // Assigning to a default-built map replaces its layer 0 with 1, and the addition that follows
    // must keep that layer instead of taking 30.
    sum = layer1;
    sum += layer30;
    EXPECT_EQ(sum.layer(), 1);
    ASSERT_EQ(sum.size(), coords.size());
    EXPECT_EQ(sum.tower(idA)->etEm(), 2.0);
    EXPECT_EQ(sum.tower(idA)->etHad(), 3.0);
    EXPECT_DOUBLE_EQ(sum.tower(idA)->pt(), 5.0);
    EXPECT_EQ(sum.tower(idB)->etHad(), 1.0);
    // Both layers put energy in idA and one in idB, so two towers are filled, not three.
    unsigned withEnergy = 0;
    for (const l1t::VexelTower& t : sum.towers())
      withEnergy += t.pt() > 0;
    EXPECT_EQ(withEnergy, 2u);
    // The added map is unchanged.
    EXPECT_EQ(layer30.tower(idA)->etEm(), 0.0);
  }

  TEST(VexelTowerMap, SumMatchesByIdWhateverTheOrder) {
    auto coords = grid();
    l1t::VexelTowerMap forward(coords, 3);
    // Reversing the order makes addition by position give wrong values: the first tower, id 0,
    // expects 0, but the tower at the same position in the other map, id 32897, carries 32897 % 7
    // = 4.
    std::vector<l1t::VexelTowerCoord> reversed(coords.rbegin(), coords.rend());
    // A tower the first map lacks is taken over.
    const std::uint16_t extra = l1t::VexelTowerID(1, 5, 5).rawId();
    reversed.emplace_back(extra, 3.0f, 0.f);
    l1t::VexelTowerMap backward(reversed, 4);
    for (const auto& c : coords)
      backward.addEt(static_cast<std::uint16_t>(c.rawId), float(c.rawId % 7), 1.f);
    backward.addEt(extra, 0.f, 9.f);
    forward += backward;
    ASSERT_EQ(forward.size(), coords.size() + 1);
    for (const auto& c : coords) {
      const l1t::VexelTower* t = forward.tower(static_cast<std::uint16_t>(c.rawId));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->etEm(), double(c.rawId % 7));
      EXPECT_EQ(t->etHad(), 1.0);
    }
    ASSERT_NE(forward.tower(extra), nullptr);
    EXPECT_EQ(forward.tower(extra)->etHad(), 9.0);
    EXPECT_EQ(forward.layer(), 3);
  }

  TEST(VexelTowerMap, LargestGridAndGrowingIndex) {
    // Every id of a 128 x 128 grid on both sides.
    std::vector<l1t::VexelTowerCoord> coords;
    // 2 * 128 * 128 gives 32768 ids. The coordinates are just the bin numbers, as this test looks
    // at ids and energies.
    for (int side : {-1, 1})
      for (unsigned iEta = 0; iEta < 128; ++iEta)
        for (unsigned iPhi = 0; iPhi < 128; ++iPhi)
          coords.emplace_back(l1t::VexelTowerID(side, iEta, iPhi).rawId(), float(iEta), float(iPhi));
    l1t::VexelTowerMap full(coords, 2);
    ASSERT_EQ(full.size(), coords.size());
    for (const auto& c : coords) {
      ASSERT_TRUE(full.addEt(static_cast<std::uint16_t>(c.rawId), 1.f, 0.f));
    }
    // An empty map takes over every tower of the other, its index growing as it goes.
    l1t::VexelTowerMap sum;
    sum += full;
    ASSERT_EQ(sum.size(), coords.size());
    for (const auto& c : coords) {
      const l1t::VexelTower* t = sum.tower(static_cast<std::uint16_t>(c.rawId));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->id(), c.rawId);
      EXPECT_EQ(t->etEm(), 1.0);
    }
    // Bit 14 is never set in a tower id, so such an id is absent.
    EXPECT_EQ(sum.tower(0x4000), nullptr);
  }

  TEST(VexelTowerMap, RepeatedCoordinateIdKeepsFirst) {
    std::vector<l1t::VexelTowerCoord> coords{{5, 1.f, 0.f}, {5, 2.f, 0.f}, {6, 1.f, 1.f}};
    const l1t::VexelTowerMap map(coords, 1);
    // Ids 5, 5 and 6 leave two towers, and the eta of 1 rather than 2 shows which of the repeated
    // pair was kept.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_FLOAT_EQ(map.tower(5)->eta(), 1.f);
  }

  TEST(VexelTowerMap, CopiedIntoCollection) {
    BXVector<l1t::VexelTowerMap> maps;
    // Bunch crossing 0 gets two default-built maps. The call to set replaces the second, so the
    // first still reports layer 0.
    maps.resize(0, 2);
    l1t::VexelTowerMap m(grid(), 9);
    m.addEt(l1t::VexelTowerID(1, 0, 0).rawId(), 1.f, 0.f);
    maps.set(0, 1, m);
    EXPECT_EQ(maps.at(0, 0).layer(), 0);
    EXPECT_EQ(maps.at(0, 1).layer(), 9);
    EXPECT_EQ(maps.at(0, 1).tower(l1t::VexelTowerID(1, 0, 0).rawId())->etEm(), 1.0);
    // The copy's index refers to its own towers.
    m.addEt(l1t::VexelTowerID(1, 0, 0).rawId(), 1.f, 0.f);
    EXPECT_EQ(maps.at(0, 1).tower(l1t::VexelTowerID(1, 0, 0).rawId())->etEm(), 1.0);
  }

}  // namespace
