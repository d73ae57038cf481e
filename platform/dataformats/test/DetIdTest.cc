// Every field of every id class round-trips through its constructor and getters, and sits in the
// bits the shared layout gives it.

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataformats/HcalDetId.h"
#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  // Reads a field straight from the raw word, independently of the getters, so a constructor and
  // getter that share the same wrong offset still fail.
  uint32_t bits(uint32_t raw, int offset, uint32_t mask) { return (raw >> offset) & mask; }
}  // namespace

// Field values for one silicon id; the detector is part of the case because the same layout serves
// more than one detector.
struct SiliconCase {
  DetId::Detector det;
  int zp, type, layer, waferU, waferV, cellU, cellV;
};

class SiliconIdRoundTrip : public ::testing::TestWithParam<SiliconCase> {};

// Checks the getters first, then the raw bits, then the ids derived from this one.
TEST_P(SiliconIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  VexSiliconDetId id(c.det, c.zp, c.type, c.layer, c.waferU, c.waferV, c.cellU, c.cellV);
  EXPECT_EQ(id.det(), c.det);
  EXPECT_EQ(id.zside(), c.zp);
  EXPECT_EQ(id.type(), c.type);
  EXPECT_EQ(id.layer(), c.layer);
  EXPECT_EQ(id.waferU(), c.waferU);
  EXPECT_EQ(id.waferV(), c.waferV);
  EXPECT_EQ(id.cellU(), c.cellU);
  EXPECT_EQ(id.cellV(), c.cellV);
  const uint32_t raw = id.rawId();
  EXPECT_EQ(bits(raw, 28, 0xF), uint32_t(c.det));
  EXPECT_EQ(bits(raw, 0, 0x1F), uint32_t(c.cellU));
  EXPECT_EQ(bits(raw, 5, 0x1F), uint32_t(c.cellV));
  // Wafer coordinates are sign and magnitude, not two's complement: -3 must store 3 with bit 14
  // set, whereas masking -3 directly would store 13.
  EXPECT_EQ(bits(raw, 10, 0xF), uint32_t(std::abs(c.waferU)));
  EXPECT_EQ(bits(raw, 14, 1), c.waferU < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 15, 0xF), uint32_t(std::abs(c.waferV)));
  EXPECT_EQ(bits(raw, 19, 1), c.waferV < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 20, 0x1F), uint32_t(c.layer));
  // The side bit is set for the negative side here; VexelDetId uses the opposite sense.
  EXPECT_EQ(bits(raw, 25, 1), c.zp < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 26, 3), uint32_t(c.type));
  // Re-reading the raw value gives the same fields.
  VexSiliconDetId again(raw);
  EXPECT_EQ(again.waferUV(), id.waferUV());
  EXPECT_EQ(again.cellUV(), id.cellUV());
  // waferId() must drop the cell but keep the wafer, so that cells of one wafer can share a key.
  EXPECT_EQ(id.waferId().cellU(), 0);
  EXPECT_EQ(id.waferId().waferUV(), id.waferUV());
}

// The last two rows fill fields to their limits (layer 31, wafer magnitude 15, cell 31), where an
// overlap with a neighbouring field would show.
INSTANTIATE_TEST_SUITE_P(Table, SiliconIdRoundTrip,
                         ::testing::Values(SiliconCase{DetId::VexelEE, 1, 0, 1, 0, 0, 0, 0},
                                           SiliconCase{DetId::VexelEE, -1, 2, 28, -3, 5, 23, 17},
                                           SiliconCase{DetId::VexelHSi, 1, 1, 21, 7, -9, 15, 8},
                                           SiliconCase{DetId::VexelHSi, -1, 3, 31, -15, -15, 31, 31},
                                           SiliconCase{DetId::VexelEE, 1, 0, 31, 15, 15, 0, 31}));

struct ProwCase {
  int zp, type, layer, waferU, waferV, cellU, cellV;
};
class ProwIdRoundTrip : public ::testing::TestWithParam<ProwCase> {};

// Same pattern as the silicon test, but detector and sub-detector are fixed by the class and so
// are not part of the case.
TEST_P(ProwIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  ProwDetId id(c.zp, c.type, c.layer, c.waferU, c.waferV, c.cellU, c.cellV);
  EXPECT_EQ(id.det(), DetId::Forward);
  EXPECT_EQ(id.subdetId(), int(ForwardSubdetector::Prow));
  EXPECT_EQ(id.zside(), c.zp);
  EXPECT_EQ(id.type(), c.type);
  EXPECT_EQ(id.layer(), c.layer);
  EXPECT_EQ(id.waferU(), c.waferU);
  EXPECT_EQ(id.waferV(), c.waferV);
  EXPECT_EQ(id.cellU(), c.cellU);
  EXPECT_EQ(id.cellV(), c.cellV);
  // Layers 1 to 6 count as EE; the rows with layers 6 and 7 test both sides of that boundary.
  EXPECT_EQ(id.isEE(), c.layer <= 6);
  const uint32_t raw = id.rawId();
  // The layer is stored minus one so that 1 to 8 fit in three bits: layer 8 is stored as 7. A
  // layer of 0 has no representation.
  EXPECT_EQ(bits(raw, 20, 7), uint32_t(c.layer - 1));
  EXPECT_EQ(bits(raw, 23, 1), c.zp < 0 ? 1u : 0u);
  // The type has a single bit in this layout, against two in the silicon one, so only 0 and 1 can
  // round-trip.
  EXPECT_EQ(bits(raw, 24, 1), uint32_t(c.type));
  EXPECT_EQ(bits(raw, 10, 0xF), uint32_t(std::abs(c.waferU)));
  EXPECT_EQ(bits(raw, 14, 1), c.waferU < 0 ? 1u : 0u);
  // The module id is the same id with both cell coordinates cleared.
  EXPECT_EQ(id.moduleId().cellUV(), std::make_pair(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, ProwIdRoundTrip,
                         ::testing::Values(ProwCase{1, 0, 1, 0, 0, 0, 0}, ProwCase{-1, 1, 6, -2, 3, 15, 7},
                                           ProwCase{1, 1, 7, 4, -4, 3, 9}, ProwCase{-1, 0, 8, -15, -15, 31, 31}));

// The ring carries the side in its sign, so there is no separate zp value.
struct ScintCase {
  int type, layer, ring, iphi;
  bool trigger;
  int sipm;
};
class ScintillatorIdRoundTrip : public ::testing::TestWithParam<ScintCase> {};

TEST_P(ScintillatorIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  VexScintillatorDetId id(c.type, c.layer, c.ring, c.iphi, c.trigger, c.sipm);
  EXPECT_EQ(id.det(), DetId::VexelHSc);
  EXPECT_EQ(id.type(), c.type);
  EXPECT_EQ(id.layer(), c.layer);
  // One signed input feeds three getters: ring -42 must give ring() 42, ieta() -42 and zside() -1.
  EXPECT_EQ(id.ring(), std::abs(c.ring));
  EXPECT_EQ(id.ieta(), c.ring);
  EXPECT_EQ(id.zside(), c.ring < 0 ? -1 : 1);
  EXPECT_EQ(id.iphi(), c.iphi);
  EXPECT_EQ(id.trigger(), c.trigger);
  EXPECT_EQ(id.sipm(), c.sipm);
  const uint32_t raw = id.rawId();
  EXPECT_EQ(bits(raw, 0, 0x1FF), uint32_t(c.iphi));
  EXPECT_EQ(bits(raw, 9, 0xFF), uint32_t(std::abs(c.ring)));
  EXPECT_EQ(bits(raw, 17, 0x1F), uint32_t(c.layer));
  EXPECT_EQ(bits(raw, 23, 1), uint32_t(c.sipm));
  EXPECT_EQ(bits(raw, 25, 1), c.ring < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 26, 3), uint32_t(c.type));
  // geometryId() must clear the trigger flag and the sipm value while keeping ring and phi. The
  // second row, with both set, is the one that tests both being cleared.
  EXPECT_FALSE(id.geometryId().trigger());
  EXPECT_EQ(id.geometryId().sipm(), 0);
  EXPECT_EQ(id.geometryId().ringphi(), id.ringphi());
}

// Covers the largest ring (255) with each sign, and the largest iphi (511) and layer (31), so that
// a carry into the next field would be caught.
INSTANTIATE_TEST_SUITE_P(Table, ScintillatorIdRoundTrip,
                         ::testing::Values(ScintCase{0, 9, 1, 1, false, 0}, ScintCase{1, 22, -42, 288, true, 1},
                                           ScintCase{3, 31, 255, 511, false, 1}, ScintCase{2, 31, -255, 511, true, 0}));

struct TriggerCase {
  int subdet, zp, type, layer, waferU, waferV, tcU, tcV;
};
class TriggerIdRoundTrip : public ::testing::TestWithParam<TriggerCase> {};

// Beyond the round trip, this ties the Vexel trigger id to the Prow trigger id, which must stay
// bit-compatible with it.
TEST_P(TriggerIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  VexelTriggerDetId id(c.subdet, c.zp, c.type, c.layer, c.waferU, c.waferV, c.tcU, c.tcV);
  EXPECT_EQ(id.det(), DetId::VexelTrigger);
  EXPECT_EQ(id.subdet(), c.subdet);
  EXPECT_EQ(id.zside(), c.zp);
  EXPECT_EQ(id.type(), c.type);
  EXPECT_EQ(id.layer(), c.layer);
  EXPECT_EQ(id.waferU(), c.waferU);
  EXPECT_EQ(id.waferV(), c.waferV);
  EXPECT_EQ(id.triggerCellU(), c.tcU);
  EXPECT_EQ(id.triggerCellV(), c.tcV);
  const uint32_t raw = id.rawId();
  EXPECT_EQ(bits(raw, 0, 0xF), uint32_t(c.tcU));
  EXPECT_EQ(bits(raw, 4, 0xF), uint32_t(c.tcV));
  EXPECT_EQ(bits(raw, 8, 0xF), uint32_t(std::abs(c.waferU)));
  EXPECT_EQ(bits(raw, 12, 1), c.waferU < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 13, 0xF), uint32_t(std::abs(c.waferV)));
  EXPECT_EQ(bits(raw, 17, 1), c.waferV < 0 ? 1u : 0u);
  EXPECT_EQ(bits(raw, 18, 0x1F), uint32_t(c.layer));
  EXPECT_EQ(bits(raw, 23, 3), uint32_t(c.type));
  EXPECT_EQ(bits(raw, 25, 3), uint32_t(c.subdet));
  EXPECT_EQ(bits(raw, 27, 1), c.zp < 0 ? 1u : 0u);
  // The Prow form is the same layout with trigger sub-detector 0.
  ProwTriggerDetId prow(c.zp, c.type, c.layer, c.waferU, c.waferV, c.tcU, c.tcV);
  // Clearing bits 25-26 removes only the trigger sub-detector; the side in bit 27 and all lower
  // fields must match exactly.
  EXPECT_EQ(prow.rawId(), (raw & ~(3u << 25)));
  EXPECT_EQ(prow.subdet(), int(ProwTrigger));
}

// The row with trigger cell (15, 15) tests field width only: it lies outside the 0 to 7 domain of
// real trigger cells, which the constructor does not enforce.
INSTANTIATE_TEST_SUITE_P(Table, TriggerIdRoundTrip,
                         ::testing::Values(TriggerCase{1, 1, 0, 1, 0, 0, 0, 0}, TriggerCase{2, -1, 2, 21, -3, 2, 7, 7},
                                           TriggerCase{1, -1, 1, 28, 5, -6, 4, 1},
                                           TriggerCase{3, 1, 3, 31, 15, -15, 15, 15},
                                           TriggerCase{0, -1, 1, 8, -15, 15, 3, 6}));

struct ModuleCase {
  int subdetType, zp, type, layer, sector, moduleU, moduleV;
};
class TriggerModuleIdRoundTrip : public ::testing::TestWithParam<ModuleCase> {};

// Two sub-detector values are involved: subdetId() is fixed to VexTrigger, while triggerSubdetId()
// returns the one given by the case.
TEST_P(TriggerModuleIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  VexelTriggerModuleDetId id(c.subdetType, c.zp, c.type, c.layer, c.sector, c.moduleU, c.moduleV);
  EXPECT_EQ(id.det(), DetId::Forward);
  EXPECT_EQ(id.subdetId(), int(ForwardSubdetector::VexTrigger));
  EXPECT_EQ(id.triggerSubdetId(), c.subdetType);
  EXPECT_EQ(id.zside(), c.zp);
  EXPECT_EQ(id.type(), c.type);
  EXPECT_EQ(id.layer(), c.layer);
  EXPECT_EQ(id.sector(), c.sector);
  EXPECT_EQ(id.moduleU(), c.moduleU);
  EXPECT_EQ(id.moduleV(), c.moduleV);
  const uint32_t raw = id.rawId();
  // Sector and module coordinates are checked through their getters only; the raw checks cover
  // layer, type, sub-detector type and side.
  EXPECT_EQ(bits(raw, 14, 0x1F), uint32_t(c.layer));
  EXPECT_EQ(bits(raw, 19, 3), uint32_t(c.type));
  EXPECT_EQ(bits(raw, 22, 3), uint32_t(c.subdetType));
  EXPECT_EQ(bits(raw, 24, 1), c.zp < 0 ? 1u : 0u);
}

// The rows use each trigger sub-detector code from 0 to 3 once, and the second fills every field
// to its maximum.
INSTANTIATE_TEST_SUITE_P(Table, TriggerModuleIdRoundTrip,
                         ::testing::Values(ModuleCase{1, 1, 0, 1, 0, 0, 0}, ModuleCase{3, -1, 3, 31, 3, 15, 15},
                                           ModuleCase{2, -1, 2, 14, 1, 9, 4}, ModuleCase{0, 1, 1, 8, 2, 7, 3}));

struct OlderCase {
  int subdet, zp, layer, waferType, wafer, cell;
};
class VexelDetIdRoundTrip : public ::testing::TestWithParam<OlderCase> {};

TEST_P(VexelDetIdRoundTrip, FieldsAndBits) {
  const auto& c = GetParam();
  VexelDetId id(c.subdet, c.zp, c.layer, c.waferType, c.wafer, c.cell);
  EXPECT_EQ(id.det(), DetId::Forward);
  EXPECT_EQ(id.subdetId(), c.subdet);
  EXPECT_EQ(id.zside(), c.zp);
  EXPECT_EQ(id.layer(), c.layer);
  EXPECT_EQ(id.wafer(), c.wafer);
  EXPECT_EQ(id.cell(), c.cell);
  // The wafer type keeps only its sign: the rows with 0 and -1 must both read back as -1.
  EXPECT_EQ(id.waferTypeL(), c.waferType > 0 ? 1 : -1);
  const uint32_t raw = id.rawId();
  EXPECT_EQ(bits(raw, 0, 0xFF), uint32_t(c.cell));
  EXPECT_EQ(bits(raw, 8, 0x3FF), uint32_t(c.wafer));
  EXPECT_EQ(bits(raw, 19, 0x1F), uint32_t(c.layer));
  // In this layout a set bit means the positive side.
  EXPECT_EQ(bits(raw, 24, 1), c.zp > 0 ? 1u : 0u);
}

// Cell 255 beside wafer 0, and wafer 1023 beside cell 0, show that neither field spills into the
// other.
INSTANTIATE_TEST_SUITE_P(Table, VexelDetIdRoundTrip,
                         ::testing::Values(OlderCase{3, 1, 1, 1, 0, 255}, OlderCase{4, -1, 21, 0, 1023, 0},
                                           OlderCase{5, 1, 31, 1, 512, 128}, OlderCase{3, -1, 28, -1, 200, 7}));

struct HcalCase {
  HcalSubdetector subdet;
  int ieta, iphi, depth;
};
class HcalIdRoundTrip : public ::testing::TestWithParam<HcalCase> {};

// Only the getters are checked, so this test does not pin the bit positions of the layout the
// constructor writes.
TEST_P(HcalIdRoundTrip, Fields) {
  const auto& c = GetParam();
  HcalDetId id(c.subdet, c.ieta, c.iphi, c.depth);
  EXPECT_EQ(id.det(), DetId::Hcal);
  EXPECT_EQ(id.subdet(), c.subdet);
  EXPECT_EQ(id.ieta(), c.ieta);
  EXPECT_EQ(id.iphi(), c.iphi);
  EXPECT_EQ(id.depth(), c.depth);
  // Passing through a plain DetId uses the converting constructor, which must leave an id already
  // in the current layout readable.
  EXPECT_EQ(HcalDetId(DetId(id.rawId())).ieta(), c.ieta);
}

// The last row takes each number to its field limit (|ieta| 511, iphi 1023, depth 15), well past
// the values of the other rows.
INSTANTIATE_TEST_SUITE_P(Table, HcalIdRoundTrip,
                         ::testing::Values(HcalCase{HcalBarrel, 1, 1, 1}, HcalCase{HcalEndcap, -29, 72, 7},
                                           HcalCase{HcalForward, 41, 71, 2}, HcalCase{HcalOther, -511, 1023, 15}));

TEST(HcalDetId, OlderLayoutIsRead) {
  // iphi 5, |ieta| 20, positive, depth 3.
  const uint32_t raw = (4u << 28) | (2u << 25) | (3u << 14) | (1u << 13) | (20u << 7) | 5u;
  // The braces matter: with parentheses this line would declare a function taking a DetId named
  // raw.
  HcalDetId id{DetId(raw)};
  EXPECT_EQ(id.ieta(), 20);
  EXPECT_EQ(id.iphi(), 5);
  EXPECT_EQ(id.depth(), 3);
}

TEST(HcalDetId, InvalidSubdetectorThrows) {
  // Of the eight values the three sub-detector bits can hold, 0 and 6 are the ones that must be
  // rejected.
  for (uint32_t sub : {0u, 6u}) {
    const uint32_t raw = (4u << 28) | (sub << 25) | 0x123u;
    std::ostringstream hex;
    hex << std::hex << raw;
    // The message carries the whole raw word in lowercase hex without a prefix, for example
    // 4c000123 for sub-detector 6.
    EXPECT_THROW_CATEGORY(HcalDetId id{DetId(raw)}, "Invalid DetId", "Cannot initialize HcalDetId from " + hex.str())
        << "sub-detector " << sub;
  }
  // The remaining six values must be accepted even when every other field is zero.
  for (uint32_t sub : {1u, 2u, 3u, 4u, 5u, 7u})
    EXPECT_NO_THROW(HcalDetId{DetId((4u << 28) | (sub << 25))});
  // Sub-detector 1 is valid, so it is the detector number 8 that must cause this throw.
  EXPECT_THROW(HcalDetId{DetId((8u << 28) | (1u << 25))}, vyr::Exception);
  // A default-constructed id is exempt from the detector check.
  EXPECT_NO_THROW(HcalDetId{DetId()});
}

// The fold of cells onto trigger cells: the cases the trigger geometry relies on.
struct FoldCase {
  int u, v, type, tcU, tcV;
};
class TriggerCellFold : public ::testing::TestWithParam<FoldCase> {};
TEST_P(TriggerCellFold, Cases) {
  const auto& c = GetParam();
  EXPECT_EQ(VexelTriggerDetId::foldCell(c.u, c.v, c.type), std::make_pair(c.tcU, c.tcV));
}
// The rows reach each branch of foldCell(): u <= v with (2, 7), u > v inside the first n with (1,
// 0), u >= n > v with (13, 4), and both beyond n with (12, 12). For (13, 4) the result is tu = (13
// - 1 - 1) / 3 + 1 = 4 and tv = 4 / 3 = 1.
INSTANTIATE_TEST_SUITE_P(Table, TriggerCellFold,
                         ::testing::Values(FoldCase{2, 7, 0, 0, 1}, FoldCase{13, 4, 0, 4, 1}, FoldCase{12, 12, 0, 4, 4},
                                           FoldCase{0, 0, 1, 0, 0}, FoldCase{15, 15, 2, 7, 7},
                                           FoldCase{1, 0, 0, 1, 0}));

// cellU()/cellV() of the trigger cells of a wafer partition the wafer's cells, consistently with the fold.
TEST(TriggerCellFold, CellListsPartitionTheWafer) {
  // Types 1 and 2 must behave alike, since every nonzero type uses 8 cells a side and divisor 2.
  for (int type : {0, 1, 2}) {
    const int n = VexelTriggerDetId::waferCells(type);
    std::set<std::pair<int, int>> seen;
    int triggerCells = 0;
    for (int tu = 0; tu < 8; ++tu)
      for (int tv = 0; tv < 8; ++tv) {
        // Layer, wafer and side are arbitrary here; the cell lists depend only on the type and the
        // trigger-cell coordinates.
        VexelTriggerDetId tc(VexelEETrigger, 1, type, 5, -2, 3, tu, tv);
        auto us = tc.cellU();
        auto vs = tc.cellV();
        ASSERT_EQ(us.size(), vs.size());
        // Corners of the 8 x 8 square outside the hexagon hold no cells; 16 of the 64 combinations
        // are skipped here.
        if (us.empty())
          continue;
        ++triggerCells;
        const size_t d = VexelTriggerDetId::foldDivisor(type);
        // Each trigger cell must be full, with 9 cells in a fine wafer and 4 otherwise, including
        // those on the wafer edge.
        EXPECT_EQ(us.size(), d * d);
        for (size_t i = 0; i < us.size(); ++i) {
          EXPECT_TRUE(seen.insert({us[i], vs[i]}).second) << "cell listed twice";
          EXPECT_EQ(VexelTriggerDetId::foldCell(us[i], vs[i], type), std::make_pair(tu, tv));
        }
      }
    EXPECT_EQ(triggerCells, 48);
    // Matches the counts above: 48 * 9 = 432 = 3 * 12 * 12, and 48 * 4 = 192 = 3 * 8 * 8. With no
    // duplicates and the bounds below, this proves that no cell of the wafer is left out.
    EXPECT_EQ(seen.size(), size_t(3 * n * n));
    for (auto [u, v] : seen) {
      // The limits differ on purpose: v - u stops at n - 1 while u - v may reach n, as in the loop
      // that builds the tables.
      EXPECT_LT(v - u, n);
      EXPECT_LE(u - v, n);
    }
  }
}
