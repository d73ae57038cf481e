#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "platform/dataformats/MixCollection.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  // Hits numbered by their id: signals 100.., pile-ups 0..
  std::vector<PCaloHit> hits(unsigned first, unsigned n) {
    std::vector<PCaloHit> out;
    for (unsigned i = 0; i < n; ++i)
      out.emplace_back(first + i, 1.f, 0.f);
    return out;
  }

  // A frame over `window` whose pile-up objects come per crossing in the given counts (one source).
  struct Frame {
    std::vector<PCaloHit> signals;
    CrossingFrame<PCaloHit> cf;
    Frame(std::pair<int, int> window, unsigned nSignals, const std::vector<unsigned>& perCrossing, unsigned base = 0)
        : signals(hits(100 + base, nSignals)), cf(window.first, window.second, 25, "EE", 1) {
      cf.addSignals(&signals, edm::EventID(1, 1, 1));
      unsigned next = base;
      for (unsigned n : perCrossing) {
        cf.setBcrOffset();
        cf.setSourceOffset(0);
        cf.addPileups(std::make_shared<const std::vector<PCaloHit>>(hits(next, n)));
        next += n;
      }
    }
  };

  TEST(MixCollection, WalksSignalsThenPileUpsCrossingByCrossing) {
    // Offsets (0, 4, 4, 9, 12) over 15 pile-up objects: crossing -1 is empty.
    const Frame f({-2, 2}, 3, {4, 0, 5, 3, 3});
    EXPECT_EQ(f.cf.getPileupOffsetsBcr(), (std::vector<unsigned>{0, 4, 4, 9, 12}));
    const MixCollection<PCaloHit> col(&f.cf);
    std::vector<int> crossings;
    std::vector<unsigned> ids;
    int signals = 0;
    for (auto it = col.begin(); it != col.end(); it.next()) {
      ids.push_back(it->id());
      if (it.trigger()) {
        ++signals;
        EXPECT_EQ(it.bunchCrossing(), 0);
        EXPECT_EQ(it.sourceIndex(), -1);
      } else {
        crossings.push_back(it.bunchCrossing());
        EXPECT_EQ(it.sourceIndex(), 0);
      }
    }
    EXPECT_EQ(signals, 3);
    EXPECT_EQ(crossings, (std::vector<int>{-2, -2, -2, -2, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2}));
    std::vector<unsigned> expectedIds = {100, 101, 102};
    for (unsigned i = 0; i < 15; ++i)
      expectedIds.push_back(i);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(f.cf.getBunchCrossing(15), 999);
    for (unsigned i = 0; i < unsigned(col.size()); ++i)
      EXPECT_EQ(col.getObject(i).id(), expectedIds[i]);
    // Beyond the pile-up objects there is no source (the crossing 999 has no offsets).
    EXPECT_EQ(f.cf.sourceIndex(15), -1);
    EXPECT_EQ(f.cf.sourceIndex(1000), -1);
    EXPECT_THROW_CATEGORY(f.cf.getObject(18), "BadIndex",
                          "CrossingFrame::getObject called with an invalid index- index was 18!");
    std::ostringstream text;
    text << col;
    EXPECT_EQ(text.str(), "MixCollection with bunchRange: -2,2 size of signal: 3 ,size of pileup: 15");
  }

  TEST(MixCollection, RangeIsTheWindowOrInsideIt) {
    const Frame f({-2, 2}, 1, {1, 1, 1, 1, 1});
    struct Case {
      std::pair<int, int> asked, kept;
    };
    for (const Case& c : {Case{{-999, 999}, {-2, 2}}, Case{{-2, 2}, {-2, 2}}, Case{{-1, 1}, {-2, 2}}}) {
      const MixCollection<PCaloHit> col(&f.cf, c.asked);
      EXPECT_EQ(col.bunchrange(), c.kept);
      EXPECT_EQ(col.size(), 6);
    }
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(&f.cf, {-10, 20}), "BadRunRange",
                          " You are asking for a runrange (-10,20), outside of the existing runrange (-2, 2)\n");
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(&f.cf, {-3, 2}), "BadRunRange", "(-3,2)");
  }

  TEST(MixCollection, SeveralFramesKeepTheirOrderInEachPhase) {
    const Frame a({-1, 1}, 2, {1, 1, 0}, 0), b({-1, 1}, 1, {0, 2, 1}, 10);
    const MixCollection<PCaloHit> ab(std::vector<const CrossingFrame<PCaloHit>*>{&a.cf, &b.cf});
    const MixCollection<PCaloHit> ba(std::vector<const CrossingFrame<PCaloHit>*>{&b.cf, &a.cf});
    auto walk = [](const MixCollection<PCaloHit>& c) {
      std::vector<unsigned> ids;
      for (auto it = c.begin(); it != c.end(); it.next())
        ids.push_back(it->id());
      return ids;
    };
    EXPECT_EQ(walk(ab), (std::vector<unsigned>{100, 101, 110, 0, 1, 10, 11, 12}));
    EXPECT_EQ(walk(ba), (std::vector<unsigned>{110, 100, 101, 10, 11, 12, 0, 1}));
    EXPECT_EQ(walk(ab), walk(ab));
    EXPECT_EQ(ab.size(), ba.size());
    EXPECT_EQ(ab.getObject(5).id(), 10u);
  }

  TEST(MixCollection, RefusesBadFrameLists) {
    const Frame a({-2, 2}, 1, {}), b({-2, 3}, 1, {});
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(std::vector<const CrossingFrame<PCaloHit>*>{&a.cf, &b.cf}),
                          "Incompatible CrossingFrames",
                          "You gave as input CrossingFrames with different bunchRanges!");
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(std::vector<const CrossingFrame<PCaloHit>*>{}),
                          "Incompatible CrossingFrames", "empty list");
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(std::vector<const CrossingFrame<PCaloHit>*>{&a.cf, nullptr}),
                          "InvalidPtr", "pointer to CrossingFrame invalid!");
    EXPECT_THROW_CATEGORY(MixCollection<PCaloHit>(static_cast<const CrossingFrame<PCaloHit>*>(nullptr)), "InvalidPtr",
                          "Could not construct MixCollection for ");
  }

  TEST(MixCollection, EmptyFramesGiveAnEmptyWalk) {
    const Frame a({-1, 1}, 0, {0, 0, 0}), b({-1, 1}, 0, {});
    const MixCollection<PCaloHit> col(std::vector<const CrossingFrame<PCaloHit>*>{&a.cf, &b.cf});
    EXPECT_EQ(col.size(), 0);
    EXPECT_TRUE(col.begin() == col.end());
    EXPECT_THROW_CATEGORY(col.getObject(0), "BadIndex", "MixCollection::getObject called with an invalid index!");
    // Without offsets every pile-up object is at the last crossing; one source reports 0.
    CrossingFrame<PCaloHit> loose(-2, 2, 25, "", 1);
    loose.addPileups(std::make_shared<const std::vector<PCaloHit>>(hits(0, 2)));
    EXPECT_EQ(loose.getBunchCrossing(1), 2);
    EXPECT_EQ(loose.getBunchCrossing(2), 999);
    EXPECT_EQ(loose.sourceIndex(1), 0);
  }

  TEST(CrossingFrame, TwoSourcesAndItsPersistentForm) {
    std::vector<PCaloHit> signal = hits(100, 1);
    CrossingFrame<PCaloHit> cf(0, 1, 25, "EE", 2);
    cf.addSignals(&signal, edm::EventID(3, 2, 7));
    for (int bx = 0; bx < 2; ++bx) {
      cf.setBcrOffset();
      for (unsigned s = 0; s < 2; ++s) {
        cf.setSourceOffset(s);
        cf.addPileups(std::make_shared<const std::vector<PCaloHit>>(hits(10 * bx + 5 * s, 2)));
      }
    }
    EXPECT_EQ((std::vector<int>{cf.sourceIndex(0), cf.sourceIndex(2), cf.sourceIndex(4), cf.sourceIndex(7)}),
              (std::vector<int>{0, 1, 0, 1}));
    const PCrossingFrame<PCaloHit> p(cf);
    EXPECT_EQ(p.getNrSources(), 2u);
    EXPECT_EQ(p.getEventID(), edm::EventID(3, 2, 7));
    EXPECT_EQ(p.getPileups().size(), 8u);
    EXPECT_EQ(p.getPileups()[7].id(), 16u);
    EXPECT_EQ(p.getSignals()[0].id(), 100u);
    const CrossingFrame<PCaloHit> back(p);
    EXPECT_EQ(back.getPileupOffsetsSource(), cf.getPileupOffsetsSource());
    EXPECT_EQ(back.getBunchCrossing(5), 1);
    EXPECT_EQ(back.getSubDet(), "EE");
  }

  TEST(EncodedEventId, DecodesNegativeCrossingsAndMasksLargeEventNumbers) {
    EXPECT_EQ(EncodedEventId(0x80020000u | 5u).bunchCrossing(), -2);
    EXPECT_EQ(EncodedEventId(0x80020000u | 5u).event(), 5);
    const EncodedEventId large(1, 65536 + 3);
    EXPECT_EQ(large.bunchCrossing(), 1);
    EXPECT_EQ(large.event(), 3);
  }

}  // namespace
