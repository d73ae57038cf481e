// The "autoEncoder" method inside the concentrator processor: modules of the sections that name
// it are encoded and decoded, their words go to the third output, and their sums follow
// "allTrigCellsInTrigSums".

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "trigger/frontend/autoencoder/VexelConcentratorAutoEncoderImpl.h"
#include "trigger/frontend/autoencoder/test/AutoEncoderTestSetup.h"
#include "trigger/frontend/concentrator/VexelConcentratorProcessorSelection.h"
#include "trigger/testing/ConcentratorTestConfig.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using namespace conctest;
  using AE = VexelConcentratorAutoEncoderImpl;
  using Output = std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>,
                            BXVector<l1t::VexelConcentratorData>>;

  // Id of the trigger cell with index k, through the cell index tables; hsi and waferU pick the
  // module. With the exact pair's 16 inputs and identity remaps, k has to stay below 16 for the
  // cell to reach the encoder.
  uint32_t indexId(int k, bool hsi = false, int waferU = 1) {
    const int u = AE::ae_outputCellU_[k], v = AE::ae_outputCellV_[k];
    return hsi ? hsiTC(u, v, 5, 1, waferU) : eeTC(u, v, 5, 1, waferU);
  }

  class ConcentratorAutoEncoder : public testing::Test {
  protected:
    // Takes one method per detector section: EE first, then HSi, then scintillator.
    std::unique_ptr<VexelConcentratorProcessorBase> make(const std::vector<std::string>& methods,
                                                         bool allInSums = false,
                                                         const aetest::Config& ae = aetest::Config()) {
      auto p = concentratorConfig(methods, {0, 0, 0}, false, allInSums);
      ae.addTo(p);
      auto processor = VexelConcentratorFactory::get()->create("VexelConcentratorProcessorSelection", p);
      // The processor gets a bare pointer to the fixture's geometry, which outlives it because the
      // processors are locals of the test bodies. The tests can therefore still change links after
      // this call.
      processor->setTriggerGeometry(setup_.geometry.get());
      return processor;
    }
    // Puts the cells in bunch crossing 0 in the given order, which decides the order of the
    // modules in the output. The three outputs start empty on each call, so a second run on the
    // same processor does not add to the first.
    Output run(VexelConcentratorProcessorBase& processor, const std::vector<l1t::VexelTriggerCell>& cells) {
      BXVector<l1t::VexelTriggerCell> in(0, 0, 0);
      for (const auto& c : cells)
        in.push_back(0, c);
      Output out{BXVector<l1t::VexelTriggerCell>(0, 0, 0), BXVector<l1t::VexelTriggerSums>(0, 0, 0),
                 BXVector<l1t::VexelConcentratorData>(0, 0, 0)};
      // The handle only points at the local collection, so it is valid for the length of this
      // call.
      processor.run(edm::Handle<BXVector<l1t::VexelTriggerCell>>(&in, edm::ProductID(1)), out, setup_.eventSetup());
      return out;
    }
    // Returns a copy, so the result stays usable when v is part of a temporary Output.
    template <typename T>
    static std::vector<T> at0(const BXVector<T>& v) {
      return std::vector<T>(v.begin(0), v.end(0));
    }
    GeometrySetup setup_;
  };

  TEST_F(ConcentratorAutoEncoder, EveryModuleEncodedAndDecoded) {
    auto processor = make({"autoEncoder", "autoEncoder", "autoEncoder"});
    const auto& selection = dynamic_cast<const VexelConcentratorProcessorSelection&>(*processor);
    EXPECT_TRUE(selection.hasAutoEncoder());
    EXPECT_FALSE(selection.hasTrigSum());

    // Two EE modules and one HSi module, sums of 8 and 4 (exact after normalisation), and a
    // scintillator module, which the autoencoder leaves out.
    const std::vector<l1t::VexelTriggerCell> cells{
        cell(indexId(2), 6., 10, 12.),      cell(indexId(0, false, 3), 1., 5, 2.), cell(indexId(5), 2., 10, 4.),
        cell(indexId(7, true), 4., 20, 4.), cell(indexId(0, false, 3), 3., 5, 6.), cell(scTC(2, 3), 5., 10, 5.)};
    // Every entry of the default bitsPerLink is 0 and every link count maps to graph 0, so three
    // links must give the same unquantised result as two.
    setup_.geometry->links[setup_.geometry->getModuleFromTriggerCell(indexId(7, true))] = 3;
    const Output out = run(*processor, cells);

    std::vector<std::pair<uint32_t, double>> rebuilt;
    for (const auto& tc : at0(std::get<0>(out)))
      rebuilt.emplace_back(tc.detId(), tc.mipPt());
    // Modules in the order of their first cell; within a module, cells in cell-index order.
    const std::vector<std::pair<uint32_t, double>> expected{
        {indexId(2), 6.}, {indexId(5), 2.}, {indexId(0, false, 3), 3.}, {indexId(7, true), 4.}};
    // Exact comparison works because the normalised values are binary fractions: 6 / 8 = 0.75 and
    // 2 / 8 = 0.25, scaled back by 8. Index 0 of wafer 3 comes twice, with 1 and then 3, and one
    // cell with the later value 3 is expected, not their sum 4.
    EXPECT_EQ(rebuilt, expected);
    EXPECT_EQ(std::get<1>(out).size(), 0u);

    const auto words = at0(std::get<2>(out));
    // Three silicon modules give 16 words each; the scintillator module gives none.
    ASSERT_EQ(words.size(), 48u);
    const std::vector<uint32_t> wordIds{eeTC(0, 0), eeTC(0, 0, 5, 1, 3), hsiTC(0, 0)};
    for (unsigned w = 0; w < words.size(); ++w) {
      EXPECT_EQ(words[w].index(), w % 16);
      // A block of 16 words carries the id of cell (0, 0) of its module, even where the input has
      // no such cell, as for the first module.
      EXPECT_EQ(words[w].detId(), wordIds[w / 16]);
    }
  }

  TEST_F(ConcentratorAutoEncoder, NumberOfLinksFromTheGeometry) {
    aetest::Config ae;
    // Words are the encoded values times 2^8 = 256.
    ae.maxBitsPerOutput = 8;
    ae.bitsPerLink[3] = 2;  // three links: encoded values in quarters
    auto processor = make({"autoEncoder", "noSelection", "noSelection"}, false, ae);
    const std::vector<l1t::VexelTriggerCell> cells{cell(indexId(0), 3., 10, 6.), cell(indexId(1), 7., 10, 14.)};
    const uint32_t module = setup_.geometry->getModuleFromTriggerCell(indexId(0));

    auto words = at0(std::get<2>(run(*processor, cells)));  // two links: 0 bits, no quantisation
    ASSERT_EQ(words.size(), 16u);
    // The tensors hold floats, so the expected value starts from 0.3f: 3 / 10 times 256 is about
    // 76.8, and the cast drops the fraction, giving 76.
    EXPECT_EQ(words[0].data(), static_cast<uint32_t>(double(0.3f) * 256.));

    // The same processor is used again, so this also checks that the number of links is read on
    // each run and not kept from the first.
    setup_.geometry->links[module] = 3;
    const Output out = run(*processor, cells);
    words = at0(std::get<2>(out));
    ASSERT_EQ(words.size(), 16u);
    // Two bits give steps of 1/4: 0.3 * 4 = 1.2 rounds to 1, and 0.25 * 256 = 64; 0.7 * 4 = 2.8
    // rounds to 3, and 0.75 * 256 = 192.
    EXPECT_EQ(words[0].data(), 64u);   // 0.3 -> 0.25
    EXPECT_EQ(words[1].data(), 192u);  // 0.7 -> 0.75
    const auto rebuilt = at0(std::get<0>(out));
    ASSERT_EQ(rebuilt.size(), 2u);
    // The decoder sees the quantised values, so the module sum of 10 gives 0.25 * 10 and 0.75 * 10
    // instead of the original 3 and 7.
    EXPECT_DOUBLE_EQ(rebuilt[0].mipPt(), 2.5);
    EXPECT_DOUBLE_EQ(rebuilt[1].mipPt(), 7.5);
  }

  TEST_F(ConcentratorAutoEncoder, SumsOfAutoEncoderModulesOnlyFromAllCells) {
    // Section 0 thresholds, section 1 autoencodes.
    const std::vector<l1t::VexelTriggerCell> cells{cell(indexId(0), 1., 10, 2.), cell(indexId(1), 3., 10, 6.),
                                                   cell(indexId(0, true), 2., 10, 2.),
                                                   cell(indexId(3, true), 2., 10, 2.)};
    const uint32_t hsiModule = setup_.geometry->getModuleFromTriggerCell(indexId(0, true));
    for (bool allInSums : {false, true}) {
      SCOPED_TRACE(allInSums);
      auto processor = make({"thresholdSelect", "autoEncoder", "noSelection"}, allInSums);
      const Output out = run(*processor, cells);
      std::set<uint32_t> summed;
      for (const auto& s : at0(std::get<1>(out)))
        summed.insert(s.detId());
      // The set folds repeated ids together, so this tells whether the module has a sum, not how
      // many.
      EXPECT_EQ(summed.count(hsiModule), allInSums ? 1u : 0u);
      // Only the HSi module is encoded, and allInSums must not change its words.
      EXPECT_EQ(std::get<2>(out).size(), 16u);
      // Threshold 2 keeps the EE cell of 3 MIPs; the autoencoder rebuilds both HSi cells.
      std::vector<uint32_t> ids;
      for (const auto& tc : at0(std::get<0>(out)))
        ids.push_back(tc.detId());
      EXPECT_EQ(ids, (std::vector<uint32_t>{indexId(1), indexId(0, true), indexId(3, true)}));
    }
  }

}  // namespace
