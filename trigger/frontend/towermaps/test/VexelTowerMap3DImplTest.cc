/*
 * Checks the summing of tower maps over layers into single towers. Each test builds small maps on
 * a shared four-tower grid, adds energy to chosen towers, passes pointers to the summer and
 * inspects the towers it writes at crossing 0. The tests hold it to three rules: towers without
 * energy are not written, new towers are appended to the output, and neither the input maps nor a
 * previous call influence the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/frontend/towermaps/VexelTowerMap3DImpl.h"

namespace {

  // Four towers: (-, 0, 0), (-, 0, 1), (+, 0, 0), (+, 0, 1).
  std::vector<l1t::VexelTowerCoord> coordinates() {
    std::vector<l1t::VexelTowerCoord> c;
    // The eta and phi values only need to be recognisable: eta is -2 or 2 by side, and phi is -1
    // or 1 by index, so a tower that took another's position would show.
    for (int side : {-1, 1})
      for (unsigned phi : {0u, 1u})
        c.emplace_back(l1t::VexelTowerID(side, 0, phi).rawId(), side * 2.f, phi ? 1.f : -1.f);
    return c;
  }
  // The two towers differ in both side and phi index, so mixing up either part of the id would
  // make a lookup fail.
  const std::uint16_t kA = l1t::VexelTowerID(-1, 0, 1).rawId();
  const std::uint16_t kB = l1t::VexelTowerID(1, 0, 0).rawId();

  // The pointers refer to the caller's vector and copy nothing, so that vector has to stay alive
  // and unchanged in size while they are used.
  std::vector<edm::Ptr<l1t::VexelTowerMap>> refs(const std::vector<l1t::VexelTowerMap>& maps) {
    std::vector<edm::Ptr<l1t::VexelTowerMap>> r;
    for (std::size_t i = 0; i < maps.size(); ++i)
      r.emplace_back(&maps, i);
    return r;
  }

  // Searches crossing 0 only and returns null when the id is absent. The result points into the
  // given collection.
  const l1t::VexelTower* find(const BXVector<l1t::VexelTower>& towers, std::uint16_t id) {
    for (auto it = towers.begin(0); it != towers.end(0); ++it)
      if (it->id() == id)
        return &*it;
    return nullptr;
  }

  TEST(TowerMap3D, OneMapWithTwoTowers) {
    std::vector<l1t::VexelTowerMap> maps{l1t::VexelTowerMap(coordinates(), 1)};
    maps[0].addEt(kA, 1.f, 0.f);
    maps[0].addEt(kB, 0.f, 2.f);
    BXVector<l1t::VexelTower> out(0, 0, 0);
    VexelTowerMap3DImpl().buildTowerMap3D(refs(maps), out);
    // Two of the four grid towers have energy, and only those two come out.
    ASSERT_EQ(out.size(0), 2u);
    EXPECT_FLOAT_EQ(find(out, kA)->etEm(), 1.f);
    EXPECT_FLOAT_EQ(find(out, kB)->etHad(), 2.f);
    EXPECT_FLOAT_EQ(find(out, kB)->pt(), 2.f);
    EXPECT_FLOAT_EQ(find(out, kB)->eta(), 2.f);
  }

  TEST(TowerMap3D, LayersAddUpInOneTower) {
    std::vector<l1t::VexelTowerMap> maps{l1t::VexelTowerMap(coordinates(), 1), l1t::VexelTowerMap(coordinates(), 30),
                                         l1t::VexelTowerMap(coordinates(), 31)};
    maps[0].addEt(kB, 1.5f, 0.f);
    maps[1].addEt(kB, 0.f, 2.5f);
    maps[2].addEt(kB, 0.f, 0.5f);
    BXVector<l1t::VexelTower> out(0, 0, 0);
    VexelTowerMap3DImpl().buildTowerMap3D(refs(maps), out);
    // Three maps with energy in the same tower give one tower, not three: 1.5 electromagnetic, 2.5
    // + 0.5 = 3.0 hadronic, and 4.5 together.
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_FLOAT_EQ(out.at(0, 0).etEm(), 1.5f);
    EXPECT_FLOAT_EQ(out.at(0, 0).etHad(), 3.f);
    EXPECT_FLOAT_EQ(out.at(0, 0).pt(), 4.5f);
    // The input maps are untouched.
    EXPECT_FLOAT_EQ(maps[0].tower(kB)->etHad(), 0.f);
  }

  TEST(TowerMap3D, NoEnergyNoTowersAndAnEmptyListLeavesTheOutput) {
    std::vector<l1t::VexelTowerMap> maps{l1t::VexelTowerMap(coordinates(), 1), l1t::VexelTowerMap(coordinates(), 3)};
    BXVector<l1t::VexelTower> out(0, 0, 0);
    VexelTowerMap3DImpl summer;
    summer.buildTowerMap3D(refs(maps), out);
    EXPECT_EQ(out.size(), 0u);
    // A tower placed beforehand shows that an empty list returns without clearing the output.
    out.push_back(0, l1t::VexelTower(1., 0., 2., 1., kA));
    summer.buildTowerMap3D({}, out);
    EXPECT_EQ(out.size(0), 1u);
  }

  TEST(TowerMap3D, TowersAreAppendedAfterThoseAlreadyThere) {
    std::vector<l1t::VexelTowerMap> maps{l1t::VexelTowerMap(coordinates(), 1)};
    maps[0].addEt(kA, 1.f, 1.f);
    BXVector<l1t::VexelTower> out(0, -1, 1);
    out.push_back(0, l1t::VexelTower(5., 0., -2., -1., l1t::VexelTowerID(-1, 0, 0).rawId()));
    // This tower sits at crossing 1 and must survive, since the summer writes at crossing 0 only.
    out.push_back(1, l1t::VexelTower(7., 0., -2., -1., kB));
    VexelTowerMap3DImpl summer;
    summer.buildTowerMap3D(refs(maps), out);
    summer.buildTowerMap3D(refs(maps), out);  // nothing is kept from one call to the next
    // One tower was there and each call adds one. Had the first sum been kept, the last tower
    // would have pt 4, not 2.
    ASSERT_EQ(out.size(0), 3u);
    EXPECT_FLOAT_EQ(out.at(0, 0).etEm(), 5.f);
    EXPECT_EQ(out.at(0, 1).id(), kA);
    EXPECT_FLOAT_EQ(out.at(0, 1).pt(), 2.f);
    EXPECT_FLOAT_EQ(out.at(0, 2).pt(), 2.f);
    EXPECT_EQ(out.size(1), 1u);
  }

  // Layer 0 is an ordinary value here, not a sign that summing has yet to begin. If it were taken
  // as one, the second map would replace the first and the tower would hold 2, not 1 + 2 = 3.
  TEST(TowerMap3D, AFirstMapOfLayerZeroDoesNotRestartTheSum) {
    std::vector<l1t::VexelTowerMap> maps{l1t::VexelTowerMap(coordinates(), 0), l1t::VexelTowerMap(coordinates(), 0)};
    maps[0].addEt(kA, 1.f, 0.f);
    maps[1].addEt(kA, 2.f, 0.f);
    BXVector<l1t::VexelTower> out(0, 0, 0);
    VexelTowerMap3DImpl().buildTowerMap3D(refs(maps), out);
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_FLOAT_EQ(out.at(0, 0).etEm(), 3.f);
  }

}  // namespace
