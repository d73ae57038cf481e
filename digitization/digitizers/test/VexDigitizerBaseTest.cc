/*
 * Feeds digitizers hand-made cell charges and compares the frames with values recomputed in the
 * tests. The in-time crossing is sample 9, which comes out as index 2 of a five-sample frame. Run
 * type 0 takes the default digitization of the base, while type 1 goes to runDigitizer, which is
 * empty for the silicon sections. Randomness is pinned by fixed seeds, by zero noise or by an
 * all-zero noise table, so the expected counts are exact.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>

#include <cmath>

#include "digitization/digitizers/VexDigitizerPluginFactory.h"
#include "digitization/digitizers/test/DigitizerTestFixture.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/framework/Exception.h"

namespace {

  using digitest::config;

  // A silicon digitizer of the EE (trivial shaping, no dose scaling unless the test asks) that
  // shows its noise maps.
  class TestDigitizer : public VexDigitizerBase {
  public:
    explicit TestDigitizer(const edm::ParameterSet& ps) : VexDigitizerBase(ps) { myDet_ = 8; }
    void runDigitizer(std::unique_ptr<VexFrameCollection>&, VexCellInfoMap&, const CaloSubdetectorGeometry*,
                      const std::unordered_set<DetId>&, CLHEP::HepRandomEngine*) override {}
    const VexelSiNoiseMap<VexSiliconDetId>& siliconMap() const { return scal_; }
  };

  // The noise argument is raw JSON, so a test can pass a list or a whole object. Text in extra
  // lands inside "digiCfg" after the noise and must therefore start with a comma. Firmware version
  // 0 selects the trivial shaper, so a sample depends on the charge of its own crossing only.
  std::string digiConfig(const std::string& noise, bool table = false, const std::string& extra = "") {
    return R"({ "bxTime": 25.0, "NoiseGeneration_Method": )" + std::string(table ? "true" : "false") +
           R"(, "digiCfg": { "doTimeSamples": false, "thresholdFollowsMIP": true, "keV2fC": 0.044259,
                "feCfg": { "@include": "VexEE_feCfg.json", "fwVersion": 0 }, "noise_fC": )" +
           noise + extra + " } }";
  }

  const char* kEE = VexelDetectorGeometry::kEELabel;

  struct CodeCase {
    const char* name;
    int det, subdet;
  };

  TEST(VexDigitizerPluginFactory, SectionDigitizersCarryTheirDetectorCodes) {
    for (const CodeCase c :
         {CodeCase{"VexEEDigitizer", 8, 0}, CodeCase{"VexHEfrontDigitizer", 9, 0}, CodeCase{"ProwDigitizer", 6, 6}}) {
      auto d = VexDigitizerPluginFactory::get()->create(c.name, config(digiConfig("[0.3, 0.4, 0.5]")));
      EXPECT_EQ(d->det(), c.det) << c.name;
      EXPECT_EQ(d->subdet(), c.subdet) << c.name;
      // The silicon sections have no algorithm of their own: type 1 appends nothing.
      auto out = std::make_unique<VexFrameCollection>();
      VexCellInfoMap cells;
      CLHEP::HepJamesRandom engine(1);
      d->run(out, cells, &digitest::section(kEE), digitest::firstIds(kEE, 50), 1, &engine);
      EXPECT_EQ(out->size(), 0u) << c.name;
    }
    // A name without a registered plugin must throw rather than give a null digitizer.
    EXPECT_ANY_THROW(VexDigitizerPluginFactory::get()->create("NoSuchDigitizer", config(digiConfig("[1, 1, 1]"))));
  }

  TEST(VexDigitizerBase, ZeroSuppressionKeepsFiveSamplesAroundTheInTimeOne) {
    TestDigitizer d(config(digiConfig("[0.3, 0.4, 0.5]")));
    struct Case {
      int samples;
      bool threshold;
      bool kept;
    };
    // Twelve samples is the shortest frame that still holds sample 11. With eleven the window
    // would run past the end, so the frame is dropped even though its in-time sample is over
    // threshold.
    for (const Case c : {Case{12, true, true}, Case{15, true, true}, Case{11, true, false}, Case{15, false, false}}) {
      VexDigitizerBase::DigiFrame frame(DetId(0x80000001u), c.samples);
      // Each sample carries 100 plus its index as data, so the output shows which samples were
      // copied. Only sample 9 can carry the threshold bit.
      for (int i = 0; i < c.samples; ++i)
        frame[i].set(i == 9 && c.threshold, false, 0, uint16_t(100 + i));
      auto out = std::make_unique<VexFrameCollection>();
      d.updateOutput(out, frame);
      ASSERT_EQ(out->size(), c.kept ? 1u : 0u) << c.samples;
      if (!c.kept)
        continue;
      const auto& f = (*out)[0];
      ASSERT_EQ(f.size(), 5);
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[i].data(), 107 + i);  // samples 7 to 11; sample 11 of a 12-sample frame is the last
      EXPECT_TRUE(f[2].threshold());
    }
  }

  TEST(VexDigitizerBase, ZeroNoisePathUsesTheChargeAndHalfTheTargetMip) {
    TestDigitizer d(config(digiConfig("[0.0, 0.0, 0.0]")));
    const auto ids = digitest::firstIds(kEE, 40);
    VexCellInfoMap cells;
    std::vector<uint32_t> hit;
    for (const DetId& id : ids) {
      if (hit.size() == 3)
        break;
      hit.push_back(id.rawId());
      // The three hit cells get 10, 20 and 30 in the in-time crossing; the other ids have no entry
      // in the map and must give no frame.
      cells[id.rawId()].charge[9] = 10.f * float(hit.size());
    }
    auto out = std::make_unique<VexFrameCollection>();
    CLHEP::HepJamesRandom engine(2);
    d.run(out, cells, &digitest::section(kEE), ids, 0, &engine);
    // Only the three charged cells pass: threshold = target MIP value / 2 = 5 counts, gain 0, CCE 1.
    ASSERT_EQ(out->size(), 3u);
    out->sort();
    const float lsb = d.frontEnd().getADClsb();
    for (const auto& f : *out) {
      const auto& cell = cells.at(f.id().rawId());
      // With zero noise and a collection efficiency of 1, the trivial shaper reduces to the floor
      // of charge over LSB.
      EXPECT_EQ(f[2].data(), uint32_t(std::floor(cell.charge[9] / lsb)));
      EXPECT_EQ(f[2].gain(), 0u);
      EXPECT_EQ(cell.thickness, VexSiliconDetId(f.id()).type() + 1);
      EXPECT_EQ(cell.size, 1.0);
    }
  }

  TEST(VexDigitizerBase, NoiseTableIsDeterministicAndItsRowWraps) {
    // Two digitizers with equal configuration and engines of equal seed must fill identical
    // tables.
    TestDigitizer a(config(digiConfig("[0.5, 0.5, 0.5]", true))), b(config(digiConfig("[0.5, 0.5, 0.5]", true)));
    CLHEP::HepJamesRandom ea(77), eb(77);
    a.GenerateGaussianNoise(&ea, 0., 1.);
    b.GenerateGaussianNoise(&eb, 0., 1.);
    ASSERT_EQ(a.noiseTable()->size(), 200000u);
    EXPECT_EQ(*a.noiseTable(), *b.noiseTable());

    const DetId id = *digitest::firstIds(kEE, 1).begin();
    VexCellInfoMap cells;
    cells[id.rawId()].charge[9] = 20.f;
    // The second engine has the same seed and is not given to run, so it can replay the one
    // uniform draw that picks the table row.
    CLHEP::HepJamesRandom engine(5), copy(5);
    auto out = std::make_unique<VexFrameCollection>();
    a.run(out, cells, &digitest::section(kEE), {id}, 0, &engine);
    // The row: one uniform draw, plus the raw id, modulo the table size (the raw id alone wraps it).
    const uint64_t drawn = uint64_t(int64_t(copy.flat() * 199999.0));
    // The sum is taken in 64 bits, so a large raw id cannot wrap at 32 bits before the modulo. For
    // example, a sum of 200007 gives row 7.
    const uint64_t row = (drawn + id.rawId()) % 200000u;
    EXPECT_GE(drawn + id.rawId(), 200000u);
    // The table holds Gaussian values of width 1, so column 9 is scaled by the configured noise of
    // 0.5 before it is added to the charge of 20.
    const float noise = float((*a.noiseTable())[row][9] * 0.5f);
    const float charge = std::max(0.f, float(20.0 + noise));
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ((*out)[0][2].data(), uint32_t(std::floor(charge / a.frontEnd().getADClsb())));
    // A table made once is kept: the second event draws no new one.
    const auto table = a.noiseTable();
    a.run(out, cells, &digitest::section(kEE), {id}, 0, &engine);
    EXPECT_EQ(a.noiseTable(), table);
  }

  TEST(VexDigitizerBase, DoseScalingTakesGainThresholdAndPulseFromTheNoiseMap) {
    const std::string noise = R"({ "values": [0.3, 0.4, 0.5], "scaleByDose": true, "scaleByDoseAlgo": 0,
        "scaleByDoseFactor": 1.0, "doseMap": "digitization/noisemaps/data/VexelDoseMapTest.txt" })";
    const std::string maps = R"(, "ileakParam": { "ileakParam": [0.993, -42.668] },
        "cceParams": { "cceParamFine": [1.5e15, 5.862194, -0.14], "cceParamThin": [6.0e14, 7.74559, -0.20],
                       "cceParamThick": [3.0e14, 8.910353, -0.24] })";
    TestDigitizer d(config(digiConfig(noise, true, maps)));
    // With the noise switched off, what remains is the collection efficiency, gain, LSB and
    // threshold taken from the map.
    d.setNoiseTable(std::make_shared<VexDigitizerBase::NoiseTable>(200000));  // all zero: no noise
    const auto ids = digitest::firstIds(kEE, 30);
    VexCellInfoMap cells;
    for (const DetId& id : ids)
      cells[id.rawId()].charge[9] = 30.f;
    auto out = std::make_unique<VexFrameCollection>();
    CLHEP::HepJamesRandom engine(9);
    d.run(out, cells, &digitest::section(kEE), ids, 0, &engine);
    ASSERT_FALSE(out->empty());
    for (const auto& f : *out) {
      const auto core = d.siliconMap().getSiCellOpCharacteristicsCore(VexSiliconDetId(f.id()));
      const float lsb = float(d.siliconMap().getLSBPerGain()[core.gain]);
      const float maxADC = float(d.siliconMap().getMaxADCPerGain()[core.gain]);
      // The charge is first reduced by the collection efficiency and then capped at the range of
      // the chosen gain, both before the division. An efficiency of 0.5 would leave 15 of the 30
      // to be counted.
      const uint32_t count = uint32_t(std::floor(std::min(maxADC, float(30.0 * core.cce)) / lsb));
      EXPECT_EQ(f[2].gain(), core.gain);
      EXPECT_EQ(f[2].data(), count);
      // The comparison is strict: a count equal to the threshold leaves the bit clear.
      EXPECT_EQ(f[2].threshold(), count > core.thresholdADC);
    }
    // The model keeps the pulse of the last cell's gain.
    bool anyPulse = false;
    // The front end holds one pulse at a time, and the test does not track which cell was shaped
    // last. It therefore accepts the pulse of whichever gain occurs among the ids.
    for (const DetId& id : ids) {
      const auto core = d.siliconMap().getSiCellOpCharacteristicsCore(VexSiliconDetId(id));
      anyPulse |= d.frontEnd().getDefaultADCPulse() ==
                  d.siliconMap().adcPulseForGain(VexelSiNoiseMap<VexSiliconDetId>::GainRange_t(core.gain));
    }
    EXPECT_TRUE(anyPulse);
  }

  TEST(VexDigitizerBase, ThicknessListsAreCheckedAtConstruction) {
    struct Case {
      std::string noise, extra, names;
    };
    // Each case shortens one per-thickness list, and the error message must contain the key of
    // that list.
    const Case cases[] = {
        {"[0.3]", "", "noise_fC"},
        {"[0.3, 0.4]", "", "noise_fC"},
        {"[0.3, 0.4, 0.5]", R"(, "chargeCollectionEfficiencies": { "values": [1.0, 0.9] })",
         "chargeCollectionEfficiencies"},
    };
    for (const auto& c : cases) {
      try {
        TestDigitizer d(config(digiConfig(c.noise, false, c.extra)));
        ADD_FAILURE() << c.noise << c.extra;
      } catch (const vyr::Exception& e) {
        EXPECT_EQ(e.category(), "BadConfiguration");
        EXPECT_NE(e.message().find(c.names), std::string::npos) << e.message();
      }
    }
    // No "noise_fC" at all is one value for thickness 1 only: refused as well.
    auto text = digiConfig("0.3");
    // The text to remove is 17 characters long: a comma and a space, the ten of the quoted key, a
    // colon and a space, and the three of 0.3.
    text.replace(text.find(R"(, "noise_fC": 0.3)"), 17, "");
    EXPECT_THROW(TestDigitizer{config(text)}, vyr::Exception);
  }

  TEST(VexDigitizerBase, HadronicCalorimeterIdsAreSkipped) {
    TestDigitizer d(config(digiConfig("[0.0, 0.0, 0.0]")));
    VexCellInfoMap cells;
    const DetId hcal = HcalDetId(HcalBarrel, 1, 1, 1);
    // This charge is above those that pass in the zero-noise test, so a low signal cannot be what
    // keeps the output empty.
    cells[hcal.rawId()].charge[9] = 50.f;
    auto out = std::make_unique<VexFrameCollection>();
    CLHEP::HepJamesRandom engine(3);
    d.run(out, cells, &digitest::section(kEE), {hcal}, 0, &engine);
    EXPECT_TRUE(out->empty());
  }

}  // namespace
