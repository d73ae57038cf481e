// The layer-1 producer in a job: the 2D clusters are put under the processor's name (also when
// there are none), and a processor name without a maker fails when the module is built.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "trigger/testing/BackendJobs.h"
#include "trigger/testing/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  // Trigger cells of two showers in opposite endcaps, or none.
  class TestTriggerCellSource : public edm::stream::EDProducer<> {
  public:
    // A job sets "empty" to get events that carry the product with no cells in it, so the
    // clustering can be tested on present but empty input.
    explicit TestTriggerCellSource(const edm::ParameterSet& p) : empty_(p.getParameter<bool>("empty")) {
      produces<BXVector<l1t::VexelTriggerCell>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      CellEvent ev;
      if (!empty_) {
        // Two neighbouring grid positions on each side, 20 and 4. The same pair is repeated at the
        // opposite side, so an event holds two separate groups of two cells.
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

  using Clusters = BXVector<l1t::VexelCluster>;
  using trigger_test::kLayer1Tag;

  // The processor name passes unchecked into the job text, so an unknown one only fails when the
  // module is built.
  std::string job(bool empty, const std::string& processorName = "VexelBackendLayer1Processor2DClustering") {
    return trigger_test::cellJobText("TestTriggerCellSource", empty,
                                     trigger_test::layer1Module(5.0, 3.0, processorName), {"layer1"});
  }

  // Runs the job with a grid trigger geometry; returns the 2D-cluster counts seen in all events.
  unsigned long runJob(edm::test::JobHarness job, unsigned* events = nullptr) {
    GridSetup grid;
    unsigned long clusters = 0;
    unsigned seen = 0;
    job.streams(2)
        .setup([&](edm::JobRunner& runner) {
          runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
              std::shared_ptr<const VexelTriggerGeometryBase>(grid.geometry));
        })
        .observe([&](const edm::test::EventView& e) {
          // Only bunch crossing 0 is counted, summed over the events of both streams.
          clusters += e.get<Clusters>(kLayer1Tag).size(0);
          ++seen;
        })
        .run();
    // The event count lets a caller tell a total of zero clusters from a job that processed no
    // events.
    if (events)
      *events = seen;
    return clusters;
  }

}  // namespace

// The job text refers to the source by this class name, so it must be registered before a job is
// built.
EDM_REGISTER_MODULE(TestTriggerCellSource);

TEST(Layer1Producer, PutsTheClustersUnderTheProcessorName) {
  unsigned events = 0;
  // Two clusters per event, one for each shower of the source, over 4 events give 8.
  EXPECT_EQ(runJob(edm::test::JobHarness(job(false)), &events), 8u);
  EXPECT_EQ(events, 4u);
}

TEST(Layer1Producer, EmptyInputStillPutsAnEmptyCollection) {
  unsigned events = 0;
  EXPECT_EQ(runJob(edm::test::JobHarness(job(true)), &events), 0u);
  // Seeing all 4 events shows that the zero above comes from empty collections and not from
  // skipped events.
  EXPECT_EQ(events, 4u);
}

TEST(Layer1Producer, DefaultBlockIncludedInAJob) {
  const auto text = trigger_test::cellJobText(
      "TestTriggerCellSource", false,
      R"("layer1": { "@include": "data/VexelBackendLayer1Producer.json", "InputTriggerCells": "cells" })", {"layer1"},
      2);
  // The second argument is the directory from which the relative "data/..." include is resolved.
  // The expected 4 is two clusters per event over two events, half the total of the first test.
  EXPECT_EQ(runJob(edm::test::JobHarness(text, std::string(VEXEL_SOURCE_DIR) + "/trigger/backend/producers")), 4u);
}

TEST(Layer1Producer, UnknownProcessorFailsAtConstruction) {
  // Only build() is called, never run(), so the exception has to come from module construction.
  // The message must name both the processor and the factory.
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(job(false, "NoSuchProcessor")).build(), "PluginNotFound",
                        "NoSuchProcessor", "VexelBackendLayer1Factory");
}
