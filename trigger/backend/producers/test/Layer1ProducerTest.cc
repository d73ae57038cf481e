// The layer-1 producer in a job: the 2D clusters are put under the processor's name (also when
// there are none), and a processor name without a maker fails when the module is built.

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/backend/clustering/test/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  // Trigger cells of two showers in opposite endcaps, or none.
  class TestTriggerCellSource : public edm::stream::EDProducer<> {
  public:
    explicit TestTriggerCellSource(const edm::ParameterSet& p) : empty_(p.getParameter<bool>("empty")) {
      produces<BXVector<l1t::VexelTriggerCell>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      CellEvent ev;
      if (!empty_) {
        ev.add(gridCell(1, 2, 1, 5, 5), 20.);
        ev.add(gridCell(1, 2, 1, 6, 5), 4.);
        ev.add(gridCell(1, 2, -1, 5, 5), 20.);
        ev.add(gridCell(1, 2, -1, 6, 5), 4.);
      }
      e.put(std::make_unique<BXVector<l1t::VexelTriggerCell>>(std::move(ev.cells)));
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

  edm::ParameterSet job(bool empty, const std::string& processorName = "VexelBackendLayer1Processor2DClustering") {
    return edm::ParameterSet::fromJsonText(R"({ "process": "TEST", "maxEvents": 4,
      "modules": {
        "cells": { "@type": "TestTriggerCellSource", "empty": )" +
                                           std::string(empty ? "true" : "false") + R"( },
        "layer1": { "@type": "VexelBackendLayer1Producer", "InputTriggerCells": "cells",
          "ProcessorParameters": { "ProcessorName": ")" +
                                           processorName + R"(",
            "C2d_parameters": { "seeding_threshold_silicon": 5.0, "clustering_threshold_silicon": 2.0,
              "seeding_threshold_scintillator": 5.0, "clustering_threshold_scintillator": 2.0,
              "dR_cluster": 3.0, "clusterType": "dRC2d", "calibSF_cluster": 1.0,
              "layerWeights": [], "applyLayerCalibration": false } } } },
      "path": [ "cells", "layer1" ] })");
  }

  // Runs the job with a grid trigger geometry; returns the 2D-cluster counts seen in all events.
  unsigned long runJob(bool empty, unsigned* events) {
    edm::JobRunner runner(job(empty), quiet());
    GridSetup grid;
    runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
        std::shared_ptr<const VexelTriggerGeometryBase>(grid.geometry));
    std::atomic<unsigned long> clusters{0};
    std::atomic<unsigned> seen{0};
    runner.setEventObserver([&](const edm::EventPrincipal& p) {
      const int index = p.registry().find(typeid(BXVector<l1t::VexelCluster>),
                                          edm::InputTag("layer1", "VexelBackendLayer1Processor2DClustering"));
      ASSERT_GE(index, 0);
      const auto* w = static_cast<const edm::detail::Wrapper<BXVector<l1t::VexelCluster>>*>(p.slot(index));
      ASSERT_NE(w, nullptr);
      clusters += w->product->size(0);
      ++seen;
    });
    runner.run();
    *events = seen;
    return clusters;
  }

}  // namespace

EDM_REGISTER_MODULE(TestTriggerCellSource);

TEST(Layer1Producer, PutsTheClustersUnderTheProcessorName) {
  unsigned events = 0;
  EXPECT_EQ(runJob(false, &events), 8u);
  EXPECT_EQ(events, 4u);
}

TEST(Layer1Producer, EmptyInputStillPutsAnEmptyCollection) {
  unsigned events = 0;
  EXPECT_EQ(runJob(true, &events), 0u);
  EXPECT_EQ(events, 4u);
}

TEST(Layer1Producer, DefaultBlockIncludedInAJob) {
  const auto conf = edm::ParameterSet::fromJsonText(
      R"({ "process": "TEST", "maxEvents": 2,
           "modules": { "cells": { "@type": "TestTriggerCellSource", "empty": false },
                        "layer1": { "@include": "data/VexelBackendLayer1Producer.json",
                                    "InputTriggerCells": "cells" } },
           "path": [ "cells", "layer1" ] })",
      "<test job>", std::string(VEXEL_SOURCE_DIR) + "/trigger/backend/producers");
  edm::JobRunner runner(conf, quiet());
  GridSetup grid;
  runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
      std::shared_ptr<const VexelTriggerGeometryBase>(grid.geometry));
  std::atomic<unsigned long> clusters{0};
  runner.setEventObserver([&](const edm::EventPrincipal& p) {
    const int index = p.registry().find(typeid(BXVector<l1t::VexelCluster>),
                                        edm::InputTag("layer1", "VexelBackendLayer1Processor2DClustering"));
    ASSERT_GE(index, 0);
    clusters += static_cast<const edm::detail::Wrapper<BXVector<l1t::VexelCluster>>*>(p.slot(index))->product->size(0);
  });
  runner.run();
  EXPECT_EQ(clusters, 4u);
}

TEST(Layer1Producer, UnknownProcessorFailsAtConstruction) {
  try {
    edm::JobRunner runner(job(false, "NoSuchProcessor"), quiet());
    FAIL() << "the module was built";
  } catch (const vyr::Exception& e) {
    EXPECT_NE(e.message().find("NoSuchProcessor"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("VexelBackendLayer1Factory"), std::string::npos) << e.message();
  }
}
