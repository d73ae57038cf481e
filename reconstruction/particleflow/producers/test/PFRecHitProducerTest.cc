// The hit producer: creators in order, sorting by id, navigator calls in sorted order with the
// reference to the product, the cleaned collection in creation order; the shared size average.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFRecHitCreatorBase.h"
#include "platform/particleflow/PFRecHitNavigatorBase.h"
#include "platform/testing/JobHarness.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/producers/SharedSizeAverage.h"

namespace {
  // Shared log that both plugins write to in call order and that the test compares as a whole. It
  // is global because the job builds the plugins from the configuration, so the test holds no
  // pointer to them.
  std::vector<std::string> gCalls;

  class ListCreator : public PFRecHitCreatorBase {
  public:
    ListCreator(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
        : PFRecHitCreatorBase(p, cc),
          ids_(p.getParameter<std::vector<unsigned>>("ids")),
          cleaned_(p.getParameter<std::vector<unsigned>>("cleaned")) {}
    void init(const edm::EventSetup&) override { gCalls.push_back("init"); }
    // Hits go to the end of whatever the collections already hold, in configured order and with
    // duplicates kept. The two creators of the test thus give 30, 10, 20, 20, 5, and any sorting
    // seen in the product is the work of the producer.
    void appendHits(std::unique_ptr<reco::PFRecHitCollection>& hits, std::unique_ptr<reco::PFRecHitCollection>& cleaned,
                    const edm::Event&, const edm::EventSetup&) override {
      gCalls.push_back("append");
      for (unsigned id : ids_)
        hits->emplace_back(id, PFLayer::ECAL_BARREL, 1.f, pftest::cellAt(0., 0.), 1);
      for (unsigned id : cleaned_)
        cleaned->emplace_back(id, PFLayer::ECAL_BARREL, 1.f, pftest::cellAt(0., 0.), 1);
    }

  private:
    std::vector<unsigned> ids_, cleaned_;
  };

  // Links each hit to the previous one in the collection.
  class PreviousNavigator : public PFRecHitNavigatorBase {
  public:
    PreviousNavigator(const edm::ParameterSet& p, edm::ConsumesCollector& cc) : PFRecHitNavigatorBase(p, cc) {}
    void refreshSetup(const edm::EventSetup&) override { gCalls.push_back("refresh"); }
    void linkNeighbours(reco::PFRecHit& hit, std::unique_ptr<reco::PFRecHitCollection>& hits,
                        edm::RefProd<reco::PFRecHitCollection>& prod) override {
      // The index comes from pointer subtraction, so the hit must be an element of the collection
      // itself and not a copy.
      const unsigned i = unsigned(&hit - hits->data());
      // A null product reference would leave its mark in the log, so the plain "link" entries
      // expected by the test also check that the reference is set before linking starts.
      gCalls.push_back("link " + std::to_string(hit.detId()) + (prod.isNull() ? " null" : ""));
      // The first hit has no predecessor, and i - 1 would wrap around to the largest unsigned
      // value.
      if (i > 0) {
        const unsigned prev[] = {i - 1};
        hit.setNeighbours(prev, 1, 1);
      }
    }
  };

}  // namespace

EDM_REGISTER_PLUGIN(PFRecHitFactory, ListCreator, "ListCreator");
EDM_REGISTER_PLUGIN(PFRecHitNavigationFactory, PreviousNavigator, "PreviousNavigator");

TEST(PFRecHitProducer, SortsLinksAndKeepsTheCleanedOrder) {
  // The log outlives a single run of the test, so entries of a repeated run in the same process
  // would otherwise add up.
  gCalls.clear();
  // Id 20 comes from both creators, which shows that equal ids are kept and not merged.
  const std::string text = R"({ "process": "TEST", "maxEvents": 1,
    "modules": {
      "pfhits": { "@type": "PFRecHitProducer",
                  "producers": [ {"name": "ListCreator", "ids": [30, 10, 20], "cleaned": [9, 3]},
                                 {"name": "ListCreator", "ids": [20, 5], "cleaned": [7]} ],
                  "navigator": {"name": "PreviousNavigator"} } },
    "path": [ "pfhits" ] })";
  auto job = edm::test::JobHarness(text);
  job.record<reco::PFRecHitCollection>("pfhits").record<reco::PFRecHitCollection>("pfhits:Cleaned");
  const auto result = job.run();
  const auto& hits = result.products.get<reco::PFRecHitCollection>(1, "pfhits");
  const auto& cleanedHits = result.products.get<reco::PFRecHitCollection>(1, "pfhits:Cleaned");
  // All initialisation comes before the first append, and linking starts only after the last
  // creator has appended, in ascending id order. There is one event, so each phase appears once.
  const std::vector<std::string> expected{"init",   "init",    "refresh", "append",  "append",
                                          "link 5", "link 10", "link 20", "link 20", "link 30"};
  EXPECT_EQ(gCalls, expected);
  std::vector<unsigned> ids, cleaned;
  for (const auto& h : hits)
    ids.push_back(h.detId());
  for (const auto& h : cleanedHits)
    cleaned.push_back(h.detId());
  EXPECT_EQ(ids, (std::vector<unsigned>{5, 10, 20, 20, 30}));
  EXPECT_EQ(cleaned, (std::vector<unsigned>{9, 3, 7}));
  // Index 3 is the second of the two hits with id 20. Its link leads to index 2, the other hit
  // with id 20, because the navigator works on positions and not on ids.
  ASSERT_EQ(hits[3].neighbours().size(), 1u);
  EXPECT_EQ(hits[3].neighbours()[0], 2u);
}

TEST(SharedSizeAverage, RingOfSixteen) {
  SharedSizeAverage a;
  // With nothing recorded the ring is not empty: its 16 slots start at 4 each, which is the sum of
  // 64 used in the next test.
  EXPECT_EQ(a.estimate(), 4);
  for (int i = 0; i < 16; ++i)
    a.record(100);
  // Sixteen records replace every starting value, so the sum is 16 * 100 with no trace of the
  // initial 4s.
  EXPECT_EQ(a.sum(), 1600);
  EXPECT_EQ(a.estimate(), 100);
  // The seventeenth record overwrites the oldest slot: 1600 - 100 + 0 = 1500.
  a.record(0);
  EXPECT_EQ(a.sum(), 1500);
  // The estimate is not a plain mean. 1500 / 16 is 93 in integer division, yet the expected value
  // is 193, higher than before although the sum has dropped.
  EXPECT_EQ(a.estimate(), 93 + 93 + 7);
}

TEST(SharedSizeAverage, PositionWrapsPastTwoToTheThirtyOne) {
  // Records keep going to slots 15, 0, 1, ... as the counter passes INT_MAX into the negative
  // range: the slot is the low four bits, unsigned.
  SharedSizeAverage a;
  a.setPosition(INT_MAX);  // low four bits 15
  a.record(20);
  EXPECT_EQ(a.slot(15), 20);
  // The low four bits of INT_MIN are zero, so the next record lands in slot 0.
  EXPECT_EQ(a.position(), INT_MIN);
  a.record(30);
  EXPECT_EQ(a.slot(0), 30);
  // The untouched ring sums to 64; two slots of 4 are replaced by 20 and 30, which gives 106.
  EXPECT_EQ(a.sum(), 64 - 8 + 50);
}
