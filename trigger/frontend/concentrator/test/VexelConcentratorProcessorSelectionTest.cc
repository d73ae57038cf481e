/*
 * Runs the whole concentrator processor on small hand-made events and checks which cells it
 * outputs and which module sums it makes. The configuration tests only construct processors and
 * look at their errors or at the implementations they created. The others go through the fixture:
 * make creates a processor by name and gives it the geometry, input packs cells into crossing 0,
 * and run returns cells, sums and concentrator data. Expected values follow from the 2 MIP
 * threshold, the limit of 2 cells per module and the coarse cells of size 2 in the test
 * configuration.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/framework/Exception.h"
#include "trigger/frontend/concentrator/VexelConcentratorProcessorSelection.h"
#include "trigger/testing/ConcentratorTestConfig.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;
  using Output = std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>,
                            BXVector<l1t::VexelConcentratorData>>;

  // Construction alone is tried, so the errors compared here come from the configuration and need
  // no geometry or event.
  std::string failure(const edm::ParameterSet& p) {
    try {
      VexelConcentratorProcessorSelection processor(p);
    } catch (const vyr::Exception& e) {
      return e.category() + ": " + e.message();
    }
    return "no exception";
  }

  class Concentrator : public ::testing::Test {
  protected:
    // Goes through the factory, which also proves that the processor is registered under this
    // name. The geometry belongs to the fixture and outlives the processors of a test.
    std::unique_ptr<VexelConcentratorProcessorBase> make(const edm::ParameterSet& p) {
      auto processor = VexelConcentratorFactory::get()->create("VexelConcentratorProcessorSelection", p);
      processor->setTriggerGeometry(setup_.geometry.get());
      return processor;
    }
    // Starts from empty outputs each time, so nothing carries over between runs except what the
    // processor itself keeps. The handle points to `in`, which must live until run returns.
    Output run(VexelConcentratorProcessorBase& processor, const BXVector<l1t::VexelTriggerCell>& in) {
      Output out{BXVector<l1t::VexelTriggerCell>(0, 0, 0), BXVector<l1t::VexelTriggerSums>(0, 0, 0),
                 BXVector<l1t::VexelConcentratorData>(0, 0, 0)};
      processor.run(edm::Handle<BXVector<l1t::VexelTriggerCell>>(&in, edm::ProductID(1)), out, setup_.eventSetup());
      return out;
    }
    static BXVector<l1t::VexelTriggerCell> input(const std::vector<l1t::VexelTriggerCell>& cells) {
      BXVector<l1t::VexelTriggerCell> v(0, 0, 0);
      for (const auto& c : cells)
        v.push_back(0, c);
      return v;
    }
    // Reads crossing 0 only and keeps the output order, which the tests compare too.
    static std::vector<uint32_t> cellIds(const Output& out) {
      std::vector<uint32_t> ids;
      for (auto it = std::get<0>(out).begin(0); it != std::get<0>(out).end(0); ++it)
        ids.push_back(it->detId());
      return ids;
    }
    uint32_t moduleOf(uint32_t tc) const { return setup_.geometry->getModuleFromTriggerCell(tc); }
    GeometrySetup setup_;
  };

  const std::vector<std::string> kThreshold = {"thresholdSelect", "thresholdSelect", "thresholdSelect"};

  TEST(ConcentratorConfiguration, Errors) {
    // Two methods for three sections are refused; the next check does the same for two coarsening
    // flags.
    EXPECT_EQ(failure(concentratorConfig({"thresholdSelect", "thresholdSelect"})),
              "VexTriggerParameterError: Inconsistent number of sub-detectors (should be 3)");
    EXPECT_EQ(failure(concentratorConfig(kThreshold, {0, 0})),
              "VexTriggerParameterError: Inconsistent number of sub-detectors (should be 3)");
    EXPECT_EQ(failure(concentratorConfig({"thresholdSelect", "fancySelect", "noSelection"})),
              "VexTriggerParameterError: Unknown type of concentrator selection 'fancySelect'");
    // The autoencoder reads its own parameters from the processor's set.
    EXPECT_NE(failure(concentratorConfig({"noSelection", "autoEncoder", "noSelection"})).find("cellRemap"),
              std::string::npos);
    // A flag other than 0 or 1 would coarsen without a coarsener.
    EXPECT_EQ(failure(concentratorConfig(kThreshold, {0, 2, 0})),
              "VexTriggerParameterError: Coarsening flag 2 of section 1 in \"coarsenTriggerCells\" should be 0 or 1");
    // Errors of the methods' own parameters propagate.
    auto p = concentratorConfig({"bestChoiceSelect", "noSelection", "noSelection"});
    // The table has 4 entries where 128 are needed; the best choice implementation's own error
    // reaches the caller unchanged.
    p.addParameter<std::vector<unsigned>>("NData", std::vector<unsigned>(4, 1));
    EXPECT_EQ(failure(p), "BadInitialization: NData vector must be of size 128");
    auto q = concentratorConfig(kThreshold);
    q.eraseParameter("allTrigCellsInTrigSums");
    EXPECT_ANY_THROW(VexelConcentratorProcessorSelection{q});
  }

  // Implementations are created on demand: super trigger cells alone bring no sums, while
  // threshold and best choice do.
  TEST(ConcentratorConfiguration, ImplementationsCreated) {
    const VexelConcentratorProcessorSelection stc(
        concentratorConfig({"superTriggerCellSelect", "superTriggerCellSelect", "superTriggerCellSelect"}));
    EXPECT_TRUE(stc.hasSuperTriggerCell());
    EXPECT_FALSE(stc.hasTrigSum());
    EXPECT_FALSE(stc.hasCoarsener());
    // A single flag, here that of section 1, is enough to create the coarsener.
    const VexelConcentratorProcessorSelection mixed(
        concentratorConfig({"thresholdSelect", "bestChoiceSelect", "noSelection"}, {0, 1, 0}));
    EXPECT_TRUE(mixed.hasThreshold());
    EXPECT_TRUE(mixed.hasBestChoice());
    EXPECT_TRUE(mixed.hasTrigSum());
    EXPECT_TRUE(mixed.hasCoarsener());
    EXPECT_FALSE(mixed.hasSuperTriggerCell());
    EXPECT_EQ(mixed.selectionTypes(), (std::vector<VexelConcentratorProcessorSelection::SelectionType>{
                                          VexelConcentratorProcessorSelection::thresholdSelect,
                                          VexelConcentratorProcessorSelection::bestChoiceSelect,
                                          VexelConcentratorProcessorSelection::noSelection}));
    // With all flags 0, the fixed data size alone still asks for a coarsener.
    EXPECT_TRUE(VexelConcentratorProcessorSelection(concentratorConfig(kThreshold, {0, 0, 0}, true)).hasCoarsener());
    EXPECT_EQ(VexelConcentratorProcessorSelection(concentratorConfig(kThreshold)).processorName(),
              "VexelConcentratorProcessorSelection");
  }

  TEST_F(Concentrator, ThresholdSelectionAndSumsOfRejectedCells) {
    auto processor = make(concentratorConfig(kThreshold));
    // Two EE modules (wafers (1, 2) and (2, 2)) and one scintillator module; threshold 2 MIP.
    const auto in = input({cell(eeTC(0, 0), 3., 30, 0.3), cell(eeTC(0, 1, 5, 1, 2, 2), 1., 10, 0.1),
                           cell(eeTC(0, 2), 1., 11, 0.11), cell(eeTC(0, 3), 0.5, 5, 0.05),
                           cell(scTC(5, 7), 2., 20, 0.2)});
    // The cells of the first EE module are separated by one of the second, so the processor has to
    // gather a module's cells itself.
    const auto out = run(*processor, in);
    // The tile has exactly 2 MIP and is kept, so the threshold is inclusive.
    EXPECT_EQ(cellIds(out), (std::vector<uint32_t>{eeTC(0, 0), scTC(5, 7)}));
    const auto& sums = std::get<1>(out);
    ASSERT_EQ(sums.size(0), 2u);  // the scintillator module has nothing rejected
    EXPECT_EQ(sums.begin(0)->detId(), moduleOf(eeTC(0, 0)));
    // The rejected cells of the first module add up to 11 + 5 = 16 in hardware pt and 1 + 0.5 =
    // 1.5 in MIP energy; the selected cell of 30 stays out.
    EXPECT_EQ(sums.begin(0)->hwPt(), 16);
    EXPECT_DOUBLE_EQ(sums.begin(0)->mipPt(), 1.5);
    EXPECT_NEAR(sums.begin(0)->pt(), 0.16, 1e-9);
    // Sums follow the order in which the modules first appear in the input.
    EXPECT_EQ((sums.begin(0) + 1)->detId(), moduleOf(eeTC(0, 1, 5, 1, 2, 2)));
    EXPECT_EQ(std::get<2>(out).size(), 0u);

    // All cells in the sums: one sum per module, from every cell.
    auto all = make(concentratorConfig(kThreshold, {0, 0, 0}, false, true));
    // The selected cell now counts as well: 30 + 11 + 5 = 46, and the tile module gets a sum of 20
    // although it rejects nothing.
    const auto outAll = run(*all, in);
    ASSERT_EQ(std::get<1>(outAll).size(0), 3u);
    EXPECT_EQ(std::get<1>(outAll).begin(0)->hwPt(), 46);
    EXPECT_EQ((std::get<1>(outAll).begin(0) + 2)->hwPt(), 20);
  }

  TEST_F(Concentrator, AProcessorThatHasSeenManyModulesGivesAFreshOnesOutput) {
    // A processor keeps the modules it meets from event to event (and their sums' places): after
    // events with thousands of modules, in other orders, it gives what a fresh processor gives.
    const auto event = [](int shift) {
      std::vector<l1t::VexelTriggerCell> cells;
      for (int k = 0; k < 3600; ++k) {
        // 7 and 3600 share no factor, so k runs through each m once, in an order moved by the
        // shift.
        const int m = (k * 7 + shift) % 3600;  // module m: side, layer and wafer
        // Distinct m give distinct combinations: m = 500 is side 1, layer 1 + 250 % 28 = 27, u = 8
        // % 8 = 0 and v = 1. The largest m, 3599, has v = 8.
        const int side = m % 2 ? -1 : 1, layer = 1 + m / 2 % 28, u = m / 56 % 8, v = m / 448;
        // Energies run from 0.5 to 4.5 and change with the shift, so the cell is rejected at 0.5
        // and 1.5 and selected above.
        cells.push_back(cell(eeTC(0, 0, layer, 1, u, v, side), 0.5 + (k + shift) % 5, k % 40, 0.01 * (k % 13)));
        // At 1.5 MIP this cell stays below the threshold, so each wafer has something to sum.
        cells.push_back(cell(eeTC(1, 1, layer, 1, u, v, side), 1.5, 7, 0.02));
        if (k % 3 == 0)
          cells.push_back(cell(scTC(1 + k % 6, 1 + k % 250, 10 + k % 4, side), 1., 3, 0.01));
      }
      return input(cells);
    };
    // Compares the bit patterns, since the results must agree to the last bit; a tolerance would
    // hide a different order of additions or a stale place.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    auto used = make(concentratorConfig(kThreshold));
    // The shift 0 comes back after other events, so the processor also meets an event it has
    // already seen with different ones in between. `used` lives through all passes, `fresh` is
    // made anew in each.
    for (const int shift : {0, 11, 5, 0, 23}) {
      const auto in = event(shift);
      const auto out = run(*used, in);
      auto fresh = make(concentratorConfig(kThreshold));
      const auto expected = run(*fresh, in);
      EXPECT_EQ(cellIds(out), cellIds(expected));
      const auto& sums = std::get<1>(out);
      const auto& expectedSums = std::get<1>(expected);
      ASSERT_EQ(sums.size(), expectedSums.size());
      // Guards against a comparison that passes because there is little to compare.
      EXPECT_GT(sums.size(), 2000u);
      for (unsigned k = 0; k < sums.size(); ++k) {
        EXPECT_EQ(sums[k].detId(), expectedSums[k].detId());
        EXPECT_EQ(sums[k].hwPt(), expectedSums[k].hwPt());
        EXPECT_EQ(bits(sums[k].pt()), bits(expectedSums[k].pt()));
        EXPECT_EQ(bits(sums[k].px()), bits(expectedSums[k].px()));
        EXPECT_EQ(bits(sums[k].pz()), bits(expectedSums[k].pz()));
        EXPECT_EQ(bits(sums[k].mipPt()), bits(expectedSums[k].mipPt()));
        EXPECT_EQ(sums[k].position(), expectedSums[k].position());
      }
    }
  }

  TEST_F(Concentrator, ThresholdOnCoarsenedCells) {
    auto processor = make(concentratorConfig(kThreshold, {1, 0, 0}));
    // (0, 2) and (1, 3) merge into a cell of hardware pt 30 at their mean position, above 2 MIP.
    const auto out = run(*processor, input({cell(eeTC(0, 2), 1., 15), cell(eeTC(1, 3), 1., 15),
                                            cell(hsiTC(0, 2), 1., 15), cell(hsiTC(1, 3), 1., 15)}));
    EXPECT_EQ(cellIds(out), std::vector<uint32_t>{eeTC(0, 2)});
    EXPECT_EQ(std::get<0>(out).begin(0)->hwPt(), 30);
    // The HSi module is not coarsened: both cells rejected and summed.
    ASSERT_EQ(std::get<1>(out).size(0), 1u);
    // Also 30, but this time as the sum of two rejected cells of 15, each at 1 MIP.
    EXPECT_EQ(std::get<1>(out).begin(0)->hwPt(), 30);
    EXPECT_EQ(std::get<1>(out).begin(0)->detId(), moduleOf(hsiTC(0, 2)));
  }

  TEST_F(Concentrator, BestChoiceUsesUncoarsenedCellsInElectromagneticModules) {
    // 2 cells per module; coarsening everywhere.
    auto processor = make(concentratorConfig({"bestChoiceSelect", "bestChoiceSelect", "bestChoiceSelect"}, {1, 1, 0}));
    // A coarse cell of (0, 2) and (1, 3) would carry the id of (0, 2), so finding (1, 3) in the EE
    // output proves that the original cells were ranked.
    const auto out = run(*processor,
                         input({cell(eeTC(0, 2), 1., 10), cell(eeTC(1, 3), 2., 10), cell(eeTC(0, 3), 3., 10),
                                cell(hsiTC(0, 2), 1., 10), cell(hsiTC(1, 3), 2., 10), cell(hsiTC(0, 3), 30., 100)}));
    const auto ids = cellIds(out);
    // EE: the two best trigger cells themselves; HSi: the two coarse cells.
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 2), (std::vector<uint32_t>{eeTC(0, 3), eeTC(1, 3)}));
    // The coarse cell of (0, 3) leads with hardware pt 100 against 10 + 10 = 20. Two coarse cells
    // fit the limit of 2, hence no rejection.
    EXPECT_EQ(std::vector<uint32_t>(ids.begin() + 2, ids.end()), (std::vector<uint32_t>{hsiTC(0, 3), hsiTC(0, 2)}));
    // The EE module rejects (0, 2); the HSi module rejects nothing and has no sum.
    ASSERT_EQ(std::get<1>(out).size(0), 1u);
    EXPECT_EQ(std::get<1>(out).begin(0)->hwPt(), 10);
  }

  TEST_F(Concentrator, NoSelectionAndFixedDataSize) {
    const std::vector<std::string> none = {"noSelection", "noSelection", "noSelection"};
    // Each silicon pair forms one coarse cell, the tiles two. So 6 cells become 1 + 1 + 2 = 4 with
    // coarsening everywhere, and 2 + 1 + 2 = 5 with the fixed data size, which leaves the pair of
    // thickness 0 alone.
    const auto in = input({cell(eeTC(0, 2, 5, 0), 1., 10), cell(eeTC(1, 3, 5, 0), 1., 10),    // thickness 0
                           cell(hsiTC(0, 2, 5, 2), 1., 10), cell(hsiTC(1, 3, 5, 2), 1., 10),  // thickness 2
                           cell(scTC(5, 7), 1., 10), cell(scTC(6, 8), 1., 10)});              // thickness 3
    EXPECT_EQ(cellIds(run(*make(concentratorConfig(none)), in)).size(), 6u);
    // Coarsened cells pass with coarsening on (coarse cells of 2: the two tiles are in different ones,
    // (6, 8) represented by (6, 7)).
    EXPECT_EQ(cellIds(run(*make(concentratorConfig(none, {1, 1, 1})), in)),
              (std::vector<uint32_t>{eeTC(0, 2, 5, 0), hsiTC(0, 2, 5, 2), scTC(5, 7), scTC(6, 7)}));
    // With fixed data size only the modules of thickness index above 0 are coarsened.
    EXPECT_EQ(cellIds(run(*make(concentratorConfig(none, {0, 0, 0}, true)), in)),
              (std::vector<uint32_t>{eeTC(0, 2, 5, 0), eeTC(1, 3, 5, 0), hsiTC(0, 2, 5, 2), scTC(5, 7), scTC(6, 7)}));
    // Without a selection nothing is rejected, so no sums arise.
    EXPECT_TRUE(std::get<1>(run(*make(concentratorConfig(none)), in)).empty());
  }

  TEST_F(Concentrator, SuperTriggerCellsGiveNoSums) {
    auto processor = make(concentratorConfig({"superTriggerCellSelect", "thresholdSelect", "superTriggerCellSelect"}));
    const auto out = run(*processor,
                         input({cell(eeTC(0, 2), 1., 10), cell(eeTC(1, 3), 2., 20), cell(hsiTC(0, 0), 1., 10)}));
    // Both EE cells go into one super trigger cell, which takes the id of its more energetic
    // member, (1, 3), and the hardware pt 10 + 20 = 30.
    EXPECT_EQ(cellIds(out), std::vector<uint32_t>{eeTC(1, 3)});
    EXPECT_EQ(std::get<0>(out).begin(0)->hwPt(), 30);
    // The HSi section uses the threshold, and its cell of 1 MIP fails it. The EE module, in the
    // same event, adds no sum.
    ASSERT_EQ(std::get<1>(out).size(0), 1u);  // the HSi module's rejected cell
    EXPECT_EQ(std::get<1>(out).begin(0)->detId(), moduleOf(hsiTC(0, 0)));
  }

  TEST_F(Concentrator, EmptyInputAndSeveralCrossings) {
    auto processor = make(concentratorConfig(kThreshold));
    const BXVector<l1t::VexelTriggerCell> empty(0, 0, 0);
    const auto out = run(*processor, empty);
    EXPECT_TRUE(std::get<0>(out).empty());
    EXPECT_TRUE(std::get<1>(out).empty());

    // The cells are added out of crossing order, -1, 1, 0, and the container covers all three
    // crossings.
    BXVector<l1t::VexelTriggerCell> crossings(0, -1, 1);
    crossings.push_back(-1, cell(eeTC(0, 0), 3.));
    crossings.push_back(1, cell(eeTC(0, 1), 4.));
    crossings.push_back(0, cell(eeTC(0, 2), 1.));
    // Cells of all crossings end up together in crossing 0 of the output: those of 3 and 4 MIP are
    // selected, the one of 1 MIP from crossing 0 makes the single sum.
    const auto grouped = run(*processor, crossings);
    EXPECT_EQ(std::get<0>(grouped).getFirstBX(), 0);
    EXPECT_EQ(cellIds(grouped), (std::vector<uint32_t>{eeTC(0, 0), eeTC(0, 1)}));
    EXPECT_EQ(std::get<1>(grouped).size(0), 1u);
  }

  TEST_F(Concentrator, NeedsItsGeometry) {
    // Created without the fixture's make, so setTriggerGeometry is not called. The event setup
    // passed by run does not replace it, and the processor throws.
    auto processor = VexelConcentratorFactory::get()->create("VexelConcentratorProcessorSelection",
                                                             concentratorConfig(kThreshold));
    const auto in = input({cell(eeTC(0, 0), 3.)});
    EXPECT_THROW(run(*processor, in), vyr::Exception);
  }

}  // namespace
