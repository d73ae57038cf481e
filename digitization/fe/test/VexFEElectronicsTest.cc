// Configuration, the trivial and simple shapers and the time jitter of the front-end model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "digitization/fe/test/FETestHelpers.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"

using namespace fetest;

namespace {

  // The leading comma lets this text follow the keys that config() already has in its JSON object.
  // The third value, 0.5, is the in-time weight by which the others get divided.
  const std::string kPulse = ", \"adcPulse\": [0.1, 0.2, 0.5, 0.4, 0.2, 0.1], \"pulseAvgT\": [0, 1, 2, 3, 4, 5]";

  // Turns a thrown vyr::Exception into "category|message", so one string prefix can check both
  // parts. Other exception types pass through and fail the calling test. The text for the quiet
  // case has no bar, so it cannot match an expected "category|" prefix.
  std::string category(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.category() + "|" + e.message();
    }
    return "no exception";
  }

}  // namespace

// Each weight is divided by the third one: 0.1 / 0.5 = 0.2, 0.4 / 0.5 = 0.8, and the in-time
// weight itself becomes 1.
TEST(VexFEElectronics, PulseIsNormalisedToItsInTimeWeight) {
  FE fe(config(1, kPulse));
  const FE::Pulse expected{0.2f, 0.4f, 1.f, 0.8f, 0.4f, 0.2f};
  for (int k = 0; k < 6; ++k)
    EXPECT_FLOAT_EQ(fe.getDefaultADCPulse()[k], expected[k]) << k;
  // The average times are kept as configured; dividing them by 0.5 as well would give 6 here.
  EXPECT_FLOAT_EQ(fe.getPulseAvgT()[3], 3.f);
}

TEST(VexFEElectronics, RangesAndLogLines) {
  // The capture has to exist before the front end is built, because the messages checked below are
  // logged by the constructor.
  edm::test::LogCapture capture;
  FE fe(config(0));
  EXPECT_FLOAT_EQ(fe.getADClsb(), 100.f / 1024);
  EXPECT_FLOAT_EQ(fe.getMaxADC(), 100.f);
  // The LSB comes from the full 10000 fC range over 2^12 counts, about 2.44 fC, and not from the
  // slightly lowered maximum.
  EXPECT_FLOAT_EQ(fe.getTDClsb(), 10000.f / 4096);
  // 10000 less one part in a million is 9999.99. The gap of 0.01 is wider than the four float
  // steps the comparison tolerates (about 0.004 at this size), so an unlowered maximum would fail.
  EXPECT_FLOAT_EQ(fe.getMaxTDC(), 9999.99f);
  const auto messages = capture.messages();
  // An assertion, not an expectation: with fewer messages the indexing below would read past the
  // end.
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages)
    EXPECT_EQ(m.category, "VexFE");
  // rfind with start position 0 can match at the beginning alone, which makes it a prefix test: 0
  // on success, npos otherwise.
  EXPECT_EQ(messages[0].text.rfind("[VexFEElectronics] running with version 0", 0), 0u) << messages[0].text;
  EXPECT_NE(messages[1].text.find("10 bit ADC defined with LSB="), std::string::npos) << messages[1].text;
  EXPECT_NE(messages[2].text.find(" (NB lowered by 1 part in a million)"), std::string::npos) << messages[2].text;
}

TEST(VexFEElectronics, OptionalKeysAreStored) {
  FE fe(config(0,
               ", \"targetMIPvalue_ADC\": 10, \"adcThreshold_fC\": 0.6, \"tdcOnset_fC\": 60,"
               " \"tdcForToAOnset_fC\": [1, 2, 3], \"toaMode\": 1"));
  EXPECT_EQ(fe.getTargetMipValue(), 10u);
  EXPECT_FLOAT_EQ(fe.getADCThreshold(), 0.6f);
  EXPECT_FLOAT_EQ(fe.getTDCOnset(), 60.f);
  EXPECT_FLOAT_EQ(fe.getTDCForToAOnset()[2], 3.f);
  EXPECT_EQ(fe.toaMode(), 1u);
  // Replaces the LSB directly, without going through a full scale and a bit count as the TDC
  // setter below does.
  fe.setADClsb(0.5f);
  EXPECT_FLOAT_EQ(fe.getADClsb(), 0.5f);
  // The TDC setter takes a full scale and derives the LSB from it: 4096 fC over 2^12 counts is 1
  // fC.
  fe.setTDCfsc(4096.f);
  EXPECT_FLOAT_EQ(fe.getTDClsb(), 1.f);
}

TEST(VexFEElectronics, BadConfigurations) {
  const std::string drain = constantDrain(30);
  struct Case {
    std::string what;
    std::string json;
    std::string expected;  // start of "category|message"
  };
  // Each configuration breaks one rule and names the start of the resulting error. The short pulse
  // also lacks "adcNbits" yet expects the pulse message, so the pulse length must be checked
  // before the ADC bits. The leading space in the wrong-size messages belongs to the text and has
  // to match. The ToA lists fail with one, two and four entries; three are needed.
  const std::vector<Case> cases = {
      {"no ADC bits", "{\"fwVersion\": 0}", "BadConfiguration|VexFEElectronics: \"adcNbits\" is missing"},
      {"zero in-time pulse weight",
       "{\"fwVersion\": 1, \"adcNbits\": 10, \"adcSaturation_fC\": 100, \"adcPulse\": [1, 1, 0, 1, 0, 0],"
       " \"pulseAvgT\": [0, 0, 0, 0, 0, 0]}",
       "BadConfiguration|VexFEElectronics: the third \"adcPulse\" value"},
      {"short pulse", "{\"fwVersion\": 1, \"adcPulse\": [1, 1, 1], \"pulseAvgT\": [0, 0, 0]}",
       "BadConfiguration|VexFEElectronics: \"adcPulse\" needs 6 values"},
      {"zero ADC saturation", "{\"fwVersion\": 0, \"adcNbits\": 10, \"adcSaturation_fC\": 0}",
       "BadConfiguration|VexFEElectronics: \"adcSaturation_fC\" must be a positive number"},
      {"ToA thresholds", "{\"fwVersion\": 0, \"adcNbits\": 10, \"adcSaturation_fC\": 100, \"tdcForToAOnset_fC\": [1]}",
       "BadConfiguration| VexFEElectronics wrong size for ToA thresholds "},
      {"jitter noise", "{\"fwVersion\": 0, \"adcNbits\": 10, \"adcSaturation_fC\": 100, \"jitterNoise_ns\": [1, 2]}",
       "BadConfiguration| VexFEElectronics wrong size for ToA jitterNoise "},
      {"jitter constant",
       "{\"fwVersion\": 0, \"adcNbits\": 10, \"adcSaturation_fC\": 100, \"jitterConstant_ns\": [1, 2, 3, 4]}",
       "BadConfiguration| VexFEElectronics wrong size for ToA jitterConstant "},
      {"short drain law",
       "{\"fwVersion\": 2, \"adcNbits\": 10, \"adcSaturation_fC\": 100,"
       " \"tdcChargeDrainParameterisation\": [1, 2, 3]}",
       "BadConfiguration|VexFEElectronics: firmware version 2 needs 12"},
      {"zero decay time", "{\"fwVersion\": 2, \"adcNbits\": 10, \"adcSaturation_fC\": 100" + constantDrain(30, 0) + "}",
       "BadConfiguration|VexFEElectronics: the decay time"},
  };
  for (const auto& c : cases) {
    // The object is built inside the lambda so that an exception from its constructor reaches
    // category().
    const auto got = category([&] { FE fe(edm::ParameterSet::fromJsonText(c.json)); });
    EXPECT_EQ(got.rfind(c.expected, 0), 0u) << c.what << ": " << got;
  }
}

// These failures come out as edm::Exception, unlike a missing "adcNbits", which the table above
// expects as a "BadConfiguration" of the class itself. The cases are no firmware version, no ADC
// saturation, a pulse without its times and a negative version.
TEST(VexFEElectronics, MissingRequiredKeysAreFrameworkErrors) {
  EXPECT_THROW(FE(edm::ParameterSet::fromJsonText("{\"adcNbits\": 10, \"adcSaturation_fC\": 100}")), edm::Exception);
  EXPECT_THROW(FE(edm::ParameterSet::fromJsonText("{\"fwVersion\": 0, \"adcNbits\": 10}")), edm::Exception);
  // The pulse has six values and a third weight of 1, so it passes its own checks and the absent
  // "pulseAvgT" is what fails.
  EXPECT_THROW(FE(edm::ParameterSet::fromJsonText("{\"fwVersion\": 1, \"adcNbits\": 10, \"adcSaturation_fC\": 100,"
                                                  " \"adcPulse\": [0, 0, 1, 0, 0, 0]}")),
               edm::Exception);
  EXPECT_THROW(FE(edm::ParameterSet::fromJsonText("{\"fwVersion\": -1, \"adcNbits\": 10, \"adcSaturation_fC\": 100}")),
               edm::Exception);
}

TEST(VexFEElectronics, TdcFullScaleNeedsTdcBits) {
  // A configuration without TDC keys is accepted at construction; the error appears when a TDC
  // full scale is set, since there is no bit count to derive an LSB from.
  FE fe(edm::ParameterSet::fromJsonText("{\"fwVersion\": 0, \"adcNbits\": 10, \"adcSaturation_fC\": 100}"));
  EXPECT_EQ(category([&] { fe.setTDCfsc(1000.f); }).rfind("BadConfiguration|", 0), 0u);
  FE withTdc(config(0));
  // With TDC bits present, a full scale of zero is still refused.
  EXPECT_EQ(category([&] { withTdc.setTDCfsc(0.f); }).rfind("BadConfiguration|", 0), 0u);
}

TEST(VexFEElectronics, TrivialShaperDigitizesEachCrossing) {
  FE fe(config(0));
  auto f = frame();
  auto q = zeros();
  q[0] = 1000.f;  // saturates one part in a million below the range: 1023
  q[1] = 50.f;    // 512 counts of 100/1024 fC
  // 100/1024 is 25/256, exact in binary, so this charge and the next are exact multiples of the
  // LSB and no rounding can move them across the threshold of 10.
  q[2] = 10.f * 100.f / 1024;
  q[3] = 11.f * 100.f / 1024;
  // The -1 arguments select the configured LSB and maximum. The first charge is clipped to 99.9999
  // fC, or 1023.999 counts, which truncates to 1023; clipping at the full 100 fC would give 1024,
  // one more than ten bits hold.
  fe.runTrivialShaper(f, q, 10, -1, 17, -1);
  EXPECT_EQ(f[0].data(), 1023u);
  EXPECT_EQ(f[1].data(), 512u);
  EXPECT_EQ(f[2].data(), 10u);
  EXPECT_FALSE(f[2].threshold()) << "a count equal to the threshold does not pass";
  EXPECT_EQ(f[3].data(), 11u);
  EXPECT_TRUE(f[3].threshold());
  // The loop covers the empty crossings too: they also carry the gain and have no time of arrival.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(f[i].gain(), 1u) << "gain 17 keeps its low four bits";
    EXPECT_FALSE(f[i].mode());
    EXPECT_FALSE(f[i].getToAValid());
    EXPECT_EQ(f[i].toa(), 0u);
  }
  // An explicit lsb and maximum replace the configured ones.
  fe.runTrivialShaper(f, q, 0, 1.f, 0, 20.f);
  EXPECT_EQ(f[0].data(), 20u);
  EXPECT_EQ(f[1].data(), 20u);
}

// Pulse entry k of a charge in crossing c lands in sample c + k - 2, so entry 2 is in time. From
// crossing 0 the first two entries would fall before the frame, and from crossing 14 the last
// three after it; those parts are dropped and not wrapped round.
TEST(VexFEElectronics, SimpleShaperSpreadsWithThePulse) {
  FE fe(config(1));
  const FE::Pulse pulse{0.05f, 0.1f, 1.f, 0.5f, 0.25f, 0.125f};
  struct Case {
    int crossing;
    std::vector<std::pair<int, float>> expected;  // sample, weight
  };
  const std::vector<Case> cases = {
      {0, {{0, pulse[2]}, {1, pulse[3]}, {2, pulse[4]}, {3, pulse[5]}}},
      {14, {{12, pulse[0]}, {13, pulse[1]}, {14, pulse[2]}}},
  };
  for (const auto& c : cases) {
    auto f = frame();
    auto q = zeros();
    q[c.crossing] = 10.f;
    // The explicit pulse is used in place of the configured one. With 10 fC and an LSB of 0.01 fC,
    // a weight of 0.25 gives 250 counts, and the maximum of 1000 fC stays out of play.
    fe.runSimpleShaper(f, q, 0, 0.01f, 0, 1000.f, pulse);
    std::array<uint32_t, 15> expected{};
    for (auto [s, w] : c.expected)
      expected[s] = uint32_t(std::floor(10.f * w / 0.01f));
    for (int i = 0; i < 15; ++i)
      EXPECT_EQ(f[i].data(), expected[i]) << "crossing " << c.crossing << " sample " << i;
  }
}

TEST(VexFEElectronics, ShortFramesKeepTheirSize) {
  FE fe(config(1, kPulse));
  auto f = frame(5);
  auto q = zeros();
  // Charge is present in crossings beyond the five samples of the frame, so a shaper that followed
  // the charge array would run past the end or grow the frame.
  q.fill(10.f);
  fe.runSimpleShaper(f, q, 0, -1, 0, -1);
  EXPECT_EQ(f.size(), 5);
  fe.runTrivialShaper(f, q, 0, -1, 0, -1);
  EXPECT_EQ(f.size(), 5);
  // 10 fC over 100/1024 fC is 102.4, truncated to 102.
  EXPECT_EQ(f[4].data(), 102u);
}

TEST(VexFEElectronics, RunShaperFollowsTheFirmwareVersion) {
  auto q = zeros();
  q[8] = 20.f;
  q[9] = 40.f;
  auto t = zeros();
  // Version 1 selects the simple shaper; 0 and the otherwise unused number 7 both end up in the
  // trivial one.
  for (unsigned version : {0u, 1u, 7u}) {
    FE fe(config(version, kPulse));
    // Separate frames keep the dispatched result independent of the direct call it is compared
    // with.
    auto viaRun = frame(), direct = frame();
    fe.runShaper(viaRun, q, t, nullptr, 2, -1, 3, -1, 1);
    if (version == 1)
      fe.runSimpleShaper(direct, q, 2, -1, 3, -1);
    else
      fe.runTrivialShaper(direct, q, 2, -1, 3, -1);
    for (int i = 0; i < 15; ++i)
      EXPECT_EQ(viaRun[i], direct[i]) << "version " << version << " sample " << i;
  }
}

TEST(VexFEElectronics, TimeJitterUsesTheThicknessEntries) {
  FE fe(config(0, ", \"jitterNoise_ns\": [1, 4, 9], \"jitterConstant_ns\": [0.1, 0.2, 0.3]"));
  // Thickness counts from 1, so thickness 2 reads the second entry of the noise values and of both
  // jitter lists. The jitter entries enter the sum as given, without being squared.
  fe.SetNoiseValues({0.5f, 2.f, 3.f});
  // thickness 2: sqrt(4 / (8 / 2)^2 + 0.2)
  EXPECT_FLOAT_EQ(fe.getTimeJitter(8.f, 2), std::sqrt(4.f / 16.f + 0.2f));
  // The first noise value is 0.5, so the ratio is 1 / 0.5 = 2 and its square gives the 4.
  EXPECT_FLOAT_EQ(fe.getTimeJitter(1.f, 1), std::sqrt(1.f / 4.f + 0.1f));
  EXPECT_THROW(fe.getTimeJitter(8.f, 0), std::out_of_range);
  EXPECT_THROW(fe.getTimeJitter(8.f, 4), std::out_of_range);
  // The noise list can be shorter than three, and its length then limits which thicknesses may be
  // asked for: with one value, thickness 1 works and 2 throws.
  FE fewNoise(config(0));
  fewNoise.SetNoiseValues({1.f});
  EXPECT_NO_THROW(fewNoise.getTimeJitter(8.f, 1));
  EXPECT_THROW(fewNoise.getTimeJitter(8.f, 2), std::out_of_range);
}

// A second call adds to the list and does not replace it. Thickness 1 would therefore go on using
// the first value ever set.
TEST(VexFEElectronics, NoiseValuesAppend) {
  FE fe(config(0));
  fe.SetNoiseValues({1.f, 2.f});
  fe.SetNoiseValues({3.f});
  EXPECT_EQ(fe.getNoiseValues(), (std::vector<float>{1.f, 2.f, 3.f}));
}

// The shaper is a template over the frame type. The detector id must not affect the result: 50 fC
// gives 512 counts for both.
TEST(VexFEElectronics, OtherFrameTypesShapeAlike) {
  VexFEElectronics<VexDataFrame<HcalDetId, VexSample>> hcal(config(0));
  VexFEElectronics<VexDataFrame<VexelDetId, VexSample>> older(config(0));
  VexDataFrame<HcalDetId, VexSample> fh(HcalDetId(), 15);
  VexDataFrame<VexelDetId, VexSample> fo(VexelDetId(), 15);
  auto q = zeros();
  q[9] = 50.f;
  hcal.runTrivialShaper(fh, q, 0, -1, 0, -1);
  older.runTrivialShaper(fo, q, 0, -1, 0, -1);
  EXPECT_EQ(fh[9].data(), 512u);
  EXPECT_EQ(fo[9].data(), 512u);
}
