// Time-over-threshold shaping of the front-end model.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "CLHEP/Random/JamesRandom.h"
#include "digitization/fe/test/FETestHelpers.h"
#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"

using namespace fetest;

namespace {

  // Both LSBs follow from the ranges in fetest::config() and must change together with them.
  constexpr float kLSB = 100.f / 1024;
  constexpr float kTdcLSB = 10000.f / 4096;
  // Tap 2 weights the charge's own crossing, tap 3 the next one and tap 4 the one after. Taps 0
  // and 1 are zero, so no charge reaches earlier samples.
  const std::string kPulse = ", \"adcPulse\": [0, 0, 1, 0.5, 0.25, 0], \"pulseAvgT\": [0, 0, 0, 0, 0, 0]";

  // Onset 60 fC; a drain law of constant drain time T.
  FE totModel(double T, const std::string& extra = "") {
    return FE(config(2, kPulse + ", \"tdcOnset_fC\": 60" + constantDrain(T) + extra));
  }

  // A busy sample has only the mode bit (30) and the gain (from bit 22) set: no threshold bit, no
  // data and no arrival code.
  uint32_t busyWord(uint32_t gain) { return (1u << 30) | (gain << 22); }

  // What the leak of a time-over-threshold sample adds to the crossing after its busy window.
  float leak(float T, int busy) { return float(60.0 * double(std::exp((T - 25.f * busy) / 5.f))); }

}  // namespace

// Sample 7 collects 99 + 0.5 * 80 + 0.25 * 35 = 147.75 fC, so the comparison also covers charge
// beyond the 100 fC maximum.
TEST(ShaperWithToT, BelowTheOnsetItEqualsTheSimpleShaper) {
  FE fe = totModel(30);
  auto q = zeros();
  // The values 80, 99 and 60 reach the configured 60 fC onset; only the maximum of 100 passed
  // below keeps them in the ADC.
  const float values[15] = {0, 1, 5, 20, 0, 35, 80, 99, 42, 12, 0.5f, 0, 3, 7, 60};
  for (int i = 0; i < 15; ++i)
    q[i] = values[i];
  // An arrival time of 0 in sample 9 means no random draw, which is why the engine may be null
  // here.
  auto times = zeros();
  auto tot = frame(), simple = frame();
  // A non-negative maximum is also the onset: every charge here lies below 100 fC.
  fe.runShaperWithToT(tot, q, times, nullptr, 40, 0.1f, 3, 100.f, 1, -1.f);
  fe.runSimpleShaper(simple, q, 40, 0.1f, 3, 100.f);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(tot[i], simple[i]) << i;
    EXPECT_EQ(tot[i].toa(), 0u);
  }
}

TEST(ShaperWithToT, ChargeExactlyAtTheOnsetIsTimeOverThreshold) {
  FE fe = totModel(10);
  auto q = zeros();
  q[4] = 60.f;
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 2, -1, 1, -1.f);
  EXPECT_TRUE(f[4].mode());
  EXPECT_TRUE(f[4].threshold());
  // The TDC counts charge above the onset, so 60 - 60 fC gives 0 while the mode and threshold bits
  // are still set.
  EXPECT_EQ(f[4].data(), 0u);
  EXPECT_EQ(f[4].gain(), 2u);
  // busy = floor(10 / 25) + 1 = 1: the remainder leaks into sample 5.
  EXPECT_FALSE(f[5].mode());
  // The leak is 60 * exp((10 - 25) / 5) = 2.99 fC, or 30 counts. The pulse tail of the 60 fC
  // charge is not added; tap 3 alone would bring 30 fC, about 307 counts.
  EXPECT_EQ(f[5].data(), uint32_t(std::floor(leak(10, 1) / kLSB)));
}

TEST(ShaperWithToT, ADCSaturatesAtTheConfiguredSaturationWithoutMaximum) {
  // With the onset at 200 fC the 150 fC charge stays in the ADC and is clipped to 100 fC. That is
  // exactly 1024 LSBs, one more than a 10-bit count can hold.
  FE fe(config(2, kPulse + ", \"tdcOnset_fC\": 200" + constantDrain(10)));
  auto q = zeros();
  q[9] = 150.f;
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f);
  EXPECT_FALSE(f[9].mode());
  EXPECT_EQ(f[9].data(), 1024u) << "100 fC itself, not lowered by one part in a million";
}

TEST(ShaperWithToT, BusyRunAtTheFrameEnd) {
  FE fe = totModel(30);  // busy = floor(30 / 25) + 1 = 2
  auto q = zeros();
  // The window covers samples 13 and 14, so sample 13 measures 100 + 20 = 120 fC, giving 24 TDC
  // counts. The leak would belong to sample 15, which the frame does not have.
  q[13] = 100.f;
  q[14] = 20.f;
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 5, -1, 1, -1.f);
  EXPECT_EQ(f[14].raw(), busyWord(5));
  EXPECT_TRUE(f[13].mode());
  EXPECT_EQ(f[13].data(), uint32_t(std::floor((120.f - 60.f) / kTdcLSB)));
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(f[i].data(), 0u) << "nothing leaks or spreads backwards, sample " << i;
}

TEST(ShaperWithToT, BusyChargeIsAbsorbedAndEarlierCrossingsContribute) {
  FE fe = totModel(60);  // busy = 3: samples 6 and 7
  auto q = zeros();
  q[4] = 20.f;   // an ADC sample two crossings before: pulse[3] of it joins the total
  q[5] = 500.f;  // time over threshold
  q[6] = 300.f;  // above the onset, but busy: absorbed, never spread
  q[7] = 10.f;
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f);
  EXPECT_TRUE(f[5].mode());
  // The total is 500 + 300 + 10 fC from the window plus 0.5 * 20 fC from sample 4, hence 820 fC
  // and 311 counts. Sample 4 still reports its own 20 fC below.
  EXPECT_EQ(f[5].data(), uint32_t(std::floor((820.f - 60.f) / kTdcLSB)));
  EXPECT_EQ(f[6].raw(), busyWord(0));
  EXPECT_EQ(f[7].raw(), busyWord(0));
  EXPECT_EQ(f[4].data(), uint32_t(std::floor(20.f / kLSB)));
  // Only the leak arrives here, 30 counts. Had the absorbed charge been spread, tap 4 would add 75
  // fC from sample 6 and tap 3 another 5 fC from sample 7.
  EXPECT_EQ(f[8].data(), uint32_t(std::floor(leak(60, 3) / kLSB)));
  EXPECT_EQ(f[9].data(), 0u);
}

TEST(ShaperWithToT, TimeOfArrivalWindow) {
  // No jitter and no TDC resolution: the arrival time is used as it is, without a draw.
  FE fe = totModel(10, ", \"toaLSB_ns\": 0.025, \"tdcResolutionInPs\": 0");
  // getTimeJitter throws std::out_of_range for a thickness without a noise entry, so each of the
  // three gets one.
  fe.SetNoiseValues({1.f, 1.f, 1.f});
  struct Case {
    float t;
    bool fired;
    uint32_t code;
  };
  // The window is open at 0 and closed at 25 ns. The code is the time over 0.025 ns, rounded down;
  // 25.001 ns keeps code 1000 but loses the valid flag, and a negative time gives code 0.
  const std::vector<Case> cases = {
      {25.f, true, 1000}, {25.001f, false, 1000}, {12.5f, true, 500}, {-0.001f, false, 0}, {0.f, false, 0}};
  for (const auto& c : cases) {
    auto q = zeros();
    q[9] = 10.f;
    q[3] = 5.f;
    auto times = zeros();
    times[9] = c.t;
    auto f = frame();
    fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f);
    EXPECT_EQ(f[9].getToAValid(), c.fired) << c.t;
    for (int i = 0; i < 15; ++i) {
      // The code is common to the whole frame, whereas only the in-time sample can carry the valid
      // flag.
      EXPECT_EQ(f[i].toa(), c.code) << "t " << c.t << " sample " << i;
      if (i != 9) {
        EXPECT_FALSE(f[i].getToAValid());
      }
    }
  }
}

TEST(ShaperWithToT, NoDrawWithoutArrivalTime) {
  FE fe = totModel(10, ", \"jitterNoise_ns\": [1, 1, 1], \"jitterConstant_ns\": [0.1, 0.1, 0.1]");
  fe.SetNoiseValues({1.f, 1.f, 1.f});
  auto q = zeros();
  q[9] = 80.f;
  auto times = zeros();
  // Two engines with the same seed yield the same sequence, so equal first numbers after the call
  // show that the shaper took none.
  CLHEP::HepJamesRandom engine(99), reference(99);
  auto f = frame();
  fe.runShaperWithToT(f, q, times, &engine, 0, -1, 0, -1, 1, -1.f);
  EXPECT_EQ(engine.flat(), reference.flat()) << "the engine must not have been used";
  for (int i = 0; i < 15; ++i)
    EXPECT_FALSE(f[i].getToAValid()) << i;
  // With an arrival time the draw needs an engine.
  times[9] = 5.f;
  EXPECT_THROW(fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f), vyr::Exception);
}

TEST(ShaperWithToT, JitterErrorsLeaveTheFrameUnwritten) {
  FE fe = totModel(10);
  fe.SetNoiseValues({1.f});
  auto q = zeros();
  q[9] = 10.f;
  auto times = zeros();
  times[9] = 3.f;
  auto f = frame();
  // This marker word reveals any write: the arrival time has to be worked out, and its errors
  // thrown, before the first sample is stored.
  f[9] = VexSample(0x123u);
  CLHEP::HepJamesRandom engine(1);
  // Thickness 4 is outside the range 1 to 3; thickness 2 below is within it but has no noise
  // entry, as only one was set.
  EXPECT_THROW(fe.runShaperWithToT(f, q, times, &engine, 0, -1, 0, -1, 4, -1.f), std::out_of_range);
  EXPECT_THROW(fe.runShaperWithToT(f, q, times, &engine, 0, -1, 0, -1, 2, -1.f), std::out_of_range);
  EXPECT_EQ(f[9].raw(), 0x123u);
}

TEST(ShaperWithToT, BusyIterationIsBoundedForAFallingDrainLaw) {
  // Drain time falls with charge: 400 ns for 0.1 pC, negative from 0.5 pC on. The busy window
  // would swing between the whole frame and one crossing for ever; it stops after 15 passes.
  FE fe(config(2, kPulse + ", \"tdcOnset_fC\": 60, \"tdcChargeDrainParameterisation\":"
                           " [0, -1000, 500, 1, 0, 0, -1000, 2, 0, 0, -1000, 5]"));
  // One crossing holds 0.1 pC, so 500 - 100 = 400 ns asks for 17 crossings. Absorbing the whole
  // frame makes 1.5 pC, where the law gives -1000 ns and the window falls back to one crossing.
  // The words expected below belong to the wide window.
  auto q = zeros();
  q.fill(100.f);
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f);
  EXPECT_TRUE(f[0].mode());
  EXPECT_TRUE(f[0].threshold());
  for (int i = 1; i < 15; ++i)
    EXPECT_EQ(f[i].raw(), busyWord(0)) << i;
}

TEST(ShaperWithToT, ChipWithoutTdcRangeGivesNoTdcCount) {
  // Without a TDC bit count and full scale there is no TDC LSB to divide by. The sample is still
  // marked as time over threshold, but its data stays 0.
  FE fe(
      edm::ParameterSet::fromJsonText("{\"fwVersion\": 2, \"adcNbits\": 10, \"adcSaturation_fC\": 100,"
                                      " \"tdcOnset_fC\": 60" +
                                      constantDrain(10) + "}"));
  auto q = zeros();
  q[9] = 500.f;
  auto times = zeros();
  auto f = frame();
  fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f);
  EXPECT_TRUE(f[9].mode());
  EXPECT_EQ(f[9].data(), 0u);
}

TEST(ShaperWithToT, NeedsTheDrainLawWhenCalledDirectly) {
  // Firmware 0 can be built without a drain law, so the direct call has to check for it, even when
  // every charge is zero.
  FE fe(config(0));
  auto q = zeros();
  auto times = zeros();
  auto f = frame();
  EXPECT_THROW_CATEGORY(fe.runShaperWithToT(f, q, times, nullptr, 0, -1, 0, -1, 1, -1.f), "BadConfiguration");
}

TEST(ShaperWithToT, GoldenWordsOfTheDefaultSiliconChip) {
  // The words depend on the configuration file, the noise values, the engine's seed and the number
  // of draws before the jitter; changing one of them can change the arrival code.
  FE fe(edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/digitization/fe/data/VexSilicon_feCfg.json"));
  fe.SetNoiseValues({0.32f, 0.39f, 0.44f});
  CLHEP::HepJamesRandom engine(20231);
  const float charges[15] = {0, 0, 0, 0, 0, 2.5f, 0, 8, 35, 180, 25, 4, 70, 1, 0};
  auto q = zeros();
  for (int i = 0; i < 15; ++i)
    q[i] = charges[i];
  auto times = zeros();
  times[9] = 3.2f;
  auto f = frame();
  fe.runShaper(f, q, times, &engine, 5, -1, 0, -1, 2);
  // Bit 31 is the threshold flag, bit 30 the mode and bit 29 the valid arrival time, set in sample
  // 9 alone. The arrival code 0x145 is in every word except busy sample 10. Sample 14 has 2
  // counts, below the threshold of 5, and so lacks bit 31.
  const uint32_t golden[15] = {0x145000,   0x145000,   0x145000,   0x145000,   0x145000,
                               0x80145019, 0x80145006, 0x80145052, 0x8014517b, 0xe014503f,
                               0x40000000, 0x80145066, 0xc0145004, 0x80145123, 0x145002};
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(f[i].raw(), golden[i]) << i << ": 0x" << std::hex << f[i].raw();
}
