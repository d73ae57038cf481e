/*
 * Checks the floating-point encoding of charge sums against codes and values worked out by hand.
 * One table runs single values through compressSingle, with and without rounding and truncation,
 * and a second lists field widths that the constructor must refuse. The remaining tests cover the
 * saturation pair, the widest layout that fits in 32 bits and the way compress fills a map that
 * already has entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>

#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/frontend/vfe/VexelVFECompressionImpl.h"

namespace {

  edm::ParameterSet config(unsigned E, unsigned M, unsigned T, bool rounding) {
    edm::ParameterSet p;
    p.addParameter<unsigned>("exponentBits", E);
    p.addParameter<unsigned>("mantissaBits", M);
    p.addParameter<unsigned>("truncationBits", T);
    p.addParameter<bool>("rounding", rounding);
    return p;
  }

  // One row: the field widths, the input, and the code and value it must give.
  struct Case {
    unsigned E, M, T;
    bool rounding;
    uint32_t value;
    uint32_t code;
    uint32_t decoded;
  };

  class CompressionCases : public ::testing::TestWithParam<Case> {};

  TEST_P(CompressionCases, CodeAndValue) {
    const auto& c = GetParam();
    const VexelVFECompressionImpl comp(config(c.E, c.M, c.T, c.rounding));
    // Neither start value occurs as an expected result in the table, so an output that
    // compressSingle leaves unwritten fails the row.
    uint32_t code = 0xdead, decoded = 0xbeef;
    comp.compressSingle(c.value, code, decoded);
    EXPECT_EQ(code, c.code) << "value " << c.value;
    EXPECT_EQ(decoded, c.decoded) << "value " << c.value;
  }

  // Traced for 100 with M = 3: it has 7 bits, so the exponent is 4 and 3 low bits are dropped. 100
  // >> 3 is 12, mantissa 4, which gives code 4 * 8 + 4 = 36 and value 12 * 8 = 96. The first
  // dropped bit is 1, so rounding gives 37 and 13 * 8 = 104. For 127 the mantissa is already 7,
  // and rounding carries into the exponent: code 40, value 128.
  INSTANTIATE_TEST_SUITE_P(Table, CompressionCases,
                           ::testing::Values(
                               // E = 4, M = 3, T = 0: saturation code 127, saturation value 245760.
                               Case{4, 3, 0, false, 0, 0, 0}, Case{4, 3, 0, true, 0, 0, 0},
                               Case{4, 3, 0, false, 7, 7, 7}, Case{4, 3, 0, true, 7, 7, 7},
                               Case{4, 3, 0, false, 100, 36, 96}, Case{4, 3, 0, true, 100, 37, 104},
                               Case{4, 3, 0, false, 127, 39, 120}, Case{4, 3, 0, true, 127, 40, 128},
                               Case{4, 3, 0, false, 300000, 127, 245760}, Case{4, 3, 0, true, 300000, 127, 245760},
                               // the saturation value itself is encoded normally; one above saturates
                               Case{4, 3, 0, false, 245760, 127, 245760}, Case{4, 3, 0, false, 245761, 127, 245760},
                               Case{4, 3, 0, true, 245759, 127, 245760},
                               // T = 2: values below 2^T compress to nothing
                               Case{4, 3, 2, false, 3, 0, 0}, Case{4, 3, 2, true, 3, 0, 0},
                               Case{4, 3, 2, false, 4, 1, 4}, Case{4, 3, 2, false, 400, 36, 384},
                               Case{4, 3, 2, true, 400, 37, 416},
                               // a rounded mantissa that overflows moves to the next power of two, times 2^T
                               Case{4, 3, 1, true, 254, 40, 256},
                               // rounding never increments the saturation code (E = 4, M = 3, T = 1: value 507904)
                               Case{4, 3, 1, true, 507904, 127, 491520}, Case{4, 3, 1, true, 507905, 127, 507904},
                               // without an exponent the largest code stands for (2^M - 1) * 2^T
                               Case{0, 4, 2, false, 59, 14, 56}, Case{0, 4, 2, false, 61, 15, 60},
                               Case{0, 4, 0, false, 15, 15, 15}, Case{0, 4, 0, true, 16, 15, 15}));

  TEST(Compression, SaturationCodeAndValue) {
    const VexelVFECompressionImpl comp(config(4, 3, 0, false));
    // All bits of the 4 + 3 bit code set: exponent 15, mantissa 7, 15 * 8 + 7. Without truncation
    // it stands for 15 * 2^14 = 245760.
    EXPECT_EQ(comp.saturationCode(), 127u);
    EXPECT_EQ(comp.saturationValue(), 245760u);
    const VexelVFECompressionImpl truncated(config(4, 3, 1, false));
    EXPECT_EQ(truncated.saturationCode(), 127u);
    EXPECT_EQ(truncated.saturationValue(), 507904u);
  }

  // The widest configuration that still fits: 2^4 + 3 + 14 - 1 = 32 bits.
  TEST(Compression, WidestFittingConfiguration) {
    const VexelVFECompressionImpl comp(config(4, 3, 14, false));
    EXPECT_EQ(comp.saturationValue(), ((1ull << 18) - 1) << 14);
    uint32_t code = 0, decoded = 0;
    // The largest input lies above the saturation value 2^32 - 2^14, so it takes the early return.
    comp.compressSingle(0xFFFFFFFFu, code, decoded);
    EXPECT_EQ(code, 127u);
    EXPECT_EQ(decoded, comp.saturationValue());
    // Equal is not above, so this input is really encoded: after truncation 2^18 - 1 is left, 18
    // bits wide, which gives exponent 15 and mantissa 7.
    comp.compressSingle(comp.saturationValue(), code, decoded);
    EXPECT_EQ(code, 127u);
  }

  struct Cannot {
    unsigned E, M, T;
  };
  class CodespaceCases : public ::testing::TestWithParam<Cannot> {};

  TEST_P(CodespaceCases, Refused) {
    const auto& c = GetParam();
    // The object is declared inside the macro because the constructor itself has to throw.
    EXPECT_THROW_CATEGORY(VexelVFECompressionImpl comp(config(c.E, c.M, c.T, false)), "CodespaceCannotFit",
                          "The code space cannot fit into the unsigned 32-bit space.\n");
  }

  // Cannot{4, 3, 15} is one truncation bit beyond the widest accepted layout, 2^4 + 3 + 15 - 1 =
  // 33, and Cannot{0, 20, 13} reaches 33 without an exponent field. With E = 40 even 2^E exceeds
  // 32 bits, and that must be refused as well.
  INSTANTIATE_TEST_SUITE_P(Table, CodespaceCases,
                           ::testing::Values(Cannot{5, 2, 0},   // exponent alone too wide
                                             Cannot{4, 8, 12},  // fits only when the truncation is ignored
                                             Cannot{4, 3, 15}, Cannot{0, 20, 13}, Cannot{6, 0, 0}, Cannot{40, 1, 0},
                                             Cannot{5, 1, 0},     // 2^E + M - 1 = 32
                                             Cannot{4, 17, 0}));  // 2^E + M - 1 = 32

  TEST(Compression, MapKeepsExistingEntries) {
    const VexelVFECompressionImpl comp(config(4, 3, 0, false));
    std::unordered_map<uint32_t, uint32_t> sums{{1, 100}, {2, 7}};
    // Id 2 starts with a pair that its sum 7 could not produce (it encodes to 7, 7), so
    // overwriting it would show.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> out{{2, {99, 99}}};
    comp.compress(sums, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], std::make_pair(36u, 96u));
    EXPECT_EQ(out[2], std::make_pair(99u, 99u));
  }

}  // namespace
