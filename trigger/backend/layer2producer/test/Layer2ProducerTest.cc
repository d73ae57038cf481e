// The layer-2 producer in a job: trigger cells -> layer-1 producer -> layer-2 producer. Both
// collections are put under the processor's name (also when empty), the 3D clusters refer to the
// event's 2D-cluster product, and a processor name without a maker fails when the module is built.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/testing/BackendJobs.h"
#include "trigger/testing/ClusteringTestSetup.h"
#include "trigger/testing/SyntheticShowers.h"

using namespace l2test;

namespace {

  // Trigger cells of two synthetic showers in opposite endcaps, or none.
  class TestShowerCellSource : public edm::stream::EDProducer<> {
  public:
    explicit TestShowerCellSource(const edm::ParameterSet& p) : empty_(p.getParameter<bool>("empty")) {
      produces<BXVector<l1t::VexelTriggerCell>>();
    }
    // The put stands outside the branch, so an event without showers still carries a collection,
    // and the modules downstream run on empty input instead of on a missing product.
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto cells = std::make_unique<BXVector<l1t::VexelTriggerCell>>();
      if (!empty_) {
        // Seeding from the event number gives an event the same cells whichever stream handles it
        // and in whatever order, so the counts expected below do not depend on scheduling.
        std::mt19937_64 rng(e.id().event());
        // The two showers carry opposite signs in their last field. Both clustering methods
        // compare the endcap side before joining, so these can't merge, and an event is expected
        // to give two 3D clusters.
        addShower({40., 2.0, 0.7, +1}, rng, *cells);
        addShower({25., 2.3, -2.4, -1}, rng, *cells);
      }
      e.put(std::move(cells));
    }

  private:
    bool empty_;
  };

  using Clusters = BXVector<l1t::VexelCluster>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;
  using trigger_test::kLayer1Tag;
  using trigger_test::kLayer2Tag;

  // Builds the job text. The string in more is pasted straight after the layer-2 block, so it must
  // bring its own leading comma, and a module added that way must also be named in path.
  std::string job(bool empty, const std::string& layer2, const std::string& more = "",
                  std::vector<std::string> path = {"layer1", "layer2"}, int events = 4) {
    return trigger_test::cellJobText("TestShowerCellSource", empty,
                                     trigger_test::layer1Module(2.4, 20.0) + ", " + layer2 + more, path, events);
  }

  // The default block of data/, with the test detector's 8 layers for the EM interpretation.
  const char* kDefaultLayer2 = R"("layer2": { "@include": "data/VexelBackendLayer2Producer.json",
        "InputCluster": "layer1:VexelBackendLayer1Processor2DClustering" })";

  struct Seen {
    unsigned events = 0;
    unsigned long clusters3D = 0;
    unsigned long leftOut = 0;
    unsigned long badReferences = 0;
  };

  // Runs the job with the test detector's trigger geometry and returns totals summed over its
  // events.
  Seen runJob(const std::string& text, int streams = 2) {
    auto geometry = std::make_shared<LayeredGridGeometry>();
    const auto& d = cluster_test::testDetector();
    geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                         d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                         d.geometry(VexelDetectorGeometry::kHScLabel).get());
    Seen seen;
    // The directory is the base for the relative "data/..." include in kDefaultLayer2.
    edm::test::JobHarness(text, std::string(VEXEL_SOURCE_DIR) + "/trigger/backend/layer2producer")
        .streams(streams)
        .setup([&](edm::JobRunner& runner) {
          // The processor is given its geometry at run start, so the record has to be filled
          // during setup, before the job runs.
          runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
              std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
        })
        .observe([&](const edm::test::EventView& e) {
          const auto& clusters3D = e.get<Multiclusters>(kLayer2Tag);
          seen.clusters3D += clusters3D.size(0);
          // Crossing 0 is the one finalizeClusters fills, so size(0) counts its whole output.
          seen.leftOut += e.get<Clusters>(kLayer2Tag).size(0);
          // Every constituent refers to a 2D cluster of the event's layer-1 product.
          const auto& layer1 = e.get<Clusters>(kLayer1Tag);
          // The key is checked against the size first, so the lookup stays in range. Comparing
          // addresses rather than contents also catches a reference into an equal copy of the
          // layer-1 clusters.
          for (const auto& c : clusters3D)
            for (const auto& [id, ptr] : c.constituents())
              if (ptr.key() >= layer1.size() || &layer1[ptr.key()] != ptr.get())
                ++seen.badReferences;
          // Counted last, so an event enters the total only after both layer-2 collections and the
          // layer-1 product have been read.
          ++seen.events;
        })
        .run();
    return seen;
  }

}  // namespace

EDM_REGISTER_MODULE(TestShowerCellSource);

// Four events with two showers each give 4 x 2 = 8 3D clusters.
TEST(Layer2Producer, PutsBothCollectionsUnderTheProcessorName) {
  const Seen seen = runJob(job(false, kDefaultLayer2));
  EXPECT_EQ(seen.events, 4u);
  EXPECT_EQ(seen.clusters3D, 8u);  // one per shower
  EXPECT_EQ(seen.leftOut, 0u);
  EXPECT_EQ(seen.badReferences, 0u);
}

TEST(Layer2Producer, EmptyInputStillPutsEmptyCollections) {
  const Seen seen = runJob(job(true, kDefaultLayer2));
  EXPECT_EQ(seen.events, 4u);
  EXPECT_EQ(seen.clusters3D, 0u);
}

// Only build() is called: the name is looked up while the module is constructed, so no event is
// needed. The message has to name both the requested processor and the factory searched.
TEST(Layer2Producer, UnknownProcessorFailsAtConstruction) {
  const auto text = job(false, R"("layer2": { "@type": "VexelBackendLayer2Producer", "InputCluster": "layer1",
          "ProcessorParameters": { "ProcessorName": "NoSuchProcessor" } })");
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(text).build(), "PluginNotFound", "NoSuchProcessor",
                        "VexelBackendLayer2Factory");
}

TEST(Layer2Producer, SummaryShowsEnergyShowerLengthAndIdentification) {
  // The summary reads both layer-2 products, so it comes after layer2 in the path.
  const auto withSummary = job(false, kDefaultLayer2, R"(,
        "summary": { "@type": "VexelMulticlusterSummaryAnalyzer",
          "multiclusters": "layer2:VexelBackendLayer2Processor3DClustering",
          "leftOut": "layer2:VexelBackendLayer2Processor3DClustering", "printEvents": 1 })",
                               {"layer1", "layer2", "summary"}, 2);
  testing::internal::CaptureStdout();
  runJob(withSummary);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("3D clusters of event 1: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("E(EM)"), std::string::npos) << out;
  // One matching row is enough here; 8 is the number of layers in the test detector.
  EXPECT_NE(out.find("length  8"), std::string::npos) << out;
  // Two events with two showers each: 4 clusters, and 4 / 2 = 2.00 per event.
  EXPECT_NE(out.find("3D cluster summary: 2 events, 4 3D clusters (2.00 per event)"), std::string::npos) << out;
  EXPECT_NE(out.find("left-out 2D clusters: 0"), std::string::npos) << out;
}
