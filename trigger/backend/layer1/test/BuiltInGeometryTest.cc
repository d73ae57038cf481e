// With the built-in trigger geometry, which has no neighbour map, the neighbour clusterings fail
// with its "FeatureNotImplemented" error while the distance and dummy clusterings run.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/FileInPath.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  // The geometry is configured and initialized through a non-const pointer, and the caller gets
  // only a const view, which is the type the event setup stores.
  std::shared_ptr<const VexelTriggerGeometryBase> builtInGeometry() {
    const std::string data = std::string(VEXEL_SOURCE_DIR) + "/trigger/frontend/geometry/data/";
    edm::ParameterSet p;
    p.addParameter<std::string>("TriggerGeometryName", "VexelTriggerGeometryV9Imp2");
    p.addParameter<unsigned>("ScintillatorTriggerCellSize", 2);
    p.addParameter<unsigned>("ScintillatorModuleSize", 2);
    p.addParameter<unsigned>("ScintillatorLinksPerModule", 2);
    p.addParameter<edm::FileInPath>("L1TModulesMapping", edm::FileInPath(data + "L1TModulesMappingTest.txt"));
    p.addParameter<edm::FileInPath>("L1TLinksMapping", edm::FileInPath(data + "L1TLinksMappingTest.txt"));
    p.addParameter<std::vector<unsigned>>("DisconnectedModules", {});
    p.addParameter<std::vector<unsigned>>("DisconnectedLayers", {});
    std::shared_ptr<VexelTriggerGeometryBase> g = VexelTriggerGeometryFactory::get()->create(
        "VexelTriggerGeometryV9Imp2", p);
    const auto& d = testDetector();
    // Has to run before the geometry is handed out, since the event setup gives run() the object
    // just as it is returned here.
    g->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                  d.geometry(VexelDetectorGeometry::kHScLabel).get());
    return g;
  }

  // Only the clustering type varies between the processors of this test; the plugin name in the
  // set is the one the factory is asked for.
  edm::ParameterSet processorConf(const std::string& type) {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelBackendLayer1Processor2DClustering");
    p.addParameter<edm::ParameterSet>("C2d_parameters", c2dParameters(type));
    return p;
  }

}  // namespace

TEST(Layer1BuiltInGeometry, NeighbourTypesFailDistanceTypesRun) {
  edm::EventSetupImpl impl;
  // Stored under the record from which run() fetches its geometry; under another record the lookup
  // would not find it.
  impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(builtInGeometry());
  CellEvent ev;
  // Two adjacent cells on one side and a third at the same place on the other side. The distance
  // clustering joins 20 and 9 but must keep the opposite side apart, while the dummy makes one
  // cluster per cell.
  ev.add(gridCell(1, 2, 1, 5, 5), 20.);
  ev.add(gridCell(1, 2, 1, 6, 5), 9.);
  ev.add(gridCell(1, 2, -1, 5, 5), 20.);
  for (const std::string type : {"NNC2d", "dRNNC2d"}) {
    // The type is fixed at construction, so each one needs its own processor. Creation stays
    // outside the checked expression: the neighbour types can be built with this geometry, and the
    // error is expected from run() alone.
    auto processor = VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering",
                                                              processorConf(type));
    BXVector<l1t::VexelCluster> out;
    EXPECT_THROW_CATEGORY(processor->run(ev.handle(), out, impl.eventSetup()), "FeatureNotImplemented",
                          "Neighbor search is not implemented in VexelTriggerGeometryV9Imp2");
  }
  for (const std::string type : {"dRC2d", "dummyC2d"}) {
    auto processor = VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering",
                                                              processorConf(type));
    BXVector<l1t::VexelCluster> out;
    // An assertion rather than an expectation, because the cluster count below means nothing after
    // a failed run. It ends the test, so the second type is then not tried.
    ASSERT_NO_THROW(processor->run(ev.handle(), out, impl.eventSetup())) << type;
    // dRC2d gives {20, 9} and {20}, hence 2; dummyC2d gives one for each of the 3 cells.
    EXPECT_EQ(out.size(0), type == "dRC2d" ? 2u : 3u);
  }
}
