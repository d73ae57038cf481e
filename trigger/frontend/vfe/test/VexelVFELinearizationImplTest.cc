/*
 * Checks the conversion of digitized samples into linear counts, using steps chosen so that the
 * expected counts can be worked out by hand. Small helpers build a configuration and frames; a
 * table then covers the ADC and time-over-threshold branches and the out-of-time corrections.
 * Further tests compare every 10-bit ADC value with a directly computed rounding, push amplitudes
 * past the output range, and check the order of the output list and the refusal of bad
 * configurations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/frontend/vfe/VexelVFELinearizationImpl.h"

namespace {

  // ADC LSB 1, TDC LSB 2, onset 60 (so every time-over-threshold amplitude gains 61), two
  // output counts per charge unit, 16-bit output.
  edm::ParameterSet config(unsigned linnBits = 16, double linLSB = 0.5) {
    // The steps follow from the full scales: 1024 / 2^10 = 1 for the ADC and 8192 / 2^12 = 2 for
    // the time-over-threshold counter. The offset is floor(60 / 1) + 1 = 61.
    edm::ParameterSet p;
    p.addParameter<double>("linLSB", linLSB);
    p.addParameter<double>("adcsaturation", 1024.);
    p.addParameter<unsigned>("adcnBits", 10);
    p.addParameter<double>("tdcsaturation", 8192.);
    p.addParameter<unsigned>("tdcnBits", 12);
    p.addParameter<double>("tdcOnset", 60.);
    p.addParameter<unsigned>("linnBits", linnBits);
    // In sample order: -0.25 weighs the sample at position 0, two crossings before, and -0.5 the
    // one at position 1.
    p.addParameter<std::vector<double>>("oot_coefficients", {-0.25, -0.5});
    return p;
  }

  // One sample: whether it is in time-over-threshold mode, and its raw count.
  struct S {
    bool tot;
    unsigned data;
  };

  // Samples go in by position, so a caller must give at least three: the linearization reads
  // positions 0 to 2.
  VexDigiFrame frame(uint32_t id, std::vector<S> samples) {
    VexDigiFrame f(DetId(id), int(samples.size()));
    for (unsigned i = 0; i < samples.size(); ++i) {
      VexSample s;
      s.set(true, samples[i].tot, 0, uint16_t(samples[i].data));
      f[int(i)] = s;
    }
    return f;
  }

  struct Case {
    const char* what;
    std::vector<S> samples;  // positions 0, 1, 2 (in time)
    uint32_t expected;
  };

  class LinearizationCases : public ::testing::TestWithParam<Case> {};

  TEST_P(LinearizationCases, InTimeSample) {
    const VexelVFELinearizationImpl lin(config());
    const auto& c = GetParam();
    std::vector<std::pair<DetId, uint32_t>> out;
    lin.linearize({frame(0x81000001, c.samples)}, out);
    // An expected 0 stands for no entry at all, since linearize leaves out cells with amplitude 0.
    if (c.expected == 0) {
      EXPECT_TRUE(out.empty()) << c.what;
    } else {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out[0].first.rawId(), 0x81000001u);
      EXPECT_EQ(out[0].second, c.expected) << c.what;
    }
  }

  // With both corrections, 100 - 20 * 0.5 - 40 * 0.25 = 80, which is 160 counts of 0.5. The
  // time-over-threshold sample 100 gives 100 * 2 + 61 = 261, so 522 counts. The half-count row has
  // 1 - 3 * 0.25 = 0.25, exactly 0.5 counts, and rounds up to 1.
  INSTANTIATE_TEST_SUITE_P(
      Table, LinearizationCases,
      ::testing::Values(
          Case{"plain ADC sample", {{false, 0}, {false, 0}, {false, 100}}, 200},
          Case{"both out-of-time corrections", {{false, 40}, {false, 20}, {false, 100}}, 160},
          Case{"previous sample in ToT mode: no correction at all", {{false, 40}, {true, 20}, {false, 100}}, 200},
          Case{"sample two before in ToT mode: only the previous crossing's correction",
               {{true, 40}, {false, 20}, {false, 100}},
               180},
          Case{"negative corrected amplitude is dropped", {{false, 400}, {false, 400}, {false, 100}}, 0},
          Case{"ToT sample with data 0 still carries the onset", {{false, 0}, {false, 0}, {true, 0}}, 122},
          Case{"ToT sample ignores the earlier samples", {{false, 400}, {false, 400}, {true, 100}}, 522},
          Case{"exactly n + 0.5 counts rounds up", {{false, 3}, {false, 0}, {false, 1}}, 1},
          Case{"1.5 counts rounds to 2", {{false, 1}, {false, 0}, {false, 1}}, 2},
          Case{"zero in-time ADC sample is dropped", {{false, 0}, {false, 0}, {false, 0}}, 0}));

  TEST(Linearization, ClampsToTheOutputWidth) {
    const VexelVFELinearizationImpl lin(config(8));
    EXPECT_EQ(lin.linMax(), 255u);
    EXPECT_EQ(lin.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {false, 200}})), 255u);
    EXPECT_EQ(lin.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {true, 4095}})), 255u);
    // 127 * 2 = 254 is the largest ADC result below the clamp here; the two above would be 400 and
    // 16502 counts.
    EXPECT_EQ(lin.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {false, 127}})), 254u);
  }

  // Every ADC value, with output steps that do and do not divide it: the counts are the rounded
  // amplitude, floor(a / LSB + 0.5), clamped to the output's width.
  TEST(Linearization, CountsAreTheRoundedAmplitudeForEveryAdcValue) {
    for (const double linLSB : {0.5, 0.3, 1.7, 3.0, 0.1}) {
      const VexelVFELinearizationImpl lin(config(8, linLSB));
      for (unsigned data = 0; data < 1024; ++data) {
        // Same division and addition in double as the code under test (the ADC step is 1 and the
        // earlier samples are 0), so exact equality holds even for steps such as 0.1 that binary
        // cannot represent.
        const double rounded = std::floor(double(data) / linLSB + 0.5);
        const uint32_t expected = rounded <= 0 ? 0u : rounded >= 255 ? 255u : uint32_t(rounded);
        ASSERT_EQ(lin.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {false, data}})), expected)
            << "ADC " << data << ", LSB " << linLSB;
      }
    }
  }

  // An amplitude far beyond 2^32 counts saturates at the largest output instead of wrapping.
  TEST(Linearization, HugeAmplitudeSaturatesInsteadOfWrapping) {
    // The amplitude is 4095 * 2 + 61 = 8251, or about 8.25e9 counts of 1e-6, nearly twice 2^32.
    const VexelVFELinearizationImpl lin(config(32, 1e-6));
    EXPECT_EQ(lin.linMax(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(lin.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {true, 4095}})),
              std::numeric_limits<uint32_t>::max());
    const VexelVFELinearizationImpl lin31(config(31, 1e-6));
    EXPECT_EQ(lin31.linearizeFrame(frame(1, {{false, 0}, {false, 0}, {true, 4095}})), (1u << 31) - 1);
  }

  TEST(Linearization, KeepsFrameOrderAndDropsEmptyCells) {
    const VexelVFELinearizationImpl lin(config());
    std::vector<std::pair<DetId, uint32_t>> out;
    // The ids are out of numeric order on purpose: output sorted by id would fail, and the empty
    // cell 1 must leave no gap.
    lin.linearize({frame(3, {{false, 0}, {false, 0}, {false, 5}}), frame(1, {{false, 0}, {false, 0}, {false, 0}}),
                   frame(2, {{false, 0}, {false, 0}, {false, 7}})},
                  out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], std::make_pair(DetId(3), 10u));
    EXPECT_EQ(out[1], std::make_pair(DetId(2), 14u));
  }

  TEST(Linearization, RefusesAWrongNumberOfCoefficients) {
    auto p = config();
    // Relies on this second call replacing the two coefficients that config() has set.
    p.addParameter<std::vector<double>>("oot_coefficients", {0.1, 0.2, 0.3});
    EXPECT_THROW_CATEGORY(VexelVFELinearizationImpl lin(p), "BadConfiguration", "OOT subtraction needs 2 coefficients");
  }

  TEST(Linearization, RefusesAnOutputWiderThan32Bits) {
    // 33 is the first refused width; 32 is accepted in the saturation test above.
    EXPECT_THROW_CATEGORY(VexelVFELinearizationImpl lin(config(33)), "BadConfiguration");
  }

  TEST(Linearization, MissingParameterIsAConfigurationError) {
    auto p = config();
    p.eraseParameter("tdcOnset");
    // Thrown by getParameter in the initializer list, before the constructor's own checks run,
    // hence the other exception type.
    EXPECT_THROW(VexelVFELinearizationImpl lin(p), edm::Exception);
  }

}  // namespace
