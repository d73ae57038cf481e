// Pile-up from the minimum-bias library file: the mixing module reads mean-50 pile-up over
// crossings -3..3 from the build's minbias.vxe; each event gets the same pile-up events on 1 and on
// 8 streams, and "CFWriter" turns the track frame into its persistent form with every object.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/testing/JobHarness.h"

namespace {

  struct Mixed {
    std::map<unsigned long long, std::vector<std::pair<int, unsigned long long>>> events;  // (crossing, event)
    std::map<unsigned long long, std::size_t> trackFrameSizes;
  };

  Mixed run(int streams) {
    const std::string text = R"({ "process": "MIX", "maxEvents": 12,
      "services": { "RandomNumberGeneratorService": { "seed": 99 } },
      "modules": {
        "mix": { "@type": "MixingModule", "minBunch": -3, "maxBunch": 3, "digitizers": {},
                 "mixObjects": { "mixTracks": { "type": "SimTrack", "input": ["g4SimHits"] } },
                 "input": { "type": "poisson", "averageNumber": 50,
                            "source": { "type": "EventFileVectorSource", "fileNames": [ ")" +
                             std::string(VEXEL_BINARY_DIR) + R"(/minbias.vxe" ] } } },
        "cfWriter": { "@type": "CFWriter",
                      "mixObjects": { "mixTracks": { "type": "SimTrack", "input": ["g4SimHits"] } } } },
      "path": [ "mix", "cfWriter" ] })";
    auto harness = edm::test::JobHarness(text).streams(streams);
    harness.record<std::vector<PileupSummaryInfo>>("mix").record<PCrossingFrame<SimTrack>>("cfWriter:g4SimHits");
    const auto result = harness.run();
    Mixed m;
    for (auto event : result.products.events()) {
      for (const auto& s : result.products.get<std::vector<PileupSummaryInfo>>(event, "mix"))
        for (const auto& id : s.getPU_EventID())
          m.events[event].emplace_back(s.getBunchCrossing(), id.event());
      m.trackFrameSizes[event] =
          result.products.get<PCrossingFrame<SimTrack>>(event, "cfWriter:g4SimHits").getPileups().size();
    }
    return m;
  }

  TEST(PileUpFromFile, SameEventsOnOneAndEightStreams) {
    const Mixed one = run(1), eight = run(8);
    ASSERT_EQ(one.events.size(), 12u);
    EXPECT_EQ(one.events, eight.events);
    EXPECT_EQ(one.trackFrameSizes, eight.trackFrameSizes);
    std::size_t mixed = 0;
    for (const auto& [event, list] : one.events) {
      mixed += list.size();
      EXPECT_GT(one.trackFrameSizes.at(event), list.size()) << "tracks of the pile-up events";
    }
    // 12 events x 7 crossings x mean 50.
    EXPECT_NEAR(double(mixed) / (12 * 7), 50.0, 3.0);
  }

}  // namespace
