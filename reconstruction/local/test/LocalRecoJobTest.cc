// The local reconstruction in a job, with the default configuration blocks: synthetic digis of the
// small test detector become uncalibrated hits, calibrated hits and the hit map; the output is the
// same on 1 and 8 streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/testing/JobHarness.h"

namespace {

  using HitMap = std::unordered_map<DetId, const VexRecHit*>;
  using HitRecord = std::tuple<uint32_t, float, float, float, float, uint32_t>;

  // Values copied out of one event, so that they can be compared after the job has ended. A
  // HitRecord holds raw id, energy, time, time error, signal over noise and flag bits in that
  // order; the tests read the fields by index (1 energy, 3 time error, 5 flags).
  struct EventRecord {
    std::map<std::string, std::vector<HitRecord>> hits;  // by instance
    // Summed over the four sections, except mapSize, which is the size of the hit map. mapMisses
    // counts hits whose map entry points at another object than the hit in the collection.
    std::size_t digis = 0, uncalibrated = 0, mapSize = 0, mapMisses = 0;
  };

  // Reads one live event: the map's pointers must point at the hits of the event's collections.
  EventRecord recordEvent(const edm::test::EventView& e) {
    EventRecord r;
    for (const char* s : {"EE", "HEfront", "HEback", "Prow"})
      r.digis += e.get<VexFrameCollection>(std::string("digis:") + s).size();
    for (const char* s :
         {"VexEEUncalibRecHits", "VexHEFUncalibRecHits", "VexHEBUncalibRecHits", "VexProwUncalibRecHits"})
      r.uncalibrated += e.get<VexUncalibratedRecHitCollection>(std::string("VexelUncalibRecHit:") + s).size();
    // Taken by reference: the check below compares addresses, so both the map and the collections
    // must be the event's own objects, not copies.
    const HitMap& map = e.get<HitMap>("hitMap");
    r.mapSize = map.size();
    for (const std::string label : {"VexEERecHits", "VexHEFRecHits", "VexHEBRecHits", "VexProwRecHits"}) {
      auto& list = r.hits[label];
      for (const VexRecHit& h : e.get<VexRecHitCollection>("VexelRecHit:" + label)) {
        list.emplace_back(h.id().rawId(), h.energy(), h.time(), h.timeError(), h.signalOverSigmaNoise(), h.flagBits());
        // Prow hits are left out because the map does not cover them. For the other sections an id
        // absent from the map makes at() throw, while an entry with the wrong address is counted.
        if (label != "VexProwRecHits" && map.at(h.id()) != &h)
          ++r.mapMisses;
      }
    }
    return r;
  }

  // Runs the whole chain on 8 events and returns the records keyed by event number, so the result
  // does not depend on the order in which the streams finish.
  std::map<unsigned long long, EventRecord> runJob(int streams) {
    const std::string dir = VEXEL_SOURCE_DIR;
    // Ends each of the four geometry blocks below: it starts with the comma after "name" and also
    // closes the block's brace.
    const std::string test = R"(, "description": "VexelGeometryTest.json" })";
    const std::string text = R"({ "process": "TEST", "maxEvents": 8,
      "services": { "RandomNumberGeneratorService": { "seed": 21 }, "MessageLogger": { "threshold": "WARNING" } },
      "eventSetup": { "@include": ")" +
                             dir + R"(/platform/geometry/data/GeometryESProducers.json",
        "vexelEEGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelEESensitive")" +
                             test + R"(,
        "vexelHSiGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHESiliconSensitive")" +
                             test + R"(,
        "vexelHScGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHEScintillatorSensitive")" +
                             test + R"(,
        "vexelProwGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelProwSensitive")" +
                             test + R"( },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 80 },
                                { "eta": 4.4, "phi": 1.0, "energy": 50 } ],
                   "HEback": { "chargePerMip": [1.0] } },
        "VexelUncalibRecHit": { "@include": ")" +
                             dir + R"(/reconstruction/local/data/VexelUncalibRecHitProducer.json" },
        "VexelRecHit": { "@include": ")" +
                             dir + R"(/reconstruction/local/data/VexelRecHitProducer.json" },
        "hitMap": { "@type": "VexelRecHitMapProducer" },
        "summary": { "@type": "VexelRecHitSummaryAnalyzer",
                     "recHits": [ "VexelRecHit:VexEERecHits", "VexelRecHit:VexHEFRecHits", "VexelRecHit:VexHEBRecHits",
                                  "VexelRecHit:VexProwRecHits" ] } },
      "path": [ "digis", "VexelUncalibRecHit", "VexelRecHit", "hitMap", "summary" ] })";
    std::map<unsigned long long, EventRecord> events;
    edm::test::JobHarness(text, dir + "/platform/geometry/data")
        .streams(streams)
        .observe([&](const edm::test::EventView& e) { events[e.event()] = recordEvent(e); })
        .run();
    return events;
  }

  TEST(LocalRecoJob, EveryDigiBecomesAHitAndTheMapHoldsThem) {
    // The capture must start before the job, because the summary analyzer prints to standard
    // output while the job runs.
    testing::internal::CaptureStdout();
    const auto events = runJob(1);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(events.size(), 8u);
    // The summary's last row counts every calibrated hit of the job.
    std::size_t allHits = 0;
    // Energies are stored as float but added in double, which keeps the total precise enough for
    // the two decimals of the printed row.
    double allEnergy = 0;
    for (const auto& [event, r] : events)
      for (const auto& [label, list] : r.hits)
        for (const auto& h : list) {
          ++allHits;
          allEnergy += std::get<1>(h);
        }
    EXPECT_NE(printed.find("Calibrated-hit summary: 8 events"), std::string::npos) << printed;
    char row[128];
    // Must match the analyzer's row character for character, widths included: label "all", number
    // of hits, hits per event (8 events, as in maxEvents) and total energy.
    std::snprintf(row, sizeof row, "  %-22s %12zu %10.1f %14.2f", "all", allHits, allHits / 8., allEnergy);
    EXPECT_NE(printed.find(row), std::string::npos) << printed << "\nexpected: " << row;
    for (const auto& [event, r] : events) {
      EXPECT_GT(r.digis, 0u);
      EXPECT_EQ(r.uncalibrated, r.digis) << "event " << event;
      std::size_t calibrated = 0, mapped = 0;
      for (const auto& [label, list] : r.hits) {
        calibrated += list.size();
        if (label != "VexProwRecHits")
          mapped += list.size();
        // Tuples compare field by field from the first, so this checks rising raw ids.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << label;
        for (const auto& h : list) {
          EXPECT_GT(std::get<1>(h), 0.f) << label;  // positive energy
          // Exactly the lowest flag bit is set and no other.
          EXPECT_EQ(std::get<5>(h), 1u);
          if (label == "VexHEBRecHits") {
            // Hits of this section carry no time error; -1 marks that.
            EXPECT_EQ(std::get<3>(h), -1.f);
          }
        }
      }
      // No hit is lost or added between the digis and the calibrated collections.
      EXPECT_EQ(calibrated, r.digis);
      EXPECT_EQ(r.mapSize, mapped);  // ids are unique across the three sections
      EXPECT_EQ(r.mapMisses, 0u);
      // Without Prow hits the exclusion from the map would not be tested.
      EXPECT_FALSE(r.hits.at("VexProwRecHits").empty());
    }
  }

  TEST(LocalRecoJob, SameHitsOnOneAndEightStreams) {
    const auto one = runJob(1);
    const auto eight = runJob(8);
    // Stops here on different event counts, since at() below would throw for an event number that
    // the second job lacks.
    ASSERT_EQ(one.size(), eight.size());
    // Compares ids, floats and flags for exact equality, with no tolerance: the number of streams
    // must not change a single value.
    for (const auto& [event, r] : one)
      EXPECT_EQ(r.hits, eight.at(event).hits) << "event " << event;
  }

}  // namespace
