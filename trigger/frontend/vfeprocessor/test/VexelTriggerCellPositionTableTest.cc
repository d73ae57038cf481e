/*
 * Checks the table that turns a trigger cell id into its position, direction and momentum, against
 * a stub geometry that counts the position queries it gets. The first test compares the stored eta
 * and the Cartesian momentum exactly with values worked out the long way. The second shows that a
 * repeated lookup costs no new query and that entry addresses survive growth. The third lets eight
 * threads fill one table, obtained through the geometry itself, and expects them to end up with
 * the same entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "trigger/frontend/vfeprocessor/VexelTriggerCellPositionTable.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace {

  // Trigger cell n sits at a point of a fixed list (n modulo its size); every position query is
  // counted.
  class PointGeometry : public vexel::test::TriggerGeometryStub {
  public:
    PointGeometry() : TriggerGeometryStub("PointGeometry") {}
    std::vector<GlobalPoint> points = {{30.f, 40.f, 320.f},    {-30.f, 40.f, -320.f}, {-80.f, 0.f, 350.f},  // phi = pi
                                       {-80.f, -0.f, 350.f},   {0.f, -65.f, -410.f},  {12.5f, 3.25f, 500.f},
                                       {-100.f, 1e-6f, 330.f}, {1e-3f, 1e-3f, 300.f}};
    // Mutable because the query method is const, atomic because the concurrent test calls it from
    // eight threads.
    mutable std::atomic<int> queries{0};
    GlobalPoint getTriggerCellPosition(unsigned tc) const override {
      ++queries;
      return points[tc % points.size()];
    }
  };

  TEST(TriggerCellPositionTable, FourMomentumEqualsThePolarConversion) {
    PointGeometry geometry;
    VexelTriggerCellPositionTable table(geometry);
    for (unsigned tc = 0; tc < geometry.points.size(); ++tc) {
      const auto& e = table.entry(tc);
      const GlobalPoint& p = geometry.points[tc];
      EXPECT_EQ(e.id, tc);
      EXPECT_EQ(e.position, p);
      // Rounded to float and only then widened, since the comparison is exact: point 0 has radius
      // 50, so eta is asinh(320 / 50), about 2.56.
      const float eta = std::asinh(p.z() / std::sqrt(p.x() * p.x() + p.y() * p.y()));
      EXPECT_EQ(e.direction.eta, double(eta));
      for (double pt : {0., 1e-3, 0.75, 3.5, 120.}) {
        const auto polar = e.direction.polar(pt);
        const reco::Candidate::LorentzVector converted(polar);
        const auto cartesian = e.direction.cartesian(pt);
        EXPECT_EQ(cartesian.Px(), converted.Px()) << tc << " " << pt;
        EXPECT_EQ(cartesian.Py(), converted.Py()) << tc << " " << pt;
        EXPECT_EQ(cartesian.Pz(), converted.Pz()) << tc << " " << pt;
        EXPECT_EQ(cartesian.E(), converted.E()) << tc << " " << pt;
        EXPECT_EQ(polar.Phi(), e.direction.phi);
        // The range is half open. The points with negative x and y = 0 or -0 lie at pi and -pi,
        // and pi rounded to float is larger than the double pi, so neither -pi nor a float pi
        // passes both checks.
        EXPECT_GT(e.direction.phi, -std::numbers::pi);
        EXPECT_LE(e.direction.phi, std::numbers::pi);
      }
    }
  }

  TEST(TriggerCellPositionTable, EachPositionIsComputedOnceAndEntriesStay) {
    PointGeometry geometry;
    VexelTriggerCellPositionTable table(geometry);
    const auto* first = &table.entry(7);
    // Enough trigger cells to make the index grow several times.
    for (unsigned tc = 0; tc < 100000; ++tc)
      table.entry(tc * 977u);
    EXPECT_EQ(&table.entry(7), first);
    // 977 x 99999 still fits in 32 bits, so the loop meets 100000 distinct ids, and 7 is no
    // multiple of 977: 100001 entries.
    EXPECT_EQ(table.size(), 100001u);
    EXPECT_EQ(geometry.queries.load(), 100001);
    for (unsigned tc = 0; tc < 100000; ++tc)
      ASSERT_EQ(table.entry(tc * 977u).id, tc * 977u);
    EXPECT_EQ(geometry.queries.load(), 100001);
  }

  TEST(TriggerCellPositionTable, ConcurrentLookupsAgree) {
    PointGeometry geometry;
    const auto& table = geometry.derivedTable<VexelTriggerCellPositionTable>();
    EXPECT_EQ(&geometry.derivedTable<VexelTriggerCellPositionTable>(), &table);
    constexpr unsigned kCells = 1u << 15;  // odd multipliers walk all of them
    std::vector<std::vector<const VexelTriggerCellPositionTable::Entry*>> seen(8);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] {
        seen[t].resize(kCells);
        // Each thread walks the ids in its own order.
        for (unsigned i = 0; i < kCells; ++i) {
          // An odd multiplier modulo a power of two visits each id once: i = 1 gives 7919 in
          // thread 0 and 23757 in thread 1.
          const unsigned tc = (i * (2 * t + 1) * 7919u) % kCells;
          seen[t][tc] = &table.entry(tc);
        }
      });
    for (auto& th : threads)
      th.join();
    // Threads meeting a new trigger cell together may both compute it; one entry is kept.
    EXPECT_EQ(table.size(), kCells);
    EXPECT_GE(geometry.queries.load(), int(kCells));
    for (unsigned t = 1; t < seen.size(); ++t)
      EXPECT_EQ(seen[t], seen[0]);
    for (unsigned tc = 0; tc < kCells; ++tc)
      ASSERT_EQ(seen[0][tc]->id, tc);
  }

}  // namespace
