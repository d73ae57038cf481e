// The layer-1 back-end processor: every clustering type created by name from its factory and
// run on a synthetic event, the cells' order, the parameter errors and a geometry without a
// neighbour map.

#include <string>

#include <gtest/gtest.h>

#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  edm::ParameterSet processorConf(const std::string& type) {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelBackendLayer1Processor2DClustering");
    p.addParameter<edm::ParameterSet>("C2d_parameters", c2dParameters(type));
    return p;
  }

  // Goes through the factory, so the plugin's registration is exercised too, and errors of the
  // constructor surface from this call.
  std::unique_ptr<VexelBackendLayer1ProcessorBase> make(const std::string& type) {
    return VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering", processorConf(type));
  }

  // Two showers in the positive EE, one in the negative HSi, a tile deposit and a lone cell
  // below every threshold, in no particular order and over two crossings.
  CellEvent syntheticEvent() {
    CellEvent ev;
    // Opens crossings 0 to 1 before any cell is added; only the 2.5 cell below goes to crossing 1.
    ev.cells = CellEvent::Cells(0, 0, 1);
    // Stored ahead of the 20 cell beside it, so without the sort in run() the first cell met would
    // not be the most energetic. By falling energy the event reads 20, 12, 11, 9, 6, 4, 3, 2.5,
    // 0.5.
    ev.add(gridCell(1, 2, 1, 6, 5), 3.);
    ev.add(gridCell(1, 2, 1, 5, 5), 20.);
    ev.add(gridCell(1, 2, 1, 5, 6), 4.);
    ev.add(gridCell(1, 2, 1, 12, 12), 9.);
    ev.add(gridCell(1, 2, 1, 12, 13), 2.5, 1);
    ev.add(gridCell(2, 3, -1, 3, 3), 11.);
    ev.add(gridCell(2, 3, -1, 4, 3), 6.);
    ev.add(gridTile(4, 1, 20, 40), 12.);
    ev.add(gridCell(1, 4, 1, 0, 0), 0.5);
    return ev;
  }

  // Reduces a call to the category of the error it throws, so that one EXPECT_EQ covers both the
  // failure and its kind. The message is written only when a vyr::Exception is caught; exceptions
  // of unrelated types pass through to the test framework.
  template <typename F>
  std::string failure(F&& f, std::string* message = nullptr) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      if (message)
        *message = e.message();
      return e.category();
    }
    // Differs from the categories the tests expect, so a call that wrongly succeeds shows up as a
    // readable mismatch.
    return "no exception";
  }

}  // namespace

struct TypeCase {
  std::string type;
  unsigned clusters;  // expected clusters of the synthetic event
};

class EveryType : public ::testing::TestWithParam<TypeCase> {};

// Runs one processor twice, first on the full event and then on an empty one.
TEST_P(EveryType, CreatedByNameAndRun) {
  GridSetup setup;
  const CellEvent ev = syntheticEvent();
  auto processor = make(GetParam().type);
  EXPECT_EQ(processor->processorName(), "VexelBackendLayer1Processor2DClustering");
  processor->eventSetup(setup.es());  // inherited: no effect
  BXVector<l1t::VexelCluster> out;
  processor->run(ev.handle(), out, setup.es());
  EXPECT_EQ(out.size(0), GetParam().clusters);
  // The total equals the count at crossing 0, so the cell of crossing 1 has not opened a cluster
  // at its own crossing.
  EXPECT_EQ(out.size(), out.size(0));
  if (GetParam().type != "dummyC2d" && GetParam().type != "NNC2d") {
    // The first seed met is the most energetic cell, whatever the input order.
    EXPECT_EQ(out.at(0, 0).seedDetId(), gridCell(1, 2, 1, 5, 5));
  }

  // The same processor now gets no cells. References kept from the first event would show up here
  // as clusters, so this guards the clearing of the reused list in run().
  BXVector<l1t::VexelCluster> empty;
  const CellEvent none;
  processor->run(none.handle(), empty, setup.es());
  EXPECT_EQ(empty.size(0), 0u);
}

// The 4 clusters are {20, 4, 3}, {9, 2.5}, {11, 6} and the tile {12}; the 0.5 cell joins none. The
// dummy applies no threshold and returns all 9 cells. The type doubles as the test's name suffix,
// so it must stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(Types, EveryType,
                         ::testing::Values(TypeCase{"dRC2d", 4}, TypeCase{"NNC2d", 4}, TypeCase{"dRNNC2d", 4},
                                           TypeCase{"dummyC2d", 9}),
                         [](const auto& info) { return info.param.type; });

TEST(Layer1Processor, CellsOfEveryCrossingAreClustered) {
  GridSetup setup;
  const CellEvent ev = syntheticEvent();
  auto processor = make("dRC2d");
  BXVector<l1t::VexelCluster> out;
  processor->run(ev.handle(), out, setup.es());
  const auto m = clusterMap(out);
  // The map is looked up by the seed cell. The assertion guards the at() call below, which would
  // otherwise throw on a missing key.
  ASSERT_EQ(m.count(gridCell(1, 2, 1, 12, 12)), 1u);
  EXPECT_EQ(m.at(gridCell(1, 2, 1, 12, 12)).size(), 2u);  // with its neighbour of crossing 1
  // The 20 seed with its two neighbours of 4 and 3.
  EXPECT_EQ(m.at(gridCell(1, 2, 1, 5, 5)).size(), 3u);
}

TEST(Layer1Processor, UnknownTypeIsAParameterError) {
  // Names that differ only in case are refused, and so is "Histo", which is a valid type for the
  // layer-2 processor but not here.
  for (const std::string bad : {"drc2d", "DRC2D", "nnC2d", "Histo", ""}) {
    std::string message;
    EXPECT_EQ(failure([&] { make(bad); }, &message), "VexTriggerParameterError");
    EXPECT_EQ(message, "Unknown clustering type '" + bad);
  }
}

TEST(Layer1Processor, MissingParametersAreConfigurationErrors) {
  // Two levels are checked: first the whole clustering set is absent, then the set is present but
  // lacks its type.
  auto p = processorConf("dRC2d");
  p.eraseParameter("C2d_parameters");
  EXPECT_EQ(failure([&] { VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering", p); }),
            "Configuration");
  auto c2d = c2dParameters("dRC2d");
  c2d.eraseParameter("clusterType");
  auto q = processorConf("dRC2d");
  // Relies on this second addParameter replacing the complete set that processorConf() stored
  // under the same name.
  q.addParameter<edm::ParameterSet>("C2d_parameters", c2d);
  EXPECT_EQ(failure([&] { VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering", q); }),
            "Configuration");
}

TEST(Layer1Processor, NeighbourTypesNeedANeighbourMap) {
  // The false argument gives a geometry without a neighbour map.
  GridSetup noMap(false);
  const CellEvent ev = syntheticEvent();
  for (const std::string type : {"NNC2d", "dRNNC2d"}) {
    auto processor = make(type);
    BXVector<l1t::VexelCluster> out;
    // Only run() is inside the checked call, as the neighbour types can be created without a map
    // and fail once they search for neighbours.
    EXPECT_EQ(failure([&] { processor->run(ev.handle(), out, noMap.es()); }), "FeatureNotImplemented") << type;
  }
  // The calls for these two types are not given the geometry, so a missing map cannot affect them.
  for (const std::string type : {"dRC2d", "dummyC2d"}) {
    auto processor = make(type);
    BXVector<l1t::VexelCluster> out;
    EXPECT_NO_THROW(processor->run(ev.handle(), out, noMap.es())) << type;
  }
}

// run() fetches the geometry for every type, even for dRC2d, whose clustering call takes none, so
// an event setup without it is an error here as well.
TEST(Layer1Processor, MissingTriggerGeometryFails) {
  edm::EventSetupImpl empty;
  const CellEvent ev = syntheticEvent();
  auto processor = make("dRC2d");
  BXVector<l1t::VexelCluster> out;
  EXPECT_EQ(failure([&] { processor->run(ev.handle(), out, empty.eventSetup()); }), "ProductNotFound");
}
