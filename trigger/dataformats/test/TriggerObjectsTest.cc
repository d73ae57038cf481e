/*
 * Checks that trigger cells, trigger sums and concentrator words return the values they were built
 * with or later given, and that they can be stored in a BXVector. The hardware integers and the
 * four-momentum are held side by side, and setting one must not alter the other.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

namespace {

  using LV = reco::Candidate::LorentzVector;
  using PLV = reco::Candidate::PolarLorentzVector;

  // The hardware pt is 42 while the four-momentum is zero, so neither is derived from the other.
  // Fields without a constructor argument must start at zero.
  TEST(VexelTriggerCell, ConstructorHoldsValues) {
    const l1t::VexelTriggerCell cell(LV(), 42, 1, 2, 3, 0x5a000123u);
    EXPECT_EQ(cell.hwPt(), 42);
    EXPECT_EQ(cell.hwEta(), 1);
    EXPECT_EQ(cell.hwPhi(), 2);
    EXPECT_EQ(cell.hwQual(), 3);
    EXPECT_EQ(cell.hwIso(), 0);
    EXPECT_EQ(cell.detId(), 0x5a000123u);
    EXPECT_EQ(cell.pt(), 0);
    EXPECT_EQ(cell.mipPt(), 0);
    EXPECT_EQ(cell.compressedCharge(), 0u);
    EXPECT_EQ(cell.uncompressedCharge(), 0u);
    EXPECT_EQ(cell.position(), GlobalPoint());
  }

  TEST(VexelTriggerCell, FieldsAndFourMomentumReplacement) {
    l1t::VexelTriggerCell cell(LV(), 42, 0, 0, 0, 7);
    cell.setCompressedCharge(0x3f);
    cell.setUncompressedCharge(1000);
    cell.setPosition(GlobalPoint(30.f, 40.f, 320.f));
    cell.setMipPt(2.5);
    // The arguments are pt, eta, phi and mass. With zero mass the energy follows as 1.25 *
    // cosh(2).
    cell.setP4(PLV(1.25, 2.0, -0.5, 0));
    EXPECT_EQ(cell.compressedCharge(), 0x3fu);
    EXPECT_EQ(cell.uncompressedCharge(), 1000u);
    EXPECT_EQ(cell.position(), GlobalPoint(30.f, 40.f, 320.f));
    EXPECT_EQ(cell.mipPt(), 2.5);
    EXPECT_EQ(cell.pt(), 1.25);
    EXPECT_EQ(cell.eta(), 2.0);
    EXPECT_EQ(cell.phi(), -0.5);
    EXPECT_NEAR(cell.energy(), 1.25 * std::cosh(2.0), 1e-12);
    // Hardware words are not touched by a new four-momentum.
    EXPECT_EQ(cell.hwPt(), 42);
  }

  TEST(VexelTriggerSums, PolarConstructionAtModuleDirection) {
    // Eta, phi and pt are compared exactly, so the polar form has to be stored without a detour
    // through Cartesian components, which would round them.
    l1t::VexelTriggerSums sum(PLV(12.5, -2.1, 3.0, 0), 300, 0, 0, 0, 0x60000042u);
    sum.setPosition(GlobalPoint(1.f, 2.f, -300.f));
    sum.setMipPt(44.0);
    EXPECT_EQ(sum.pt(), 12.5);
    EXPECT_EQ(sum.eta(), -2.1);
    EXPECT_EQ(sum.phi(), 3.0);
    EXPECT_EQ(sum.mass(), 0);
    EXPECT_EQ(sum.hwPt(), 300);
    EXPECT_EQ(sum.detId(), 0x60000042u);
    EXPECT_EQ(sum.mipPt(), 44.0);
    EXPECT_EQ(sum.position().z(), -300.f);
  }

  TEST(VexelConcentratorData, ThreeWords) {
    const l1t::VexelConcentratorData word(0xdeadbeefu, 15, 0x5a001000u);
    EXPECT_EQ(word.data(), 0xdeadbeefu);
    EXPECT_EQ(word.index(), 15u);
    EXPECT_EQ(word.detId(), 0x5a001000u);
    BXVector<l1t::VexelConcentratorData> words;
    words.push_back(0, word);
    // Equality is checked on the stored element, so the word must survive being put into the
    // collection.
    EXPECT_EQ(words.at(0, 0), word);
  }

  TEST(VexelTriggerCell, CollectionKeepsCellsInOrder) {
    BXVector<l1t::VexelTriggerCell> cells;
    for (int i = 0; i < 4; ++i)
      cells.push_back(0, l1t::VexelTriggerCell(LV(), i + 1, 0, 0, 0, 100u + i));
    ASSERT_EQ(cells.size(0), 4u);
    // The cells were pushed with detector ids 100 to 103, so a counter that rises with the
    // iterator exposes a changed order.
    unsigned expected = 100;
    for (auto it = cells.begin(0); it != cells.end(0); ++it)
      EXPECT_EQ(it->detId(), expected++);
  }

}  // namespace
