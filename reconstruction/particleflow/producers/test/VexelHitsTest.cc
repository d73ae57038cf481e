// "PFRecHitProducer" on the Vexel calibrated hits of the small test detector: hits of layer
// VEXEL sorted by id, at most one per calibrated hit, neighbour links that are valid, mutual (between
// cells of one size) and within a layer, and the same output for 1 and 4 streams.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/particleflow/PFRecHit.h"
#include "platform/testing/JobHarness.h"

namespace {
  struct Record {
    reco::PFRecHitCollection hits, cleaned;
    std::size_t calibrated = 0;
  };
  // The hit producer's collections of one live event and the number of calibrated hits they
  // come from.
  Record recordEvent(const edm::test::EventView& e) {
    Record r{e.get<reco::PFRecHitCollection>("pfRecHitsVexel"),
             e.get<reco::PFRecHitCollection>("pfRecHitsVexel:Cleaned"), 0};
    for (const char* s : {"VexEERecHits", "VexHEFRecHits", "VexHEBRecHits"})
      r.calibrated += e.get<VexRecHitCollection>(std::string("VexelRecHit:") + s).size();
    return r;
  }

  std::map<unsigned long long, Record> runJob(int streams) {
    const std::string dir = VEXEL_SOURCE_DIR;
    std::string geometry;
    for (const char* name :
         {"VexelEESensitive", "VexelHESiliconSensitive", "VexelHEScintillatorSensitive", "VexelProwSensitive"})
      geometry += std::string(R"(, ")") + name + R"(": { "@type": "VexelGeometryESProducer", "name": ")" + name +
                  R"(", "description": "VexelGeometryTest.json" })";
    const std::string text = R"({ "process": "TEST", "maxEvents": 4,
      "services": { "RandomNumberGeneratorService": { "seed": 27 }, "MessageLogger": { "threshold": "WARNING" } },
      "eventSetup": { "caloGeometry": { "@type": "CaloGeometryESProducer" })" +
                             geometry + R"( },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 80 } ],
                   "HEback": { "chargePerMip": [1.0] } },
        "VexelUncalibRecHit": { "@include": ")" +
                             dir + R"(/reconstruction/local/data/VexelUncalibRecHitProducer.json" },
        "VexelRecHit": { "@include": ")" +
                             dir + R"(/reconstruction/local/data/VexelRecHitProducer.json" },
        "pfRecHitsVexel": { "@include": ")" +
                             dir + R"(/reconstruction/particleflow/producers/data/PFRecHitProducerVexel.json" } },
      "path": [ "digis", "VexelUncalibRecHit", "VexelRecHit", "pfRecHitsVexel" ] })";
    std::map<unsigned long long, Record> events;
    edm::test::JobHarness(text, dir + "/platform/geometry/data")
        .streams(streams)
        .observe([&](const edm::test::EventView& e) { events[e.event()] = recordEvent(e); })
        .run();
    return events;
  }
}  // namespace

TEST(VexelPFRecHits, SortedLinkedAndStreamIndependent) {
  const auto one = runJob(1);
  ASSERT_EQ(one.size(), 4u);
  std::size_t linked = 0;
  for (const auto& [event, r] : one) {
    ASSERT_GT(r.hits.size(), 0u);
    EXPECT_LE(r.hits.size() + r.cleaned.size(), r.calibrated);  // below "minEnergy" left out
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
      const auto& h = r.hits[i];
      EXPECT_EQ(h.layer(), PFLayer::VEXEL);
      EXPECT_GT(h.depth(), 0);
      if (i > 0) {
        EXPECT_LE(r.hits[i - 1].detId(), h.detId());
      }
      EXPECT_LE(h.nNeighbours4(), h.nNeighbours8());
      for (unsigned n : h.neighbours()) {
        ASSERT_LT(n, r.hits.size());
        EXPECT_NE(n, i);
        EXPECT_EQ(r.hits[n].depth(), h.depth());  // same layer
        // Links are mutual between cells of one cell size; across a border between wafers of
        // different thickness the geometry finds the neighbour from the finer cell only.
        const auto type = [](uint32_t id) { return DetId(id).det() == DetId::VexelHSc ? 3u : (id >> 26) & 3u; };
        const auto back = r.hits[n].neighbours();
        if (type(h.detId()) == type(r.hits[n].detId())) {
          EXPECT_NE(std::find(back.begin(), back.end(), unsigned(i)), back.end())
              << "link " << i << " -> " << n << " ids " << std::hex << h.detId() << " " << r.hits[n].detId()
              << std::dec;
        }
        ++linked;
      }
    }
  }
  EXPECT_GT(linked, 0u);
  const auto four = runJob(4);
  for (const auto& [event, r] : one) {
    const auto& o = four.at(event);
    ASSERT_EQ(r.hits.size(), o.hits.size());
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
      EXPECT_EQ(r.hits[i].detId(), o.hits[i].detId());
      EXPECT_EQ(r.hits[i].energy(), o.hits[i].energy());
      EXPECT_TRUE(std::equal(r.hits[i].neighbours().begin(), r.hits[i].neighbours().end(),
                             o.hits[i].neighbours().begin(), o.hits[i].neighbours().end()));
    }
  }
}
