// Readout-chip and Prow module mappings.

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/geometry/ProwDetIdToModule.h"
#include "platform/geometry/VexSiliconDetIdToROC.h"

// The parameter is the wafer type, handed unchanged to the mapping calls, so the same round trip
// is checked for each type instantiated below.
class RocMapping : public ::testing::TestWithParam<int> {};

TEST_P(RocMapping, GetTriggerIdInvertsGetROCNumber) {
  const int type = GetParam();
  VexSiliconDetIdToROC roc;
  const int chips = VexSiliconDetIdToROC::maxROC(type);
  std::set<std::pair<int, int>> all;
  for (int chip = 1; chip <= chips; ++chip) {
    const auto& cells = roc.getTriggerId(chip, type);
    // The chips must share the 48 trigger cells evenly: three chips give 16 each, six give 8.
    EXPECT_EQ(cells.size(), size_t(48 / chips)) << "chip " << chip;
    for (auto [u, v] : cells) {
      EXPECT_EQ(roc.getROCNumber(u, v, type), chip);
      EXPECT_TRUE(all.insert({u, v}).second) << "trigger cell on two chips";
    }
  }
  // With no insertion refused above, 48 entries mean that the chips split the trigger cells
  // without overlap.
  EXPECT_EQ(all.size(), 48u);
  // Every trigger cell of the domain is on a chip, and its chip lists it.
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const int chip = roc.getROCNumber(u, v, type);
      // The domain comes from the trigger cell's own list of cells, independently of the chip map,
      // so a mistake in one does not hide in the other.
      const bool inDomain = !VexelTriggerDetId::cellsOfTriggerCell(u, v, type).empty();
      EXPECT_EQ(chip != 0, inDomain) << u << "," << v;
      if (chip) {
        const auto& cells = roc.getTriggerId(chip, type);
        EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(u, v)), cells.end());
      }
    }
  // Chip numbers start at 1, so these two lie just outside the range and must give an empty list.
  EXPECT_TRUE(roc.getTriggerId(0, type).empty());
  EXPECT_TRUE(roc.getTriggerId(chips + 1, type).empty());
  // Coordinates off the grid give 0, the same answer as a pair inside it that has no chip.
  EXPECT_EQ(roc.getROCNumber(8, 0, type), 0);
  EXPECT_EQ(roc.getROCNumber(-1, 0, type), 0);
}

INSTANTIATE_TEST_SUITE_P(WaferTypes, RocMapping, ::testing::Values(0, 1, 2));

TEST(RocMapping, CoarseChipsAreThreeRhombiTurnedAgainstEachOther) {
  VexSiliconDetIdToROC roc;
  EXPECT_EQ(roc.getROCNumber(0, 0, 1), 1);
  EXPECT_EQ(roc.getROCNumber(3, 3, 1), 1);
  EXPECT_EQ(roc.getROCNumber(4, 0, 1), 2);
  EXPECT_EQ(roc.getROCNumber(7, 6, 1), 2);
  EXPECT_EQ(roc.getROCNumber(4, 4, 1), 3);
  EXPECT_EQ(roc.getROCNumber(1, 4, 1), 3);
  // A fine wafer splits each rhombus in two.
  EXPECT_EQ(roc.getROCNumber(0, 0, 0), 1);
  EXPECT_EQ(roc.getROCNumber(3, 0, 0), 2);
  // A cell reaches its chip through its trigger cell.
  VexSiliconDetId cell(DetId::VexelEE, 1, 0, 1, 0, 0, 2, 7);  // trigger cell (0, 1)
  EXPECT_EQ(roc.getROCNumber(cell), roc.getROCNumber(0, 1, 0));
}

TEST(ProwModules, TriggerCellsAndCellsOfAModule) {
  ProwDetIdToModule map;
  for (int type : {0, 1}) {
    ProwDetId module(-1, type, 7, -2, 3, 0, 0);
    auto tcs = map.getTriggerDetIds(module);
    EXPECT_EQ(tcs.size(), 48u);
    std::set<std::pair<int, int>> cellsFromTcs;
    for (const auto& tc : tcs) {
      EXPECT_EQ(tc.subdet(), int(ProwTrigger));
      EXPECT_EQ(tc.zside(), -1);
      EXPECT_EQ(tc.layer(), 7);
      EXPECT_EQ(tc.type(), type);
      EXPECT_EQ(tc.waferUV(), std::make_pair(-2, 3));
      for (auto uv : tc.cellUV())
        EXPECT_TRUE(cellsFromTcs.insert(uv).second);
    }
    auto cells = map.getDetIds(module);
    // Type 0 has 3 * 12 * 12 = 432 cells, or 9 per trigger cell; type 1 has 3 * 8 * 8 = 192, or 4
    // per trigger cell.
    const size_t n = type == 0 ? 12 : 8;
    EXPECT_EQ(cells.size(), 3 * n * n);
    // Equal counts and the membership test below make both routes cover the same cells, provided
    // getDetIds repeats none.
    EXPECT_EQ(cellsFromTcs.size(), cells.size());
    for (const auto& c : cells) {
      EXPECT_EQ(map.getModule(c), module);
      EXPECT_TRUE(cellsFromTcs.count(c.cellUV()));
    }
  }
}
