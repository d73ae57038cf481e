// The layer-cluster producer in a job on the small test detector: synthetic digis through the
// local reconstruction and the imaging clustering, with and without sharing; the clusters are the
// same, bit for bit, on 1 and 8 streams.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/testing/JobHarness.h"

namespace {

  using Record = std::tuple<double, double, double, double, uint32_t, std::vector<std::pair<uint32_t, float>>>;

  // Equality of these tuples has no tolerance, and the order of clusters and of hits within a
  // cluster is kept, so a mere reordering between two runs also counts as a difference.
  std::vector<Record> flatten(const std::vector<reco::CaloCluster>& clusters) {
    std::vector<Record> out;
    for (const auto& c : clusters) {
      std::vector<std::pair<uint32_t, float>> hits;
      for (const auto& [id, f] : c.hitsAndFractions())
        hits.emplace_back(id.rawId(), f);
      out.emplace_back(c.energy(), c.x(), c.y(), c.z(), c.seed().rawId(), std::move(hits));
    }
    return out;
  }

  // The text is pieced together from raw strings: "test" starts with a comma and ends with the
  // closing brace, so it completes each geometry entry that was left open after its name. An edit
  // to either side must keep the braces balanced. Both cluster modules read the same hits and
  // differ only in label and doSharing.
  std::string jobText() {
    const std::string test = R"(, "description": "platform/geometry/data/VexelGeometryTest.json" })";
    return R"({ "process": "TEST", "maxEvents": 6,
      "services": { "RandomNumberGeneratorService": { "seed": 22 } },
      "eventSetup": { "@include": "platform/geometry/data/GeometryESProducers.json",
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
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 80 } ],
                   "HEback": { "chargePerMip": [1.0] } },
        "VexelUncalibRecHit": { "@include": "reconstruction/local/data/VexelUncalibRecHitProducer.json" },
        "VexelRecHit": { "@include": "reconstruction/local/data/VexelRecHitProducer.json" },
        "layerClusters": { "@type": "VexelLayerClusterProducer",
          "recHits": [ "VexelRecHit:VexEERecHits", "VexelRecHit:VexHEFRecHits", "VexelRecHit:VexHEBRecHits" ],
          "plugin": { "type": "Imaging", "dependSensor": false, "ecut": 0.005 } },
        "sharedClusters": { "@type": "VexelLayerClusterProducer", "doSharing": true,
          "recHits": [ "VexelRecHit:VexEERecHits", "VexelRecHit:VexHEFRecHits", "VexelRecHit:VexHEBRecHits" ],
          "plugin": { "type": "Imaging", "dependSensor": false, "ecut": 0.005 } } },
      "path": [ "digis", "VexelUncalibRecHit", "VexelRecHit", "layerClusters", "sharedClusters" ] })";
  }

  // Gives two entries per event, in the order of events(): the entry at 2i holds the plain
  // clusters of the i-th event and the entry at 2i + 1 its shared ones.
  std::vector<std::vector<Record>> run(int streams) {
    edm::test::JobHarness job(jobText(), VEXEL_SOURCE_DIR);
    job.streams(streams);
    // Both labels are registered before the job runs, and the same labels are used to fetch the
    // products afterwards.
    job.record<std::vector<reco::CaloCluster>>("layerClusters");
    job.record<std::vector<reco::CaloCluster>>("sharedClusters");
    const auto result = job.run();
    std::vector<std::vector<Record>> out;
    for (auto event : result.products.events())
      for (const char* tag : {"layerClusters", "sharedClusters"})
        out.push_back(flatten(result.products.get<std::vector<reco::CaloCluster>>(event, tag)));
    return out;
  }

  TEST(LayerClusterJob, OneStreamEqualsEightStreamsBitForBit) {
    const auto one = run(1);
    // 6 events times 2 labels. The assertion ends the test here if an event or a product is
    // missing.
    ASSERT_EQ(one.size(), 12u);
    std::size_t clusters = 0;
    for (const auto& e : one)
      clusters += e.size();
    // Without this check two runs that found no clusters would compare equal and the test would
    // pass on nothing.
    EXPECT_GT(clusters, 0u);
    // Every cluster carries hits and a seed (a cluster of halo hits only has no energy).
    for (const auto& e : one)
      for (const auto& [energy, x, y, z, seed, hits] : e) {
        EXPECT_GE(energy, 0.);
        EXPECT_FALSE(hits.empty());
        EXPECT_NE(seed, 0u);
      }
    // Entries are compared by position, so the events must also come back in the same order when
    // eight streams share the work.
    EXPECT_EQ(one, run(8));
  }

  // Only the first match, the one in "layerClusters", is renamed; "sharedClusters" keeps its
  // working algorithm. The search string must match jobText() exactly: if it is not found, replace
  // throws outside the try block and the test fails.
  TEST(LayerClusterJob, UnknownAlgorithmNameFails) {
    std::string text = jobText();
    const std::string from = R"("type": "Imaging", "dependSensor")";
    text.replace(text.find(from), from.size(), R"("type": "NoSuchAlgorithm", "dependSensor")");
    edm::test::JobHarness job(text, VEXEL_SOURCE_DIR);
    // The harness is built outside the try block, so the error is expected from run() and not from
    // construction.
    try {
      job.run();
      ADD_FAILURE() << "an unknown algorithm name was accepted";
    } catch (const std::exception& e) {
      // Looking for the name in the message keeps an unrelated exception from passing as the
      // expected one.
      EXPECT_NE(std::string(e.what()).find("NoSuchAlgorithm"), std::string::npos) << e.what();
    }
  }

}  // namespace
