// The layer-2 processor: method choice, outputs, interpreters, the per-layer table check, and
// end to end on synthetic electromagnetic showers through the layer-1 and layer-2 back end.

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "trigger/backend/interpretation/VexelTriggerClusterInterpreterBase.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/testing/Layer2ChainParameters.h"
#include "trigger/testing/Layer2TestSetup.h"
#include "trigger/testing/SyntheticShowers.h"

using namespace l2test;

namespace {

  // Adds "add" to the EM interpretation of every cluster and records each call.
  class TestAddingInterpreter : public VexelTriggerClusterInterpreterBase {
  public:
    void initialize(const edm::ParameterSet& conf) override { add_ = conf.getParameter<double>("add"); }
    void eventSetup(const edm::EventSetup&) override { ++setups; }
    void interpret(BXVector<l1t::VexelMulticluster>& clusters) const override {
      ++calls;
      for (auto& c : clusters) {
        const auto& e = c.energyInterpretations();
        const auto it = e.find(l1t::VexelMulticluster::EM);
        const double before = it == e.end() ? 0. : it->second;
        // Marks the order: 10 x previous + add.
        c.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 10. * before + add_);
      }
    }
    static inline std::atomic<int> calls{0};
    static inline std::atomic<int> setups{0};

  private:
    double add_ = 0.;
  };

  using Output = std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>>;

  std::string whatOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "no exception";
  }

  edm::ParameterSet interpreter(double add) {
    edm::ParameterSet p;
    p.addParameter<std::string>("type", "TestAddingInterpreter");
    p.addParameter<double>("add", add);
    return p;
  }

  edm::ParameterSet processorConf(const std::string& type, std::vector<edm::ParameterSet> interpretations = {}) {
    edm::ParameterSet c3d = multiclusteringParameters(type, 0.01, 0., 0.005, 0);
    edm::ParameterSet seeding = seedingParameters("HistoMaxC3d", "RPhi", 10, 72);
    seeding.addParameter<std::vector<unsigned>>("binSumsHisto", std::vector<unsigned>(10, 3));
    seeding.addParameter<double>("threshold_histo_multicluster", 0.5);
    c3d.addParameter<edm::ParameterSet>("histoMax_C3d_seeding_parameters", seeding);
    c3d.addParameter<edm::ParameterSet>("histoMax_C3d_clustering_parameters", histoClusteringParameters());
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelBackendLayer2Processor3DClustering");
    p.addParameter<edm::ParameterSet>("C3d_parameters", c3d);
    p.addParameter<std::vector<edm::ParameterSet>>("energy_interpretations", interpretations);
    return p;
  }

  std::unique_ptr<VexelBackendLayer2ProcessorBase> make(const edm::ParameterSet& p) {
    return VexelBackendLayer2Factory::get()->create("VexelBackendLayer2Processor3DClustering", p);
  }

  class Layer2Processor : public ::testing::Test {
  protected:
    // One shower-like group on each side plus one lone cluster far away on side +1.
    void fill() {
      for (int k = 0; k < 4; ++k) {
        event.add(0.3 * std::cos(1.0) + 0.001 * k, 0.3 * std::sin(1.0), +1, 20., true, 1 + k, k % 2);
        event.add(0.4 * std::cos(-2.0) + 0.001 * k, 0.4 * std::sin(-2.0), -1, 20., true, 1 + k);
      }
      event.add(0.5 * std::cos(-0.5), 0.5 * std::sin(-0.5), +1, 1., false, 1);
      event.build();
    }
    GridSetup grid;
    ClusterEvent event;
  };

}  // namespace

EDM_REGISTER_PLUGIN(VexelTriggerClusterInterpreterFactory, TestAddingInterpreter, "TestAddingInterpreter");

TEST_F(Layer2Processor, OnlyHistoFillsTheLeftOutCollection) {
  fill();
  for (const std::string type : {"dRC3d", "DBSCANC3d", "Histo"}) {
    auto processor = make(processorConf(type));
    EXPECT_EQ(processor->processorName(), "VexelBackendLayer2Processor3DClustering");
    Output out;
    processor->run(event.handle(), out, grid.es());
    // dRC3d: two groups + the lone cluster; DBSCAN with minimum count 0: the same; Histo: two
    // seeds above threshold, the lone cluster left out.
    EXPECT_EQ(out.first.size(0), type == "Histo" ? 2u : 3u) << type;
    EXPECT_EQ(out.second.size(), type == "Histo" ? 1u : 0u) << type;
    // Clusters of crossings 0 and 1 are clustered together; outputs all at crossing 0.
    EXPECT_EQ(out.first.size(), out.first.size(0)) << type;
    unsigned constituents = 0;
    for (const auto& c : out.first)
      constituents += c.constituents().size();
    EXPECT_EQ(constituents, type == "Histo" ? 8u : 9u) << type;
  }
}

TEST_F(Layer2Processor, UnknownTypeIsExactAndCaseSensitive) {
  EXPECT_EQ(whatOf([] { make(processorConf("histo")); }),
            "VexTriggerParameterError: Unknown Multiclustering type 'histo'");
  EXPECT_EQ(whatOf([] { make(processorConf("DRC3d")); }),
            "VexTriggerParameterError: Unknown Multiclustering type 'DRC3d'");
}

TEST_F(Layer2Processor, InterpretersRunInConfigurationOrderAlsoOnEmptyInput) {
  auto processor = make(processorConf("dRC3d", {interpreter(1.), interpreter(2.)}));
  const int calls = TestAddingInterpreter::calls, setups = TestAddingInterpreter::setups;
  event.build();
  Output empty;
  processor->run(event.handle(), empty, grid.es());
  EXPECT_EQ(TestAddingInterpreter::calls - calls, 2);
  EXPECT_EQ(TestAddingInterpreter::setups - setups, 2);

  ClusterEvent one;
  one.add(0.2, 0.1, +1, 10.);
  one.build();
  Output out;
  processor->run(one.handle(), out, grid.es());
  ASSERT_EQ(out.first.size(0), 1u);
  // First +1, then 10 x 1 + 2: two instances, in order.
  EXPECT_DOUBLE_EQ(out.first.at(0, 0).energyInterpretations().at(l1t::VexelMulticluster::EM), 12.);
}

TEST_F(Layer2Processor, UnknownInterpretationFailsAtConstruction) {
  edm::ParameterSet bad;
  bad.addParameter<std::string>("type", "NoSuchInterpretation");
  const std::string what = whatOf([&] { make(processorConf("dRC3d", {bad})); });
  EXPECT_NE(what.find("NoSuchInterpretation"), std::string::npos) << what;
}

TEST_F(Layer2Processor, LayerTablesTooShortFailBeforeClustering) {
  auto p = processorConf("Histo");
  auto c3d = p.getParameter<edm::ParameterSet>("C3d_parameters");
  auto h = histoClusteringParameters();
  h.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientB", std::vector<double>(4, 0.1));
  c3d.addParameter<edm::ParameterSet>("histoMax_C3d_clustering_parameters", h);
  p.addParameter<edm::ParameterSet>("C3d_parameters", c3d);
  auto processor = make(p);
  fill();
  Output out;
  EXPECT_EQ(whatOf([&] { processor->run(event.handle(), out, grid.es()); }),
            "Configuration: The per-layer dR values go up to -1(A) and 3(B), while layers go up to 8\n");
  EXPECT_EQ(out.first.size(), 0u);
  EXPECT_EQ(out.second.size(), 0u);
}

TEST_F(Layer2Processor, MissingGeometryFailsFromRun) {
  auto processor = make(processorConf("dRC3d"));
  fill();
  edm::EventSetupImpl empty;
  Output out;
  EXPECT_THROW(processor->run(event.handle(), out, empty.eventSetup()), std::exception);
  EXPECT_EQ(out.first.size(), 0u);
}

// End to end: synthetic electromagnetic showers -> trigger cells -> layer-1 distance clustering
// -> layer-2 histogram clustering with the electron/photon BDT -> EM interpretation.
namespace {

  struct ChainSetup {
    ChainSetup() : geometry(std::make_shared<LayeredGridGeometry>()) {
      const auto& d = cluster_test::testDetector();
      geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                           d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                           d.geometry(VexelDetectorGeometry::kHScLabel).get());
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    }
    std::shared_ptr<LayeredGridGeometry> geometry;
    edm::EventSetupImpl impl;
  };

  edm::ParameterSet layer1Conf() {
    edm::ParameterSet c2d = cluster_test::c2dParameters("dRC2d");
    // Every cell holds at least one spot of 2.5 MIP, so with these thresholds every cell can seed
    // and pass; within 20 cm (the whole cell grid) each layer gives one 2D cluster.
    c2d.addParameter<double>("seeding_threshold_silicon", 2.4);
    c2d.addParameter<double>("clustering_threshold_silicon", 2.);
    c2d.addParameter<double>("dR_cluster", 20.);
    c2d.addParameter<double>("calibSF_cluster", 1.);
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelBackendLayer1Processor2DClustering");
    p.addParameter<edm::ParameterSet>("C2d_parameters", c2d);
    return p;
  }

  edm::ParameterSet chainLayer2Conf(const std::string& association) {
    return chainLayer2Parameters(multiclusteringParameters("Histo"), association);
  }

  struct ShowerCase {
    Shower shower;
    const char* association;
  };

  class SingleShowers : public ::testing::TestWithParam<ShowerCase> {};

}  // namespace

TEST_P(SingleShowers, OneClusterAtTheShowerWithItsEnergy) {
  const Shower& s = GetParam().shower;
  ChainSetup setup;
  auto layer1 = VexelBackendLayer1Factory::get()->create("VexelBackendLayer1Processor2DClustering", layer1Conf());
  auto layer2 = make(chainLayer2Conf(GetParam().association));
  std::mt19937_64 rng(20261221u + static_cast<unsigned>(s.energy * 10) + static_cast<unsigned>(s.side + 1));
  for (int event = 0; event < 5; ++event) {
    BXVector<l1t::VexelTriggerCell> cells;
    const double inCells = addShower(s, rng, cells);
    BXVector<l1t::VexelCluster> clusters2D;
    layer1->run(edm::Handle<BXVector<l1t::VexelTriggerCell>>(&cells, edm::ProductID(1)), clusters2D,
                setup.impl.eventSetup());
    Output out;
    layer2->run(edm::Handle<BXVector<l1t::VexelCluster>>(&clusters2D, edm::ProductID(2)), out, setup.impl.eventSetup());
    ASSERT_EQ(out.first.size(0), 1u) << "event " << event;
    EXPECT_EQ(out.second.size(), 0u);
    const auto& c = out.first.at(0, 0);

    // Position: the cluster centre is a mean of 1 cm cells, each within half a pitch of the
    // spots it holds, so it is off the axis by at most 0.5 cm at the front radius r:
    // |d phi| <= 0.5 / r and |d eta| <= 0.5 / r (|d eta / d r| <= 1 / r).
    const double r = layerZPosition(1) / std::sinh(s.eta);
    const double tolerance = 0.5 * kCellPitch / r;
    EXPECT_NEAR(c.eta(), s.side * s.eta, tolerance) << "event " << event;
    EXPECT_NEAR(std::remainder(c.phi() - s.phi, 2 * M_PI), 0., tolerance) << "event " << event;

    // Energy: all of E is deposited in the layers; only spots beyond the 16 x 16 cell grid are
    // lost, expected (1 + 7.5 / R) exp(-7.5 / R) = 2.6e-4 of E with a binomial spread of
    // sqrt(2.6e-4 / N) < 0.1 % for the N >= 260 spots of these showers; every cell passes the
    // clustering thresholds and the interpretation takes every 2D cluster with weight 1. So the
    // interpretation equals the energy in cells and lies within 1 % of the true energy.
    ASSERT_TRUE(c.hasEnergyInterpretation(l1t::VexelMulticluster::EM));
    const double em = c.energyInterpretations().at(l1t::VexelMulticluster::EM);
    EXPECT_NEAR(em, inCells, 1e-4 * s.energy) << "event " << event;
    EXPECT_NEAR(em / s.energy, 1., 0.01) << "event " << event;
    EXPECT_GT(expectedLossOutsideGrid(), 0.);
    EXPECT_LT(expectedLossOutsideGrid(), 3e-4);

    EXPECT_GE(c.showerLength(), 5);
    EXPECT_LE(c.showerLength(), kLayers);
    EXPECT_TRUE(c.hwQual() == 0 || c.hwQual() == 1);
    EXPECT_TRUE(c.hOverESaved());
  }
}

INSTANTIATE_TEST_SUITE_P(Energies, SingleShowers,
                         ::testing::Values(ShowerCase{{10., 2.5, 0.4, +1}, "NearestNeighbour"},
                                           ShowerCase{{25., 1.9, -2.2, -1}, "NearestNeighbour"},
                                           ShowerCase{{50., 2.2, 3.0, +1}, "EnergySplit"},
                                           ShowerCase{{100., 1.7, -0.3, -1}, "NearestNeighbour"},
                                           ShowerCase{{200., 2.7, 1.6, +1}, "EnergySplit"}),
                         [](const auto& info) {
                           return "E" + std::to_string(static_cast<int>(info.param.shower.energy)) +
                                  (info.param.shower.side > 0 ? "Plus" : "Minus");
                         });
