/*
 * Checks the VexDigitizer driver built from the EE configuration: the hits it declares at
 * construction, and how stored accumulations are summed into its per-cell map. Both tests build
 * the driver through makeDigitizer with a bare module. The second feeds accumulations in directly,
 * without simulated hits.
 */
#include <gtest/gtest.h>

#include "digitization/digitizers/VexDigitizerBase.h"
#include "platform/digitizer/VexDigitizer.h"
#include "platform/framework/Exception.h"

namespace {

  struct Module : edm::ModuleBase {};

  VexDigitizer makeDigitizer(Module& module) {
    auto ps = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                          "/digitization/digiproducer/data/VexEE_digitizer.json");
    auto consumes = module.consumesCollector();
    return VexDigitizer(ps, consumes);
  }

  TEST(VexDigitizer, ReadsItsConfigurationAndDeclaresItsHits) {
    Module module;
    const VexDigitizer d = makeDigitizer(module);
    EXPECT_EQ(d.digiCollection(), "EE");
    EXPECT_FALSE(d.premixStage1());
    EXPECT_EQ(d.digitizer().det(), 8);
    ASSERT_EQ(module.consumedProducts().size(), 1u);
    EXPECT_EQ(module.consumedProducts()[0].tag.label(), "g4SimHits");
    EXPECT_EQ(module.consumedProducts()[0].tag.instance(), "VexelHitsEE");
    // The noise table is shared: a second driver of the same seed gets the same one.
    Module other;
    const VexDigitizer e = makeDigitizer(other);
    // Two null tables would also compare equal, so the pointer has to be set for the comparison to
    // prove sharing.
    ASSERT_TRUE(d.digitizer().noiseTable());
    EXPECT_EQ(d.digitizer().noiseTable(), e.digitizer().noiseTable());
  }

  TEST(VexDigitizer, StoredAccumulationsAddUpPerCellAndCrossing) {
    Module module;
    VexDigitizer d = makeDigitizer(module);
    PVexSimAccumulator signal, pileup;
    // The same cell and crossing appear in both lists, so charge becomes 2 + 0.5 = 2.5 and time 10
    // + 2 = 12.
    signal.emplace_back(0x81000001u, 9, 2.f, 10.f);
    signal.emplace_back(0x81000002u, 8, 1.f, 3.f);
    pileup.emplace_back(0x81000001u, 9, 0.5f, 2.f);
    d.accumulate_forPreMix(signal, false);
    d.accumulate_forPreMix(pileup, true);
    ASSERT_EQ(d.cells().size(), 2u);
    EXPECT_FLOAT_EQ(d.cells().at(0x81000001u).charge[9], 2.5f);
    EXPECT_FLOAT_EQ(d.cells().at(0x81000001u).time[9], 12.f);
    EXPECT_FLOAT_EQ(d.cells().at(0x81000002u).charge[8], 1.f);

    PVexSimAccumulator bad;
    // Crossing 15 is the first index past the 15 samples (0 to 14).
    bad.emplace_back(0x81000003u, 15, 1.f, 0.f);
    try {
      d.accumulate_forPreMix(bad, true);
      ADD_FAILURE();
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "EventCorruption");
    }
  }

}  // namespace
