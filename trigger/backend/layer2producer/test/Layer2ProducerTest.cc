// The layer-2 producer in a job: trigger cells -> layer-1 producer -> layer-2 producer. Both
// collections are put under the processor's name (also when empty), the 3D clusters refer to the
// event's 2D-cluster product, and a processor name without a maker fails when the module is built.

#include <atomic>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/backend/clustering/test/ClusteringTestSetup.h"
#include "trigger/backend/layer2/test/SyntheticShowers.h"
#include "trigger/dataformats/VexelMulticluster.h"

using namespace l2test;

namespace {

  // Trigger cells of two synthetic showers in opposite endcaps, or none.
  class TestShowerCellSource : public edm::stream::EDProducer<> {
  public:
    explicit TestShowerCellSource(const edm::ParameterSet& p) : empty_(p.getParameter<bool>("empty")) {
      produces<BXVector<l1t::VexelTriggerCell>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto cells = std::make_unique<BXVector<l1t::VexelTriggerCell>>();
      if (!empty_) {
        std::mt19937_64 rng(e.id().event());
        addShower({40., 2.0, 0.7, +1}, rng, *cells);
        addShower({25., 2.3, -2.4, -1}, rng, *cells);
      }
      e.put(std::move(cells));
    }

  private:
    bool empty_;
  };

  edm::JobOptions quiet() {
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = 2;
    return o;
  }

  const char* kLayer1 = R"("layer1": { "@type": "VexelBackendLayer1Producer", "InputTriggerCells": "cells",
          "ProcessorParameters": { "ProcessorName": "VexelBackendLayer1Processor2DClustering",
            "C2d_parameters": { "seeding_threshold_silicon": 2.4, "clustering_threshold_silicon": 2.0,
              "seeding_threshold_scintillator": 5.0, "clustering_threshold_scintillator": 2.0,
              "dR_cluster": 20.0, "clusterType": "dRC2d", "calibSF_cluster": 1.0,
              "layerWeights": [], "applyLayerCalibration": false } } })";

  edm::ParameterSet job(bool empty, const std::string& layer2) {
    return edm::ParameterSet::fromJsonText(
        R"({ "process": "TEST", "maxEvents": 4,
      "modules": {
        "cells": { "@type": "TestShowerCellSource", "empty": )" +
            std::string(empty ? "true" : "false") + " }, " + kLayer1 + ", " + layer2 + R"( },
      "path": [ "cells", "layer1", "layer2" ] })",
        "<test job>", std::string(VEXEL_SOURCE_DIR) + "/trigger/backend/layer2producer");
  }

  // The default block of data/, with the test detector's 8 layers for the EM interpretation.
  const char* kDefaultLayer2 = R"("layer2": { "@include": "data/VexelBackendLayer2Producer.json",
        "InputCluster": "layer1:VexelBackendLayer1Processor2DClustering" })";

  struct Seen {
    std::atomic<unsigned> events{0};
    std::atomic<unsigned long> clusters3D{0};
    std::atomic<unsigned long> leftOut{0};
    std::atomic<unsigned long> badReferences{0};
  };

  void runJob(const edm::ParameterSet& conf, Seen& seen) {
    edm::JobRunner runner(conf, quiet());
    auto geometry = std::make_shared<LayeredGridGeometry>();
    const auto& d = cluster_test::testDetector();
    geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                         d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                         d.geometry(VexelDetectorGeometry::kHScLabel).get());
    runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
        std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    runner.setEventObserver([&](const edm::EventPrincipal& p) {
      const edm::InputTag tag("layer2", "VexelBackendLayer2Processor3DClustering");
      const int i3 = p.registry().find(typeid(BXVector<l1t::VexelMulticluster>), tag);
      const int i2 = p.registry().find(typeid(BXVector<l1t::VexelCluster>), tag);
      ASSERT_GE(i3, 0);
      ASSERT_GE(i2, 0);
      const auto* w3 = static_cast<const edm::detail::Wrapper<BXVector<l1t::VexelMulticluster>>*>(p.slot(i3));
      const auto* w2 = static_cast<const edm::detail::Wrapper<BXVector<l1t::VexelCluster>>*>(p.slot(i2));
      ASSERT_NE(w3, nullptr);
      ASSERT_NE(w2, nullptr);
      seen.clusters3D += w3->product->size(0);
      seen.leftOut += w2->product->size(0);
      // Every constituent refers to a 2D cluster of the event's layer-1 product.
      const int i1 = p.registry().find(typeid(BXVector<l1t::VexelCluster>),
                                       edm::InputTag("layer1", "VexelBackendLayer1Processor2DClustering"));
      ASSERT_GE(i1, 0);
      const auto* w1 = static_cast<const edm::detail::Wrapper<BXVector<l1t::VexelCluster>>*>(p.slot(i1));
      for (const auto& c : *w3->product)
        for (const auto& [id, ptr] : c.constituents())
          if (ptr.key() >= w1->product->size() || &(*w1->product)[ptr.key()] != ptr.get())
            ++seen.badReferences;
      ++seen.events;
    });
    runner.run();
  }

}  // namespace

EDM_REGISTER_MODULE(TestShowerCellSource);

TEST(Layer2Producer, PutsBothCollectionsUnderTheProcessorName) {
  Seen seen;
  runJob(job(false, kDefaultLayer2), seen);
  EXPECT_EQ(seen.events, 4u);
  EXPECT_EQ(seen.clusters3D, 8u);  // one per shower
  EXPECT_EQ(seen.leftOut, 0u);
  EXPECT_EQ(seen.badReferences, 0u);
}

TEST(Layer2Producer, EmptyInputStillPutsEmptyCollections) {
  Seen seen;
  runJob(job(true, kDefaultLayer2), seen);
  EXPECT_EQ(seen.events, 4u);
  EXPECT_EQ(seen.clusters3D, 0u);
}

TEST(Layer2Producer, UnknownProcessorFailsAtConstruction) {
  try {
    edm::JobRunner runner(job(false, R"("layer2": { "@type": "VexelBackendLayer2Producer", "InputCluster": "layer1",
          "ProcessorParameters": { "ProcessorName": "NoSuchProcessor" } })"),
                          quiet());
    FAIL() << "the module was built";
  } catch (const vyr::Exception& e) {
    EXPECT_NE(e.message().find("NoSuchProcessor"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("VexelBackendLayer2Factory"), std::string::npos) << e.message();
  }
}

TEST(Layer2Producer, SummaryShowsEnergyShowerLengthAndIdentification) {
  auto withSummary = edm::ParameterSet::fromJsonText(
      R"({ "process": "TEST", "maxEvents": 2, "streams": 1,
      "modules": {
        "cells": { "@type": "TestShowerCellSource", "empty": false }, )" +
          std::string(kLayer1) + ", " + kDefaultLayer2 + R"(,
        "summary": { "@type": "VexelMulticlusterSummaryAnalyzer",
          "multiclusters": "layer2:VexelBackendLayer2Processor3DClustering",
          "leftOut": "layer2:VexelBackendLayer2Processor3DClustering", "printEvents": 1 } },
      "path": [ "cells", "layer1", "layer2", "summary" ] })",
      "<test job>", std::string(VEXEL_SOURCE_DIR) + "/trigger/backend/layer2producer");
  testing::internal::CaptureStdout();
  Seen seen;
  runJob(withSummary, seen);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("3D clusters of event 1: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("E(EM)"), std::string::npos) << out;
  EXPECT_NE(out.find("length  8"), std::string::npos) << out;
  EXPECT_NE(out.find("3D cluster summary: 2 events, 4 3D clusters (2.00 per event)"), std::string::npos) << out;
  EXPECT_NE(out.find("left-out 2D clusters: 0"), std::string::npos) << out;
}
