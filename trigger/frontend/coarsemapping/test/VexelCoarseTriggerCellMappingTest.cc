#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "trigger/frontend/coarsemapping/VexelCoarseTriggerCellMapping.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using conctest::eeTC;
  using conctest::hsiTC;
  using conctest::scTC;

  std::vector<unsigned> sizes(unsigned all, const std::map<unsigned, unsigned>& slots = {}) {
    std::vector<unsigned> s(VexelCoarseTriggerCellMapping::kNSlots, all);
    for (auto [slot, size] : slots)
      s[slot] = size;
    return s;
  }

  std::string messageOf(const std::vector<unsigned>& s) {
    try {
      VexelCoarseTriggerCellMapping m(s);
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "VexTriggerParameterError");
      return e.message();
    }
    return "no exception";
  }

  class CoarseMapping : public ::testing::Test {
  protected:
    VexelCoarseTriggerCellMapping make(const std::vector<unsigned>& s) {
      VexelCoarseTriggerCellMapping m(s);
      m.eventSetup(setup_.eventSetup());
      return m;
    }
    conctest::GeometrySetup setup_;
  };

  TEST(CoarseMappingConfiguration, SizeListErrors) {
    EXPECT_EQ(messageOf(std::vector<unsigned>(211, 1)), "Inconsistent size of coarse trigger cell size vector 211");
    // An empty list is reported as what it is, not replaced by a list of another length.
    EXPECT_EQ(messageOf({}), "Inconsistent size of coarse trigger cell size vector 0");
    for (unsigned bad : {0u, 3u, 32u, 0xFFFFFFFFu})
      EXPECT_EQ(messageOf(sizes(2, {{100, bad}})), "Coarse Trigger Cell should be of size 1 or 2 or 4 or 8 or 16")
          << bad;
    EXPECT_EQ(messageOf(sizes(16)), "no exception");
  }

  // Silicon coarse ids: chip in bits 4-7, masked local code in bits 0-3, bits 8-31 of the cell.
  struct SiliconCase {
    int u, v;
    unsigned size;
    unsigned chip, code;
    std::vector<std::pair<int, int>> constituents;
  };

  class SiliconCodes : public CoarseMapping, public ::testing::WithParamInterface<SiliconCase> {};

  TEST_P(SiliconCodes, CodeAndConstituents) {
    const auto& c = GetParam();
    const auto mapping = make(sizes(c.size));
    const uint32_t tc = hsiTC(c.u, c.v);
    const uint32_t coarse = mapping.getCoarseTriggerCellId(tc);
    EXPECT_EQ(coarse & 0xFFFFFF00u, tc & 0xFFFFFF00u);
    EXPECT_EQ((coarse >> 4) & 0xF, c.chip);
    EXPECT_EQ(coarse & 0xF, c.code);
    std::vector<uint32_t> expected;
    for (auto [u, v] : c.constituents)
      expected.push_back(hsiTC(u, v));
    EXPECT_EQ(mapping.getConstituentTriggerCells(coarse), expected);
    EXPECT_EQ(mapping.numberOfConstituents(coarse), expected.size());
    EXPECT_EQ(mapping.getRepresentativeDetId(tc), expected.front());
  }

  INSTANTIATE_TEST_SUITE_P(
      Table, SiliconCodes,
      ::testing::Values(
          // (1, 3) on chip 1: local code (3 - 1) | 4 = 6; size 2 keeps bits 0xb: code 2, cells codes 2 and 6.
          SiliconCase{1, 3, 1, 1, 6, {{1, 3}}}, SiliconCase{1, 3, 2, 1, 2, {{0, 2}, {1, 3}}},
          // size 4 (mask 0xa) merges bits 0 and 2: codes 2, 3, 6, 7.
          SiliconCase{1, 3, 4, 1, 2, {{0, 2}, {0, 3}, {1, 3}, {1, 4}}},
          // size 8 (mask 0x2) keeps bit 1 only.
          SiliconCase{1, 3, 8, 1, 2, {{0, 2}, {0, 3}, {1, 3}, {1, 4}, {2, 4}, {2, 5}, {3, 5}, {3, 6}}},
          // chip 2: (u, v) = (5, 2) has code 2 | 4 x 2 = 10.
          SiliconCase{5, 2, 1, 2, 10, {{5, 2}}}, SiliconCase{5, 2, 2, 2, 10, {{5, 2}, {6, 2}}},
          // chip 3: (6, 5) has code 1 | 4 = 5; size 2 clears bit 2: code 1, cells codes 1 and 5.
          SiliconCase{6, 5, 1, 3, 5, {{6, 5}}}, SiliconCase{6, 5, 2, 3, 1, {{6, 4}, {6, 5}}},
          // size 16 merges the whole chip: local code 0.
          SiliconCase{6,
                      5,
                      16,
                      3,
                      0,
                      {{7, 4},
                       {6, 4},
                       {5, 4},
                       {4, 4},
                       {7, 5},
                       {6, 5},
                       {5, 5},
                       {4, 5},
                       {7, 6},
                       {6, 6},
                       {5, 6},
                       {4, 6},
                       {7, 7},
                       {6, 7},
                       {5, 7},
                       {4, 7}}}));

  TEST_F(CoarseMapping, EveryWaferCellBelongsToItsOwnCoarseCell) {
    for (unsigned size : {1u, 2u, 4u, 8u, 16u}) {
      const auto mapping = make(sizes(size));
      std::set<uint32_t> covered;
      std::set<uint32_t> coarseIds;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
          if (!conctest::onWafer(u, v))
            continue;
          const uint32_t tc = eeTC(u, v);
          const uint32_t coarse = mapping.getCoarseTriggerCellId(tc);
          coarseIds.insert(coarse);
          const auto cells = mapping.getConstituentTriggerCells(coarse);
          EXPECT_EQ(cells.size(), size) << "size " << size << " (" << u << "," << v << ")";
          EXPECT_NE(std::find(cells.begin(), cells.end(), tc), cells.end())
              << "size " << size << " (" << u << "," << v << ")";
          for (uint32_t c : cells) {
            EXPECT_EQ(mapping.getCoarseTriggerCellId(c), coarse);
            covered.insert(c);
          }
        }
      EXPECT_EQ(covered.size(), 48u) << size;
      EXPECT_EQ(coarseIds.size(), 48u / size) << size;
    }
  }

  TEST_F(CoarseMapping, ScintillatorFields) {
    const auto mapping = make(sizes(4));
    const uint32_t tc = scTC(5, 7);
    const uint32_t coarse = mapping.getCoarseTriggerCellId(tc);
    EXPECT_EQ(coarse & 0xFFFE0000u, tc & 0xFFFE0000u);
    EXPECT_EQ((coarse >> 9) & 0xFF, 4u);  // ring - 1, lowest bit merged
    EXPECT_EQ(coarse & 0x1FF, 6u);        // phi - 1, lowest bit merged
    EXPECT_EQ(mapping.getConstituentTriggerCells(coarse),
              (std::vector<uint32_t>{scTC(5, 7), scTC(5, 8), scTC(6, 7), scTC(6, 8)}));

    // Size 1 keeps the tile; size 16 merges 4 rings and 4 phi bins.
    EXPECT_EQ(make(sizes(1)).getConstituentTriggerCells(make(sizes(1)).getCoarseTriggerCellId(tc)),
              std::vector<uint32_t>{tc});
    const auto big = make(sizes(16));
    EXPECT_EQ(big.getConstituentTriggerCells(big.getCoarseTriggerCellId(tc)).size(), 16u);
    const auto eight = make(sizes(8));
    EXPECT_EQ(eight.getConstituentTriggerCells(eight.getCoarseTriggerCellId(tc)).size(), 8u);
  }

  TEST_F(CoarseMapping, InvalidCellsAreLeftOutAndPositionsAreMeans) {
    const auto mapping = make(sizes(2));
    const uint32_t a = hsiTC(0, 2), b = hsiTC(1, 3);
    const uint32_t coarse = mapping.getCoarseTriggerCellId(b);
    const GlobalPoint pa = setup_.geometry->getTriggerCellPosition(a), pb = setup_.geometry->getTriggerCellPosition(b);
    const GlobalPoint mean = mapping.getCoarseTriggerCellPosition(coarse);
    EXPECT_FLOAT_EQ(mean.x(), (pa.x() + pb.x()) / 2.f);
    EXPECT_FLOAT_EQ(mean.y(), (pa.y() + pb.y()) / 2.f);
    EXPECT_FLOAT_EQ(mean.z(), (pa.z() + pb.z()) / 2.f);

    setup_.geometry->invalid.insert(a);
    EXPECT_EQ(mapping.getConstituentTriggerCells(coarse), std::vector<uint32_t>{b});
    EXPECT_EQ(mapping.getRepresentativeDetId(a), b);
    EXPECT_FLOAT_EQ(mapping.getCoarseTriggerCellPosition(coarse).x(), pb.x());

    setup_.geometry->invalid.insert(b);
    EXPECT_TRUE(mapping.getConstituentTriggerCells(coarse).empty());
    EXPECT_TRUE(std::isnan(mapping.getCoarseTriggerCellPosition(coarse).x()));
    EXPECT_THROW(mapping.getRepresentativeDetId(b), std::out_of_range);
  }

  TEST_F(CoarseMapping, SlotsAndIdsWithoutCoarseCode) {
    // The built-in detector has 26 EE layers: HSi layer 26 is layer 52 with offset, which shares
    // slot 52 with an EE layer 0 of thickness index 1.
    const auto mapping = make(sizes(1, {{52, 16}}));
    EXPECT_EQ(mapping.coarseSize(hsiTC(0, 0, 26, 0)), 16u);
    EXPECT_EQ(mapping.coarseSize(eeTC(0, 0, 0, 1)), 16u);
    EXPECT_EQ(mapping.coarseSize(eeTC(0, 0, 1, 1)), 1u);
    EXPECT_EQ(mapping.getCoarseTriggerCellId(hsiTC(6, 5, 26, 0)) & 0xF, 0u);
    // Layer with offset 56 and thickness index 3 is slot 212: beyond the list.
    EXPECT_THROW(mapping.getCoarseTriggerCellId(hsiTC(0, 0, 30, 3)), std::out_of_range);
    EXPECT_THROW(mapping.getConstituentTriggerCells(hsiTC(0, 0, 30, 3)), std::out_of_range);
    // Ids of other detectors have no coarse cell, once their slot is found in the list ...
    EXPECT_EQ(mapping.getCoarseTriggerCellId(VexSiliconDetId(DetId::VexelHSi, 1, 1, 3, 1, 1, 2, 2).rawId()), 0u);
    // ... and the slot is checked first: a silicon cell of thickness index 3 in HSi layer 30 is
    // slot 212, beyond the list, although the cell has no coarse code.
    const uint32_t farCell = VexSiliconDetId(DetId::VexelHSi, 1, 3, 30, 1, 1, 2, 2).rawId();
    EXPECT_THROW(mapping.getCoarseTriggerCellId(farCell), std::out_of_range);
    EXPECT_THROW(mapping.getConstituentTriggerCells(farCell), std::out_of_range);
    EXPECT_TRUE(mapping.getConstituentTriggerCells(0).empty());
  }

  TEST(CoarseMappingUse, QueriesBeforeEventSetupFailClearly) {
    VexelCoarseTriggerCellMapping mapping(sizes(2));
    EXPECT_THROW(mapping.getConstituentTriggerCells(hsiTC(1, 3)), vyr::Exception);
  }

}  // namespace
