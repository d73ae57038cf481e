/*
 * Runs the producer in complete six-event jobs and compares what it puts into the event. runJob()
 * builds the job's JSON around a given digi configuration, records the four section products and
 * reduces each to a frame count and a checksum. The tests then compare these summaries between
 * stream counts, or look for sections that should be absent.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/testing/JobHarness.h"

namespace {

  const char* const kSections[] = {"EE", "HEfront", "HEback", "Prow"};

  // Frame counts and a checksum of every section, per event.
  std::map<unsigned long long, std::map<std::string, std::pair<std::size_t, uint64_t>>> runJob(
      int streams, const std::string& digiConfig) {
    const std::string text = R"({ "process": "TEST", "maxEvents": 6,
      "services": { "RandomNumberGeneratorService": { "seed": 99 } },
      "eventSetup": { "@include": "GeometryESProducersTest.json" },
      "modules": { "digis": { "@type": "SyntheticDigiProducer", )" +
                             digiConfig + R"( } },
      "path": [ "digis" ] })";
    edm::test::JobHarness job(text, std::string(VEXEL_SOURCE_DIR) + "/platform/geometry/data");
    // All four labels are recorded even if a section is disabled; find then gives null and the
    // section gets no entry in the result.
    for (const char* section : kSections)
      job.record<VexFrameCollection>(std::string("digis:") + section);
    const auto products = job.streams(streams).run().products;
    std::map<unsigned long long, std::map<std::string, std::pair<std::size_t, uint64_t>>> seen;
    for (auto event : products.events())
      for (const char* section : kSections)
        if (const auto* frames = products.find<VexFrameCollection>(event, std::string("digis:") + section)) {
          // The checksum depends on order: terms 5 and 7 give 5 * 31 + 7 = 162, swapped they give
          // 222. Overflow simply wraps, as the type is unsigned.
          uint64_t sum = 0;
          for (const auto& f : *frames)
            sum = sum * 31 + f.id().rawId() + f[2].raw();
          seen[event][section] = {frames->size(), sum};
        }
    return seen;
  }

  // One shower on each side, the second steep enough to aim at the Prow detector.
  const std::string kShowers =
      R"("showers": [ { "eta": 2.9, "phi": 0.5, "energy": 80 }, { "eta": -4.4, "phi": 1.0, "energy": 40 } ])";

  TEST(SyntheticDigiProducer, FourSectionsSameOnAnyNumberOfStreams) {
    const auto one = runJob(1, kShowers);
    const auto three = runJob(3, kShowers);
    // An event enters the map only with a product found, so this also shows that no event came out
    // empty-handed.
    ASSERT_EQ(one.size(), 6u);
    EXPECT_EQ(one, three);
    for (const auto& [event, sections] : one) {
      ASSERT_EQ(sections.size(), 4u) << event;
      for (const auto& [name, seen] : sections)
        EXPECT_GT(seen.first, 0u) << name;
    }
    // Events differ from one another (noise and shower spots are drawn per event).
    EXPECT_NE(one.at(1).at("EE"), one.at(2).at("EE"));
  }

  TEST(SyntheticDigiProducer, DisabledSectionIsNotPut) {
    const auto seen = runJob(2, kShowers + R"(, "HEback": { "enabled": false })");
    for (const auto& [event, sections] : seen) {
      EXPECT_EQ(sections.count("HEback"), 0u);
      EXPECT_EQ(sections.count("EE"), 1u);
    }
  }

}  // namespace
