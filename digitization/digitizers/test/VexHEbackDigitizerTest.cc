/*
 * Checks the scintillator digitizer by redoing its arithmetic with a second engine of the same
 * seed, so the tests must draw in the same order as the digitizer. digitizeOne builds a digitizer
 * from the text of hebConfig, runs one tile and returns the frames with the LSB; counts then turns
 * an expected charge into the code to compare. Frames hold samples 7 to 11, so index k stands for
 * crossing 7 + k. The last test pins the three models with checksums.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/RandPoissonQ.h>

#include <cmath>

#include "digitization/digitizers/VexDigitizerPluginFactory.h"
#include "digitization/digitizers/VexHEbackDigitizer.h"
#include "digitization/digitizers/test/DigitizerTestFixture.h"
#include "platform/framework/Exception.h"

namespace {

  const char* kHSc = VexelDetectorGeometry::kHScLabel;

  // With "keV2MIP" at 1 the cell charges are already in MIP, and 21 photo-electrons stand for one
  // MIP. Dose scaling is off, so noise and cross-talk come from the two arguments alone.
  std::string hebConfig(unsigned algo, double noiseMIP = 0., double xtalk = 0., double sdPixels = 0.,
                        double nTotalPE = 7500., bool thresholdFollowsMIP = true) {
    return R"({ "bxTime": 25.0, "NoiseGeneration_Method": false,
      "digiCfg": { "doTimeSamples": false, "thresholdFollowsMIP": )" +
           std::string(thresholdFollowsMIP ? "true" : "false") + R"(, "noise_fC": [1.0, 1.0, 1.0],
        "feCfg": { "@include": "VexHEB_feCfg.json" },
        "algo": )" +
           std::to_string(algo) + R"(, "keV2MIP": 1.0, "nPEperMIP": 21.0, "nTotalPE": )" + std::to_string(nTotalPE) +
           R"(, "sdPixels": )" + std::to_string(sdPixels) + R"(,
        "noise": { "sipmMap": "", "scaleByDose": false, "scaleByDoseAlgo": 0, "scaleByDoseFactor": 1.0,
                   "doseMap": "", "noise_MIP": )" +
           std::to_string(noiseMIP) + R"(, "referenceIdark": 0.5, "referenceXtalk": )" + std::to_string(xtalk) +
           " } } }";
  }

  // The LSB is copied out because the digitizer is destroyed when digitizeOne returns.
  struct Run {
    std::unique_ptr<VexFrameCollection> digis = std::make_unique<VexFrameCollection>();
    DetId id;
    float lsb = 0;
  };

  // Digitizes one tile with the given charges (MIP) per crossing.
  Run digitizeOne(const std::string& cfg, const std::array<float, 15>& charge, long seed) {
    auto d = VexDigitizerPluginFactory::get()->create("VexHEbackDigitizer", digitest::config(cfg));
    Run r;
    r.id = *digitest::firstIds(kHSc, 1).begin();
    r.lsb = d->frontEnd().getADClsb();
    VexCellInfoMap cells;
    cells[r.id.rawId()].charge = charge;
    CLHEP::HepJamesRandom engine(seed);
    // Type 1 leads to the digitizer's own algorithms; type 0 would take the default path of the
    // base.
    d->run(r.digis, cells, &digitest::section(kHSc), {r.id}, 1, &engine);
    return r;
  }

  // Repeats the front end's conversion: nothing at or below zero, then a cap just under 100, then
  // the floor. The cap is 100 times 0.999999, the same factor the shapers use for their default
  // ceiling.
  uint32_t counts(float q, float lsb) { return q <= 0.f ? 0u : uint32_t(std::floor(std::min(q, 99.9999f) / lsb)); }

  TEST(VexHEbackDigitizer, RefusesAZeroPixelCount) {
    try {
      VexHEbackDigitizer d(digitest::config(hebConfig(1, 0, 0, 0, 0.)));
      ADD_FAILURE();
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "BadConfiguration");
      EXPECT_NE(e.message().find("nTotalPE"), std::string::npos);
    }
    // Algorithm 0 with the usual pixel count must construct, which shows that the refusal above
    // comes from the zero.
    auto d = VexDigitizerPluginFactory::get()->create("VexHEbackDigitizer", digitest::config(hebConfig(0)));
    EXPECT_EQ(d->det(), 10);
    EXPECT_EQ(d->keV2fC(), 1.f);
  }

  TEST(VexHEbackDigitizer, UnknownAlgorithmDigitizesNothing) {
    std::array<float, 15> q{};
    q[9] = 10.f;
    EXPECT_TRUE(digitizeOne(hebConfig(3), q, 1).digis->empty());
  }

  TEST(VexHEbackDigitizer, EmptyDigitizationPassesAnyPositiveInTimeSample) {
    std::array<float, 15> q{};
    // A zero charge gives count 0, which does not exceed the threshold, so the frame is
    // suppressed.
    EXPECT_TRUE(digitizeOne(hebConfig(0), q, 1).digis->empty());
    q[9] = 5.f;
    q[10] = 1.f;
    const auto r = digitizeOne(hebConfig(0), q, 1);
    ASSERT_EQ(r.digis->size(), 1u);
    const auto& f = (*r.digis)[0];
    EXPECT_TRUE(f[2].threshold());
    EXPECT_EQ(f[2].data(), counts(5.f, r.lsb));
    EXPECT_EQ(f[3].data(), counts(1.f, r.lsb));
  }

  // The CALICE-like model worked by hand with a copy of the engine: Poisson photo-electrons,
  // saturation and its inverse, then the non-negative noise term, crossing by crossing.
  TEST(VexHEbackDigitizer, CaliceLikeFollowsTheSaturationLaw) {
    struct Case {
      double noise, xtalk;
    };
    for (const Case c : {Case{0., 0.}, Case{0.4, 0.}, Case{0.2, 0.05}}) {
      std::array<float, 15> q{};
      q[8] = 3.f;
      q[9] = 40.f;
      const auto r = digitizeOne(hebConfig(1, c.noise, c.xtalk), q, 17);
      // The copy must draw as the digitizer does: one Poisson number for each of the 15 crossings,
      // empty ones included, and a Gaussian after it only when noise is set. Skipping a crossing
      // would shift the later values.
      CLHEP::HepJamesRandom copy(17);
      const float N = 7500.f, x = float(c.xtalk), npeMip = 21.f;
      std::array<float, 15> expected{};
      for (int i = 0; i < 15; ++i) {
        const float npe = float(CLHEP::RandPoissonQ::shoot(&copy, double(q[i] * 1.f * npeMip)));
        const float e = std::exp(-npe / N);
        // Fired pixels are truncated to a whole number. Without cross-talk, 840 photo-electrons
        // (40 MIP) on 7500 pixels give 794.67, so 794 pixels.
        const float pixels = float(uint32_t(N * (1.f - e) / (1.f - x * e)));
        // The inverse undoes the saturation: 794 pixels give 7500 / 21 * ln(7500 / 6706), about
        // 39.96 MIP. When the pixels are exhausted the logarithm would divide by zero, so the
        // signal is set to 0.
        float signal = N == pixels ? 0.f : (N / npeMip) * std::log((N - x * pixels) / (N - pixels));
        if (c.noise != 0.)
          signal += std::max(0.f, float(c.noise * CLHEP::RandGaussQ::shoot(&copy, 0., 1.)));
        expected[i] = signal;
      }
      ASSERT_EQ(r.digis->size(), 1u) << c.noise;
      const auto& f = (*r.digis)[0];
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ(f[k].data(), counts(expected[7 + k], r.lsb)) << "sample " << 7 + k << " noise " << c.noise;
      // A mean of 840 photo-electrons spreads by about 29, or 1.4 MIP, so 3 MIP is roughly two
      // standard deviations. The seed is fixed, so the outcome does not vary between runs.
      EXPECT_NEAR(expected[9], 40.f, 3.f);
    }
  }

  TEST(VexHEbackDigitizer, RealisticSubtractsTheNoisePedestal) {
    std::array<float, 15> q{};
    q[9] = 20.f;
    for (bool follows : {true, false}) {
      const auto r = digitizeOne(hebConfig(2, 1.0, -1.0, 0., 7500., follows), q, 23);
      CLHEP::HepJamesRandom copy(23);
      // A noise of 1 MIP is 21 photo-electrons wide. A Poisson number has a variance equal to its
      // mean, so a mean of 441 gives that width.
      const float s = 21.f, sigma2 = 21.f * 21.f;
      std::array<float, 15> expected{};
      int pedestalOnly = 0;
      for (int i = 0; i < 15; ++i) {
        const long a = CLHEP::RandPoissonQ::shoot(&copy, double(q[i] * s));
        const long b = CLHEP::RandPoissonQ::shoot(&copy, double(sigma2));
        const float npe = float(uint32_t(a + b));  // negative cross-talk: no saturation
        // The in-time crossing has a mean of 420 + 441 photo-electrons. Taking off the pedestal of
        // 441 leaves about 20 MIP; when the threshold does not follow the MIP, the pedestal stays
        // and about 41 MIP is expected.
        expected[i] = (follows ? std::max(0.f, npe - sigma2) : npe) / s;
        pedestalOnly += follows && npe <= sigma2;
      }
      ASSERT_EQ(r.digis->size(), 1u);
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ((*r.digis)[0][k].data(), counts(expected[7 + k], r.lsb)) << k << " " << follows;
      if (follows) {
        EXPECT_GT(pedestalOnly, 0);  // some noise-only crossings fall to charge 0
      }
    }
  }

  // Golden words of the three models on the first 30 tiles of the test detector, seeded.
  TEST(VexHEbackDigitizer, SeededGoldenOutput) {
    const auto ids = digitest::firstIds(kHSc, 30);
    std::vector<uint32_t> words;
    for (unsigned algo : {0u, 1u, 2u}) {
      auto d = VexDigitizerPluginFactory::get()->create("VexHEbackDigitizer",
                                                        digitest::config(hebConfig(algo, 0.3, 0.01, 2.0)));
      VexCellInfoMap cells;
      int k = 0;
      // Every third tile gets a charge. The index is already incremented when it is used, so the
      // ten charges run 3, 6, 9 up to 30.
      for (const DetId& id : ids)
        if (k++ % 3 == 0)
          cells[id.rawId()].charge[9] = 2.f + float(k);
      // A new engine for each model keeps its checksum independent of how many numbers the models
      // before it drew.
      CLHEP::HepJamesRandom engine(2026);
      auto out = std::make_unique<VexFrameCollection>();
      d->run(out, cells, &digitest::section(kHSc), ids, 1, &engine);
      // The checksum multiplies by 31 at each step and so depends on the order of the frames,
      // which must be fixed first.
      out->sort();
      uint32_t sum = 0;
      for (const auto& f : *out)
        for (int i = 0; i < f.size(); ++i)
          sum = sum * 31u + f[i].raw() + f.id().rawId();
      words.push_back(uint32_t(out->size()));
      words.push_back(sum);
    }
    // Frame count and word checksum of the empty, CALICE-like and realistic models.
    EXPECT_EQ(words, (std::vector<uint32_t>{10u, 3193253050u, 18u, 2109210938u, 12u, 3161374476u}));
  }

}  // namespace
