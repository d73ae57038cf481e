// The committed front-end blocks build and give the ranges they document.

#include <gtest/gtest.h>

#include <string>

#include "digitization/fe/test/FETestHelpers.h"

using namespace fetest;

namespace {
  edm::ParameterSet block(const std::string& name) {
    return edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/digitization/fe/data/" + name);
  }
}  // namespace

TEST(FrontEndDefaults, SiliconSections) {
  for (const char* name : {"VexEE_feCfg.json", "VexHEF_feCfg.json", "VexProw_feCfg.json"}) {
    const auto ps = block(name);
    FE fe(ps);
    EXPECT_EQ(fe.fwVersion(), 2u) << name;
    EXPECT_EQ(ps.getParameter<unsigned>("adcNbits"), 10u) << name;
    // An LSB is the full scale divided by two to the bit count: 100 fC over 1024 counts is about
    // 0.098 fC, and 10000 fC over 4096 counts about 2.44 fC.
    EXPECT_FLOAT_EQ(fe.getADClsb(), 100.f / 1024) << name;
    EXPECT_FLOAT_EQ(fe.getTDClsb(), 10000.f / 4096) << name;
    EXPECT_FLOAT_EQ(fe.getTDCOnset(), 60.f) << name;
    EXPECT_EQ(fe.getTargetMipValue(), 10u) << name;
    EXPECT_EQ(fe.toaMode(), 0u) << name;
    EXPECT_FLOAT_EQ(fe.getDefaultADCPulse()[2], 1.f) << name;
    EXPECT_EQ(fe.getChargeDrainParameters().size(), 12u) << name;
  }
}

TEST(FrontEndDefaults, ScintillatorSection) {
  const auto ps = block("VexHEB_feCfg.json");
  FE fe(ps);
  EXPECT_EQ(fe.fwVersion(), 0u);
  EXPECT_FLOAT_EQ(fe.getADClsb(), 100.f / 1024);
  EXPECT_EQ(fe.getTargetMipValue(), 10u);
}

TEST(FrontEndDefaults, DrainLawIsContinuousAndRising) {
  FE fe(block("VexSilicon_feCfg.json"));
  const auto& d = fe.getChargeDrainParameters();
  // The law has three quadratic pieces of four parameters each. Slots 3 and 7 hold the charges
  // (pC) where the second and third pieces begin, and x counts from the start of the piece, so the
  // third coefficient is the drain time there.
  auto drain = [&](float q) {
    int o = q >= d[7] ? 8 : (q >= d[3] ? 4 : 0);
    float x = q - (o == 8 ? d[7] : (o == 4 ? d[3] : 0.f));
    return (d[o] * x + d[o + 1]) * x + d[o + 2];
  };
  EXPECT_NEAR(drain(d[3] - 1e-4f), drain(d[3]), 0.05);
  EXPECT_NEAR(drain(d[7] - 1e-4f), drain(d[7]), 0.05);
  // The scan starts at 0.06 pC, the 60 fC onset. A law that falls with charge would let the busy
  // window shrink as it absorbs more.
  float previous = drain(0.06f);
  for (float q = 0.07f; q < 15.f; q += 0.01f) {
    EXPECT_GT(drain(q), previous) << q;
    previous = drain(q);
  }
}
