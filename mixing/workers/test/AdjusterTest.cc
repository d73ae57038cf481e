/*
 * Checks each doTheOffset overload on small hand-made collections, comparing ids, times and vertex
 * indices with values worked out from the crossing, event number and spacing. The tests are
 * independent apart from the event-number warning, which is given once per process and must not be
 * used up before the test that counts it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixing/workers/Adjuster.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"

namespace {

  using edm::detail::doTheOffset;

  TEST(DoTheOffset, StampsTracksAndShiftsTheirVertexIndex) {
    std::vector<SimTrack> tracks(3);
    tracks[0].setVertexIndex(-1);
    tracks[1].setVertexIndex(3);
    tracks[2].setVertexIndex(0);
    doTheOffset(25, -2, tracks, 5, 10, false);
    EXPECT_EQ(tracks[0].vertIndex(), -1);
    EXPECT_EQ(tracks[1].vertIndex(), 13);
    EXPECT_EQ(tracks[2].vertIndex(), 10);
    // Crossing -2 shows as the top bit plus 2 in the upper half, event 5 in the lower half.
    for (const auto& t : tracks)
      EXPECT_EQ(t.eventId().rawId(), 0x80020005u);
    // A second call replaces the id instead of combining with the old one.
    doTheOffset(25, 0, tracks, 0, 0, false);
    EXPECT_EQ(tracks[0].eventId().rawId(), 0u);
  }

  TEST(DoTheOffset, VertexAndCaloTimesAreRoundedToSinglePrecision) {
    std::vector<SimVertex> vertices{SimVertex(math::XYZVectorD(0, 0, 1), 0.1f)};
    doTheOffset(25, 1, vertices, 2, 0, false);
    const double t = vertices[0].position().E();
    EXPECT_EQ(t, double(float(double(0.1f) + 25.0)));
    // Shows that this input does lose digits in single precision; otherwise the check above could
    // not tell rounding from none.
    EXPECT_NE(t, double(0.1f) + 25.0);
    EXPECT_EQ(vertices[0].eventId().bunchCrossing(), 1);
    EXPECT_EQ(vertices[0].eventId().event(), 2);

    std::vector<PCaloHit> calo{PCaloHit(7u, 1.f, 0.1f)};
    doTheOffset(25, -1, calo, 1, 0, false);
    EXPECT_EQ(calo[0].time(), double(float(double(0.1f) - 25.0)));
    EXPECT_EQ(calo[0].eventId().rawId(), 0x80010001u);
  }

  TEST(DoTheOffset, TrackerHitTimesShiftOrWrap) {
    struct Case {
      float tof;
      int bcr;
      bool wrap;
      float expected;
    };
    // The expected times are about -19.3, 46.8, 5.7 and 5.5; the last wraps 55 to 5 and stays in
    // crossing 0.
    for (const Case& c :
         {Case{30.7f, -1, true, 5.f + (30.7f - 30.f) - 25.f}, Case{-3.2f, 2, true, -4.f + (-3.2f + 4.f) + 50.f},
          Case{30.7f, -1, false, 30.7f - 25.f}, Case{55.5f, 0, true, 5.f + 0.5f}}) {
      std::vector<PSimHit> hits{PSimHit({}, {}, 1.f, c.tof, 0.f, 13, 1u, 1u, 0.f, 0.f)};
      doTheOffset(25, c.bcr, hits, 4, 0, c.wrap);
      EXPECT_FLOAT_EQ(hits[0].timeOfFlight(), c.expected) << c.tof << " " << c.bcr << " " << c.wrap;
      EXPECT_EQ(hits[0].eventId().event(), 4);
    }
    std::vector<PSimHit> hits(1);
    EXPECT_THROW_CATEGORY(doTheOffset(0, 1, hits, 0, 0, true), "Configuration", "positive bunch spacing");
    doTheOffset(0, 1, hits, 0, 0, false);  // no wrap: no division
  }

  TEST(DoTheOffset, LargeEventNumbersAreMaskedWithOneWarning) {
    edm::test::LogCapture capture(edm::Severity::Warning);
    std::vector<PCaloHit> calo(1);
    doTheOffset(25, 3, calo, 65536 + 9, 0, false);
    EXPECT_EQ(calo[0].eventId().bunchCrossing(), 3);
    EXPECT_EQ(calo[0].eventId().event(), 9);
    // This number is too large as well, but must add no second warning.
    doTheOffset(25, 3, calo, 70000, 0, false);
    EXPECT_EQ(capture.count(edm::Severity::Warning, "MixingModule"), 1u);
  }

  // Records the id it is given; a stamp still 0 means setEventId was not called, as the id used
  // below is not 0.
  struct StampedHit : FastTrackerRecHit {
    using FastTrackerRecHit::FastTrackerRecHit;
    void setEventId(std::uint32_t id) override { stamp = id; }
    std::uint32_t stamp = 0;
  };

  TEST(DoTheOffset, OnlyFastTrackerHitKindsGetTheId) {
    TrackingRecHitCollection hits;
    // Both ends of the range 6 to 9 and the kind just outside each.
    for (int kind : {5, 6, 9, 10})
      hits.push_back(std::make_unique<StampedHit>(kind));
    doTheOffset(25, 1, hits, 2, 0, false);
    std::vector<std::uint32_t> stamps;
    for (const auto& h : hits)
      stamps.push_back(static_cast<const StampedHit&>(h).stamp);
    EXPECT_EQ(stamps, (std::vector<std::uint32_t>{0u, 0x00010002u, 0x00010002u, 0u}));
  }

}  // namespace
