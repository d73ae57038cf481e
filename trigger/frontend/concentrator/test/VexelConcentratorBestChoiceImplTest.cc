/*
 * Checks the best choice selection on its own: which cells are kept, in which order, how the limit
 * is looked up and how bad settings are reported. Each test builds a table of limits with config,
 * makes cells of chosen energies with cellsWith and compares the two output lists of select. No
 * event setup is needed, as the implementation works from its table and the cells alone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "trigger/frontend/concentrator/VexelConcentratorBestChoiceImpl.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;

  // Table entry for (nWafers, nLinks) at row (nWafers - 1) % 8, column (nLinks - 1) % 16.
  edm::ParameterSet config(unsigned fill, std::vector<std::pair<unsigned, unsigned>> entries = {}) {
    // 8 rows of 16 columns, flattened row by row. Each entry's index must be below 128, as the
    // assignment below is unchecked.
    std::vector<unsigned> table(128, fill);
    for (auto [index, value] : entries)
      table[index] = value;
    edm::ParameterSet p;
    p.addParameter<std::vector<unsigned>>("NData", table);
    return p;
  }

  std::vector<double> energies(const std::vector<l1t::VexelTriggerCell>& cells) {
    std::vector<double> out;
    for (const auto& c : cells)
      out.push_back(c.mipPt());
    return out;
  }

  std::vector<l1t::VexelTriggerCell> cellsWith(const std::vector<double>& e) {
    std::vector<l1t::VexelTriggerCell> out;
    int k = 0;
    for (double v : e) {
      // Gives each cell its own id, so that cells of equal energy can be told apart: k = 0 to 3
      // give (0, 0) to (3, 3), k = 4 gives (0, 1), k = 5 gives (1, 2).
      out.push_back(cell(eeTC(k % 4, k % 4 + k / 4), v));
      ++k;
    }
    return out;
  }

  // Returns category and message of a vyr::Exception; any other exception type passes through and
  // fails the test.
  template <typename F>
  std::pair<std::string, std::string> failure(F&& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return {e.category(), e.message()};
    }
    return {"", "no exception"};
  }

  TEST(BestChoiceSelection, KeepsTheMostEnergeticCells) {
    const VexelConcentratorBestChoiceImpl impl(config(3));
    // Both outputs start with a leftover cell, which shows that select replaces their contents
    // instead of appending.
    std::vector<l1t::VexelTriggerCell> selected{cell(eeTC(7, 7), 1.)}, rejected{cell(eeTC(7, 7), 1.)};
    // The arguments are links first, then wafers. With a limit of 3, the energies 5, 4, 3 are kept
    // and 2, 1 rejected.
    impl.select(2, 1, cellsWith({5, 1, 4, 2, 3}), selected, rejected);
    EXPECT_EQ(energies(selected), (std::vector<double>{5, 4, 3}));
    EXPECT_EQ(energies(rejected), (std::vector<double>{2, 1}));

    // Fewer cells than allowed: all kept, sorted, none rejected.
    impl.select(2, 1, cellsWith({1, 3}), selected, rejected);
    EXPECT_EQ(energies(selected), (std::vector<double>{3, 1}));
    EXPECT_TRUE(rejected.empty());
  }

  TEST(BestChoiceSelection, EqualAndNotANumberEnergies) {
    const VexelConcentratorBestChoiceImpl impl(config(2));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit of 2 falls between the two equal cells, so their input order decides which one is
    // kept. Ids are compared below because a NaN energy would not equal itself.
    auto in = cellsWith({nan, 2, 2, 7});
    std::vector<l1t::VexelTriggerCell> selected, rejected;
    impl.select(1, 1, in, selected, rejected);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].detId(), in[3].detId());
    EXPECT_EQ(selected[1].detId(), in[1].detId());  // the first of the equal pair
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[0].detId(), in[2].detId());
    EXPECT_EQ(rejected[1].detId(), in[0].detId());  // not a number sorts last
  }

  struct IndexCase {
    unsigned nWafers, nLinks, index;
  };
  class BestChoiceIndex : public ::testing::TestWithParam<IndexCase> {};

  TEST_P(BestChoiceIndex, TableIndex) {
    const auto& c = GetParam();
    // Only the expected index holds 1 and all others 9, so a lookup anywhere else would keep all
    // three cells.
    const VexelConcentratorBestChoiceImpl impl(config(9, {{c.index, 1}}));
    EXPECT_EQ(impl.nData(c.nLinks, c.nWafers), 1u) << c.nWafers << " wafers, " << c.nLinks << " links";
    std::vector<l1t::VexelTriggerCell> selected, rejected;
    impl.select(c.nLinks, c.nWafers, cellsWith({1, 2, 3}), selected, rejected);
    EXPECT_EQ(energies(selected), std::vector<double>{3});
  }

  // The index is row * 16 + column: 3 wafers and 4 links give 2 * 16 + 3 = 35. For 0 wafers the
  // unsigned 0 - 1 wraps to 4294967295, whose remainder by 8 is 7, hence 7 * 16 + 1 = 113.
  INSTANTIATE_TEST_SUITE_P(Table, BestChoiceIndex,
                           ::testing::Values(IndexCase{1, 1, 0}, IndexCase{1, 15, 14}, IndexCase{3, 4, 35},
                                             IndexCase{8, 15, 126}, IndexCase{9, 1, 0},  // 9 wafers: row of 1
                                             IndexCase{0, 2, 113},                       // 0 wafers: row 7
                                             IndexCase{1, 0, 15}));                      // 0 links: column 15

  TEST(BestChoiceSelection, ConfigurationErrors) {
    edm::ParameterSet p;
    p.addParameter<std::vector<unsigned>>("NData", std::vector<unsigned>(127, 1));
    EXPECT_EQ(failure([&] { VexelConcentratorBestChoiceImpl{p}; }),
              std::make_pair(std::string("BadInitialization"), std::string("NData vector must be of size 128")));

    // 0x21 is 33 = 2 * 16 + 1, the entry of 3 wafers and 2 links used further down.
    const VexelConcentratorBestChoiceImpl impl(config(4, {{0x21, 0}}));
    std::vector<l1t::VexelTriggerCell> selected, rejected{cell(eeTC(7, 7), 1.)};
    // More than 15 links, even with an empty input.
    EXPECT_EQ(failure([&] { impl.select(16, 1, {}, selected, rejected); }),
              std::make_pair(std::string("BadConfig"),
                             std::string("BestChoice: Nlinks=16 larger then the max supported number of links 15")));
    // A zero entry: 3 wafers and 2 links. The selection is left sorted and the rest empty.
    EXPECT_EQ(failure([&] {
                impl.select(2, 3, cellsWith({1, 5}), selected, rejected);
              }),
              std::make_pair(std::string("BadConfig"), std::string("BestChoice: NData=0 for  NWafers=3 and NLinks=2")));
    EXPECT_EQ(energies(selected), (std::vector<double>{5, 1}));
    EXPECT_TRUE(rejected.empty());
  }

}  // namespace
