#include <gtest/gtest.h>

#include <string>

#include "mixing/testanalyzers/test/Golden.h"
#include "mixing/testing/MixedEventSource.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

EDM_REGISTER_MODULE_AS(mixtest::MixedEventSource, "MixedEventSource");

namespace {

  const char* kAllFrames = R"(["g4SimHits", "g4SimHitsTrackerHitsTECHighTof", "g4SimHitsTrackerHitsTECLowTof",
                               "g4SimHitsEcalHitsEB", "generatorSmeared"])";

  // The job's standard output; `mix` is the MixedEventSource's settings (empty: no mixed products).
  std::string job(const std::string& mix, const char* category = nullptr, const char* message = "") {
    const std::string modules = mix.empty() ? "" : R"("mix": { "@type": "MixedEventSource", )" + mix + R"( }, )";
    const std::string text = R"({ "process": "TEST", "maxEvents": 1, "modules": { )" + modules +
                             R"("testMix": { "@type": "TestMix", "PrintLevel": 1 } },
      "path": [ )" + (mix.empty() ? "" : R"("mix", )") +
                             R"("testMix" ] })";
    testing::internal::CaptureStdout();
    if (category)
      EXPECT_THROW_CATEGORY(edm::test::JobHarness(text).run(), category, message);
    else
      edm::test::JobHarness(text).run();
    return testing::internal::GetCapturedStdout();
  }

}  // namespace

TEST(TestMix, EventWithoutMixedProducts) { mixtest::expectGolden(job(""), "TestMix_empty.txt"); }

// One signal and three pile-up objects of each kind over crossings -2..2; the range check of case 1
// throws for the window (-2, 2), after its announcement, ending the event.
TEST(TestMix, MixedEventLineByLine) {
  const std::string mix = R"("window": [-2, 2], "signals": 1, "pileups": [1, 0, 1, 1, 0], "frames": )" +
                          std::string(kAllFrames);
  mixtest::expectGolden(
      job(mix, "BadRunRange", " You are asking for a runrange (-10,20), outside of the existing runrange (-2, 2)\n"),
      "TestMix_mixed.txt");
}

TEST(TestMix, RangeChecksOfTheWindow) {
  // A window reaching from -10 to 20 passes case 1.
  std::string pileups = "[";
  for (int b = -10; b <= 20; ++b)
    pileups += std::string(b == -10 ? "" : ", ") + (b == 0 ? "1" : "0");
  const std::string wide = R"("window": [-10, 20], "signals": 1, "pileups": )" + pileups + R"(], "frames": )" +
                           std::string(kAllFrames);
  EXPECT_NE(job(wide).find("[ Testing abnormal conditions case 1] Should throw an exception \n"), std::string::npos);
  // Without out-of-time pile-up, the hit block's (-1, 1) ends the event right after its heading.
  const std::string inTime = R"("window": [0, 0], "signals": 1, "pileups": [2], "frames": )" + std::string(kAllFrames);
  const auto out = job(inTime, "BadRunRange", "outside of the existing runrange (0, 0)");
  const std::string heading =
      "=================== Starting SimHit access, subdet g4SimHitsTrackerHitsTECHighTof  "
      "===================\n";
  ASSERT_NE(out.find(heading), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - heading.size()), heading);
}
