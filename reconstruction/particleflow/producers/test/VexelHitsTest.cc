// "PFRecHitProducer" on the Vexel calibrated hits of the small test detector: hits of layer
// VEXEL sorted by id, at most one per calibrated hit, neighbour links that are valid, mutual (between
// cells of one size) and within a layer, and the same output for 1 and 4 streams.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFRecHit.h"

namespace {
  struct Record {
    reco::PFRecHitCollection hits, cleaned;
    std::size_t calibrated = 0;
  };
  std::mutex gMutex;
  std::map<unsigned long long, Record> gEvents;

  class VexelHitRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit VexelHitRecorder(const edm::ParameterSet&)
        : hits_(consumes<reco::PFRecHitCollection>(edm::InputTag("pfRecHitsVexel"))),
          cleaned_(consumes<reco::PFRecHitCollection>(edm::InputTag("pfRecHitsVexel", "Cleaned"))) {
      for (const char* s : {"VexEERecHits", "VexHEFRecHits", "VexHEBRecHits"})
        calibrated_.push_back(consumes<VexRecHitCollection>(edm::InputTag("VexelRecHit", s)));
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      Record r{e.get(hits_), e.get(cleaned_), 0};
      for (const auto& t : calibrated_)
        r.calibrated += e.get(t).size();
      std::lock_guard<std::mutex> lock(gMutex);
      gEvents[e.id().event()] = std::move(r);
    }

  private:
    edm::EDGetTokenT<reco::PFRecHitCollection> hits_, cleaned_;
    std::vector<edm::EDGetTokenT<VexRecHitCollection>> calibrated_;
  };

  std::map<unsigned long long, Record> runJob(int streams) {
    gEvents.clear();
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
                             dir + R"(/reconstruction/particleflow/producers/data/PFRecHitProducerVexel.json" },
        "record": { "@type": "VexelHitRecorder" } },
      "path": [ "digis", "VexelUncalibRecHit", "VexelRecHit", "pfRecHitsVexel", "record" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", dir + "/platform/geometry/data"), o).run();
    return gEvents;
  }
}  // namespace

EDM_REGISTER_MODULE(VexelHitRecorder);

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
