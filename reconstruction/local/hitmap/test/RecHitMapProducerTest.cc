#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/JobHarness.h"

namespace {

  using HitMap = std::unordered_map<DetId, const VexRecHit*>;

  // Calibrated hits from lists of [raw id, energy] pairs, flattened, under the hit producer's usual labels.
  class ListRecHitSource : public edm::stream::EDProducer<> {
  public:
    explicit ListRecHitSource(const edm::ParameterSet& ps) {
      for (const char* s : {"VexEERecHits", "VexHEFRecHits", "VexHEBRecHits"}) {
        lists_.emplace_back(s, ps.getParameter<std::vector<double>>(s));
        produces<VexRecHitCollection>(s);
      }
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      for (const auto& [label, hits] : lists_) {
        auto out = std::make_unique<VexRecHitCollection>();
        for (std::size_t i = 0; i + 1 < hits.size(); i += 2)
          out->push_back(VexRecHit(DetId(uint32_t(hits[i])), float(hits[i + 1]), 0.f));
        e.put(std::move(out), label);
      }
    }

  private:
    std::vector<std::pair<std::string, std::vector<double>>> lists_;
  };

  std::vector<std::pair<uint32_t, float>> gMap;  // id, energy of the mapped hit, by id
  bool gPointsIntoEvent = false;

  void runJob(const std::string& lists) {
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "modules": {
        "VexelRecHit": { "@type": "ListRecHitSource", )" +
                             lists + R"( },
        "hitMap": { "@type": "VexelRecHitMapProducer" } },
      "path": [ "VexelRecHit", "hitMap" ] })";
    // The map points into the event's hit collections: read while the event is alive.
    edm::test::JobHarness(text)
        .observe([](const edm::test::EventView& e) {
          const HitMap& map = e.get<HitMap>("hitMap");
          const VexRecHitCollection& ee = e.get<VexRecHitCollection>("VexelRecHit:VexEERecHits");
          gMap.clear();
          for (const auto& [id, hit] : map)
            gMap.emplace_back(id.rawId(), hit->energy());
          std::sort(gMap.begin(), gMap.end());
          gPointsIntoEvent = ee.empty() || map.at(ee[0].id()) == &ee[0];
        })
        .run();
  }

  TEST(RecHitMapProducer, EmptyCollectionsGiveAnEmptyMap) {
    runJob(R"("VexEERecHits": [], "VexHEFRecHits": [], "VexHEBRecHits": [])");
    EXPECT_TRUE(gMap.empty());
  }

  TEST(RecHitMapProducer, FirstHitOfAnIdWins) {
    // Id 10 is in EE and FH (EE wins); id 20 twice in FH (the first wins); id 30 in FH and BH.
    runJob(R"("VexEERecHits": [10, 1.0, 11, 2.0], "VexHEFRecHits": [20, 3.0, 20, 4.0, 10, 5.0, 30, 6.0],
              "VexHEBRecHits": [30, 7.0, 40, 8.0])");
    const std::vector<std::pair<uint32_t, float>> expected{{10, 1.f}, {11, 2.f}, {20, 3.f}, {30, 6.f}, {40, 8.f}};
    EXPECT_EQ(gMap, expected);  // one entry per distinct id
    EXPECT_TRUE(gPointsIntoEvent);
  }

}  // namespace

EDM_REGISTER_MODULE(ListRecHitSource);
