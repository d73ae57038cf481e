/*
 * Checks the EM interpretation against energies recomputed from the same clusters, using the
 * plug-in through its factory and base class. A test describes its 2D clusters as Layer2D entries;
 * Clusters::build turns them into trigger cells, 2D clusters and 3D clusters and records their
 * trigger layers in the fixture's geometry. interpreter() then configures the plug-in and gives it
 * that geometry, and emEnergy reads back what interpret saved. The rest covers wrong call order
 * and bad parameter lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/backend/interpretation/VexelTriggerClusterInterpreterBase.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/testing/ShapeTestGeometry.h"

namespace {

  using Polar = l1t::VexelTriggerCell::PolarLorentzVector;
  using l1t::VexelMulticluster;

  std::unique_ptr<VexelTriggerClusterInterpreterBase> create() {
    return VexelTriggerClusterInterpreterFactory::get()->create("VexelTriggerClusterInterpretationEM");
  }

  // The lists are passed on unchecked, so tests can also use it for lengths that initialize must
  // reject.
  edm::ParameterSet config(const std::vector<double>& corrs, const std::vector<double>& coeffs,
                           const std::vector<double>& dr) {
    edm::ParameterSet p;
    p.addParameter<std::vector<double>>("layer_containment_corrs", corrs);
    p.addParameter<std::vector<double>>("scale_correction_coeff", coeffs);
    p.addParameter<std::vector<double>>("dr_bylayer", dr);
    return p;
  }

  // One 2D cluster, given by the trigger layer, pt and position of its single cell.
  struct Layer2D {
    unsigned triggerLayer;
    double pt;
    float x, y, z;
  };

  // 2D clusters of one trigger cell each (in EE layer 1, their trigger layer set in the
  // geometry), and 3D clusters over them.
  class Clusters {
  public:
    // The geometry is kept by reference and changed by build, so it must be the one the
    // interpreter uses and must outlive this object.
    explicit Clusters(shapetest::ShapeTestGeometry& geometry) : geometry_(geometry) {}

    // A 3D cluster made of the given 2D clusters.
    void multicluster(const std::vector<Layer2D>& layers) { specs_.push_back(layers); }

    // Call it once per object: the vectors are not cleared and k starts again at 0. The returned
    // clusters point into cells_ and clusters_, so this object must live as long as they are used.
    BXVector<VexelMulticluster> build(int bx = 0) {
      std::size_t n = 0;
      for (const auto& s : specs_)
        n += s.size();
      // Reserving the full number first keeps the vectors from moving their elements while Ptrs to
      // earlier ones already exist.
      cells_.reserve(n);
      clusters_.reserve(n);
      for (const auto& s : specs_)
        for (const auto& l : s) {
          // The running cell count makes each id different, so each cell can have its own trigger
          // layer although all are built in the same detector layer.
          const unsigned id = shapetest::triggerCellId(1, 1, static_cast<int>(cells_.size()));
          geometry_.triggerLayers[id] = l.triggerLayer;
          l1t::VexelTriggerCell tc(Polar(l.pt, 2.0, 0.1, 0.), 0, 0, 0, 0, id);
          tc.setPosition(GlobalPoint(l.x, l.y, l.z));
          tc.setMipPt(10.);
          cells_.push_back(tc);
          clusters_.emplace_back(edm::Ptr<l1t::VexelTriggerCell>(&cells_, cells_.size() - 1));
        }
      // The range always includes crossing 0: bx = -1 gives -1 to 0, bx = 0 gives 0 alone.
      BXVector<VexelMulticluster> out(0, std::min(bx, 0), std::max(bx, 0));
      // k runs through clusters_ in the order in which they were filled above, so each description
      // gets its own clusters back. A description must not be empty, because its first cluster is
      // taken without a check.
      std::size_t k = 0;
      for (const auto& s : specs_) {
        VexelMulticluster c(edm::Ptr<l1t::VexelCluster>(&clusters_, k++));
        for (std::size_t i = 1; i < s.size(); ++i)
          c.addConstituent(edm::Ptr<l1t::VexelCluster>(&clusters_, k++));
        out.push_back(bx, c);
      }
      return out;
    }
    const std::vector<l1t::VexelCluster>& clusters() const { return clusters_; }

  private:
    shapetest::ShapeTestGeometry& geometry_;
    std::vector<std::vector<Layer2D>> specs_;
    std::vector<l1t::VexelTriggerCell> cells_;
    std::vector<l1t::VexelCluster> clusters_;
  };

  // Uses at(), so a cluster without a saved EM value makes the test fail instead of reading as 0.
  double emEnergy(const VexelMulticluster& c) { return c.energyInterpretations().at(VexelMulticluster::EM); }

  // Repeats the float arithmetic of interpret step by step, so the result can serve as an exact
  // limit in the boundary test.
  float projectedDistance(const VexelMulticluster& c3d, const l1t::VexelCluster& c2d) {
    const float dx = c3d.centreProj().x() - c2d.centreProj().x();
    const float dy = c3d.centreProj().y() - c2d.centreProj().y();
    const float dz = c3d.centreProj().z() - c2d.centreProj().z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  class InterpretationEM : public testing::Test {
  protected:
    void SetUp() override { setup_ = shapetest::eventSetupWith(geometry_); }
    // Makes the calls in the required order, so the returned plug-in is ready for interpret.
    std::unique_ptr<VexelTriggerClusterInterpreterBase> interpreter(const edm::ParameterSet& p) {
      auto em = create();
      em->initialize(p);
      em->eventSetup(setup_->eventSetup());
      return em;
    }
    // Declared before setup_, so it is destroyed after the event setup that was built with it.
    shapetest::ShapeTestGeometry geometry_;
    std::unique_ptr<edm::EventSetupImpl> setup_;
  };

}  // namespace

TEST_F(InterpretationEM, WeightsKeptClustersByLayer) {
  Clusters clusters(geometry_);
  // Trigger layers 1 and 2 close to the axis, one far off in layer 2, one in layer 3 (no entry).
  clusters.multicluster({{1, 10., 60.f, 6.f, 320.f},
                         {2, 5., 60.5f, 6.f, 321.5f},
                         {2, 1., 90.f, 40.f, 321.5f},
                         {3, 7., 60.f, 6.f, 323.f}});
  auto out = clusters.build();
  // Entry i belongs to trigger layer i. Layer 0 has no cluster here, so its 0.5 must not show up
  // in the result; layer 3 is beyond the three entries.
  auto em = interpreter(config({0.5, 1.1, 1.2}, {0.25, 0.5}, {0., 0.05, 0.05}));
  em->interpret(out);
  const auto& c3d = out[0];
  const auto& k = clusters.clusters();
  // Confirms the layout before the energy is compared: the third cluster must be dropped for its
  // distance, although its layer has an entry.
  ASSERT_LT(projectedDistance(c3d, k[0]), 0.05f);
  ASSERT_LT(projectedDistance(c3d, k[1]), 0.05f);
  ASSERT_GT(projectedDistance(c3d, k[2]), 0.05f);
  // Slope times abs(eta) plus offset, then the two kept clusters with the corrections of layers 1
  // and 2.
  const double expected = std::abs(c3d.eta()) * 0.5 + 0.25 + (1.1 * k[0].energy() + 1.2 * k[1].energy());
  EXPECT_DOUBLE_EQ(emEnergy(c3d), expected);
}

TEST_F(InterpretationEM, ClusterExactlyAtTheLayerDistanceContributes) {
  Clusters clusters(geometry_);
  // The first 2D cluster (trigger layer 0) is always kept; the second is tested at its distance.
  clusters.multicluster({{0, 10., 60.f, 6.f, 320.f}, {1, 5., 64.f, 8.f, 320.f}});
  auto out = clusters.build();
  const auto& k = clusters.clusters();
  const double at = projectedDistance(out[0], k[1]);
  ASSERT_GT(at, 0.);
  // Corrections of 1 and no linear term make the result the plain sum of the kept energies; the
  // limit of layer 1 is exactly the measured distance.
  auto atDistance = interpreter(config({1., 1.}, {0., 0.}, {1., at}));
  atDistance->interpret(out);
  EXPECT_DOUBLE_EQ(emEnergy(out[0]), k[0].energy() + k[1].energy());
  // The next smaller double is the closest limit that must drop the second cluster. The second
  // interpret replaces the value saved by the first.
  auto below = interpreter(config({1., 1.}, {0., 0.}, {1., std::nextafter(at, 0.)}));
  below->interpret(out);
  EXPECT_DOUBLE_EQ(emEnergy(out[0]), k[0].energy());
}

TEST_F(InterpretationEM, ListsOfLengthNPlusOneCoverLayerN) {
  Clusters clusters(geometry_);
  clusters.multicluster({{0, 3., 60.f, 6.f, 320.f}, {4, 10., 60.f, 6.f, 324.5f}, {5, 20., 60.f, 6.f, 360.f}});
  auto out = clusters.build();
  const auto& k = clusters.clusters();
  // Entries for trigger layers 0-4: layer 0 has its own entry, layer 5 has none.
  auto em = interpreter(config({2., 0., 0., 0., 1.}, {0., 0.}, {1., 1., 1., 1., 1.}));
  em->interpret(out);
  EXPECT_DOUBLE_EQ(emEnergy(out[0]), 2. * k[0].energy() + k[1].energy());
}

// c0 is the offset and c1 the slope in abs(eta).
struct ScaleCase {
  const char* name;
  double c0, c1;
  double eta;
  double expected;  // with no kept 2D cluster
};

class ScaleOnly : public InterpretationEM, public testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleOnly, EmptyListsKeepTheLinearCorrectionFlooredAtZero) {
  Clusters clusters(geometry_);
  clusters.multicluster({{1, 10., 60.f, 6.f, 320.f}});
  auto out = clusters.build();
  // Sets eta after building, so the expected value does not depend on the cluster position.
  out[0].setP4(VexelMulticluster::PolarLorentzVector(10., GetParam().eta, 0.1, 0.));
  // With empty lists no layer has an entry, so the 2D cluster is skipped and the linear term
  // remains.
  auto em = interpreter(config({}, {GetParam().c0, GetParam().c1}, {}));
  em->interpret(out);
  EXPECT_DOUBLE_EQ(emEnergy(out[0]), GetParam().expected);
}

// The first case gives 2.25 * 2 + 1.5 = 6 and needs abs(eta), as eta is negative. The second gives
// 2 * 1 - 5 = -3 and is raised to 0; the third gives 2 * 2 - 4 = 0 without being raised.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleOnly,
                         testing::Values(ScaleCase{"OffsetAndSlope", 1.5, 2., -2.25, 2.25 * 2. + 1.5},
                                         ScaleCase{"NegativeIsFloored", -5., 1., 2., 0.},
                                         ScaleCase{"ExactlyZero", -4., 2., 2., 0.}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpretationEM, EveryCrossingIsVisitedAndAnEmptyCollectionIsFine) {
  Clusters clusters(geometry_);
  clusters.multicluster({{1, 10., 60.f, 6.f, 320.f}});
  clusters.multicluster({{1, 4., 60.f, 6.f, 320.f}});
  // Both clusters go to crossing -1 and crossing 0 stays empty, so a loop over crossing 0 alone
  // would leave them without a saved value.
  auto out = clusters.build(-1);
  auto em = interpreter(config({0., 1.}, {0., 0.}, {0., 1.}));
  em->interpret(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_DOUBLE_EQ(emEnergy(out.at(-1, 0)), clusters.clusters()[0].energy());
  EXPECT_DOUBLE_EQ(emEnergy(out.at(-1, 1)), clusters.clusters()[1].energy());

  BXVector<VexelMulticluster> empty;
  EXPECT_NO_THROW(em->interpret(empty));
  EXPECT_EQ(empty.size(), 0u);
}

TEST_F(InterpretationEM, InterpretBeforeEventSetupIsRefused) {
  Clusters clusters(geometry_);
  // A cluster is needed here: the geometry is checked when a 2D cluster is looked at, so an empty
  // collection would not throw.
  clusters.multicluster({{1, 10., 60.f, 6.f, 320.f}});
  auto out = clusters.build();
  auto em = create();
  em->initialize(config({1.}, {0., 0.}, {1.}));
  EXPECT_THROW_CATEGORY(em->interpret(out), "LogicError", "before eventSetup");
}

struct ParameterCase {
  const char* name;
  std::vector<double> corrs, coeffs, dr;
  std::string message;
};

class ParameterErrors : public testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterErrors, AreReportedWithTheirMessage) {
  auto em = create();
  EXPECT_THROW_CATEGORY(em->initialize(config(GetParam().corrs, GetParam().coeffs, GetParam().dr)),
                        "VexTriggerParameterError", GetParam().message);
}

// CoefficientsCheckedFirst has both errors, one coefficient and unequal layer lists; the message
// about the coefficients must win.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ParameterErrors,
    testing::Values(
        ParameterCase{"ThreeCoefficients",
                      {1.},
                      {1., 2., 3.},
                      {1.},
                      "VexelTriggerClusterInterpretationEM::scale_correction_coeff parameter has size: 3 while "
                      "expected is 2"},
        ParameterCase{"NoCoefficient",
                      {1.},
                      {},
                      {1.},
                      "VexelTriggerClusterInterpretationEM::scale_correction_coeff parameter has size: 0 while "
                      "expected is 2"},
        ParameterCase{"CoefficientsCheckedFirst",
                      {1.},
                      {1.},
                      {},
                      "VexelTriggerClusterInterpretationEM::scale_correction_coeff parameter has size: 1 while "
                      "expected is 2"},
        ParameterCase{"DifferentLayerLists",
                      {1., 1.},
                      {0., 1.},
                      {1.},
                      "VexelTriggerClusterInterpretationEM::layer_containment_corrs and "
                      "VexelTriggerClusterInterpretationEM::dr_bylayer have different size!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterpretationEMConfig, MissingListIsAConfigurationError) {
  auto em = create();
  // dr_bylayer is left out. Reading it fails before any length is compared, so the error comes
  // from the parameter set and not from the plug-in's own checks.
  edm::ParameterSet p;
  p.addParameter<std::vector<double>>("layer_containment_corrs", {1.});
  p.addParameter<std::vector<double>>("scale_correction_coeff", {0., 1.});
  EXPECT_THROW(em->initialize(p), edm::Exception);
}
