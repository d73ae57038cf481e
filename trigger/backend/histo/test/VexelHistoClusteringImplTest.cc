// Histogram 3D clustering: association to the seeds (nearest or shared), radius tables, the
// minimum-pt cut with its left-out 2D clusters, and the finishing of the kept 3D clusters.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"
#include "trigger/backend/histo/VexelHistoClusteringImpl.h"
#include "trigger/testing/Layer2TestSetup.h"

using namespace l2test;
using Seed = VexelHistoClusteringImpl::Seed;

namespace {

  std::string whatOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "no exception";
  }

  Seed seed(double x, double y, int side, double weight) {
    return Seed(GlobalPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(side)), weight);
  }

  class HistoClustering : public ::testing::Test {
  protected:
    VexelHistoClusteringImpl make(const edm::ParameterSet& p) {
      VexelHistoClusteringImpl c(p);
      c.eventSetup(grid.es());
      return c;
    }
    void run(VexelHistoClusteringImpl& c, const std::vector<Seed>& seeds) {
      event.build();
      c.clusterizeHisto(event.ptrs(), seeds, *grid.geometry, out, leftOut);
    }
    GridSetup grid;
    ClusterEvent event;
    BXVector<l1t::VexelMulticluster> out;
    BXVector<l1t::VexelCluster> leftOut;
  };

}  // namespace

TEST_F(HistoClustering, NoSeedsLeavesEveryClusterOutInInputOrder) {
  auto c = make(histoClusteringParameters());
  const auto a = event.add(0.2, 0.1, +1, 10.);
  const auto b = event.add(0.3, 0.1, -1, 20.);
  const auto d = event.add(0.25, 0.1, +1, 5.);
  run(c, {});
  EXPECT_EQ(out.size(), 0u);
  ASSERT_EQ(leftOut.size(0), 3u);
  EXPECT_EQ(leftOut.at(0, 0).detId(), a);
  EXPECT_EQ(leftOut.at(0, 1).detId(), b);
  EXPECT_EQ(leftOut.at(0, 2).detId(), d);
}

TEST_F(HistoClustering, NearestSeedOfTheOwnSideAndTies) {
  auto c = make(histoClusteringParameters("NearestNeighbour", 0.05));
  event.add(0.2, 0.1, +1, 10.);  // nearest: seed 1 (0.01) over seed 0 (0.02)
  event.add(0.3, 0.1, +1, 10.);  // equal distance to seeds 2 and 3: the smaller index
  event.add(0.2, 0.1, -1, 10.);  // only the seed of its own side, though farther
  // An id of side 0 is compared with the seeds of both sides; this one lies in the negative endcap.
  event.addAt(0u, GlobalPoint(0.2f * 330.f, 0.1f * 330.f, -330.f), 4.);
  run(c, {seed(0.22, 0.1, +1, 5.), seed(0.21, 0.1, +1, 5.), seed(0.3, 0.12, +1, 5.), seed(0.3, 0.08, +1, 5.),
          seed(0.2, 0.14, -1, 5.), seed(0.2, 0.1, -1, 5.)});
  // 3D clusters in seed order: seed 1, seed 2, seed 5 (the side-0 cluster, nearest there).
  ASSERT_EQ(out.size(0), 3u);
  EXPECT_EQ(out.at(0, 0).constituents().size(), 1u);
  EXPECT_EQ(out.at(0, 0).centreProj().z(), 1.f);
  EXPECT_EQ(out.at(0, 1).constituents().size(), 1u);
  EXPECT_NEAR(out.at(0, 1).centreProj().x(), 0.3, 1e-6);
  EXPECT_EQ(out.at(0, 2).constituents().size(), 2u);  // side -1 cluster and the side-0 cluster
  EXPECT_EQ(leftOut.size(), 0u);
}

TEST_F(HistoClustering, OtherSideSeedNeverAttractsAndNaNSeedNeither) {
  auto c = make(histoClusteringParameters("NearestNeighbour", 0.05));
  event.add(0.2, 0.1, +1, 10.);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  run(c, {seed(0.2, 0.1, -1, 9.), Seed(GlobalPoint(nan, nan, 1.f), 3.)});
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(leftOut.size(0), 1u);
}

TEST_F(HistoClustering, DistanceEqualToTheRadiusIsNotAttached) {
  // Projected x 0.125 and a seed at 0: the distance is exactly 0.125 in single precision.
  auto c = make(histoClusteringParameters("NearestNeighbour", 0.125));
  event.add(0.125, 0., +1, 8.);
  event.add(0.12, 0., +1, 8.);
  run(c, {seed(0., 0., +1, 5.)});
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_EQ(out.at(0, 0).constituents().size(), 1u);
  ASSERT_EQ(leftOut.size(0), 1u);
  EXPECT_NEAR(leftOut.at(0, 0).centreProj().x(), 0.125, 1e-7);
}

TEST_F(HistoClustering, EnergySplitSharesInProportionToTheSeedWeights) {
  auto c = make(histoClusteringParameters("EnergySplit", 0.05));
  const auto id = event.add(0.2, 0.1, +1, 40.);
  run(c, {seed(0.19, 0.1, +1, 30.), seed(0.21, 0.1, +1, 10.)});
  ASSERT_EQ(out.size(0), 2u);
  EXPECT_DOUBLE_EQ(out.at(0, 0).fraction(id), 0.75);
  EXPECT_DOUBLE_EQ(out.at(0, 1).fraction(id), 0.25);
  EXPECT_NEAR(out.at(0, 0).pt(), 4. * 0.75, 1e-6);
  EXPECT_NEAR(out.at(0, 1).pt(), 4. * 0.25, 1e-6);
}

TEST_F(HistoClustering, EnergySplitBetweenSeedsWithoutWeightSharesEqually) {
  auto c = make(histoClusteringParameters("EnergySplit", 0.05));
  const auto id = event.add(0.2, 0.1, +1, 40.);
  run(c, {seed(0.19, 0.1, +1, 0.), seed(0.21, 0.1, +1, 0.)});
  ASSERT_EQ(out.size(0), 2u);
  EXPECT_DOUBLE_EQ(out.at(0, 0).fraction(id), 0.5);
  EXPECT_DOUBLE_EQ(out.at(0, 1).fraction(id), 0.5);
}

TEST_F(HistoClustering, MinimumPtEqualIsDroppedAndItsClustersLeftOut) {
  // pt = mip / 10: the first seed's 3D cluster sums 2 + 1 = 3 GeV, exactly the cut.
  auto c = make(histoClusteringParameters("NearestNeighbour", 0.05, 3.));
  const auto unattached = event.add(0.5, 0.5, +1, 10.);
  event.add(0.2, 0.1, +1, 20.);
  event.add(0.21, 0.1, +1, 10.);
  event.add(0.3, -0.1, +1, 31.);
  run(c, {seed(0.2, 0.1, +1, 5.), seed(0.3, -0.1, +1, 5.)});
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_NEAR(out.at(0, 0).pt(), 3.1, 1e-6);
  ASSERT_EQ(leftOut.size(0), 3u);
  EXPECT_EQ(leftOut.at(0, 0).detId(), unattached);  // unattached first, then the dropped cluster's
}

TEST_F(HistoClustering, EnergySplitSharedClusterOfADroppedClusterIsStillKeptElsewhere) {
  auto c = make(histoClusteringParameters("EnergySplit", 0.05, 1.));
  const auto shared = event.add(0.2, 0.1, +1, 20.);  // 2 GeV: 1.8 to seed 0, 0.2 to seed 1
  run(c, {seed(0.19, 0.1, +1, 90.), seed(0.21, 0.1, +1, 10.)});
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_EQ(out.at(0, 0).constituents().count(shared), 1u);
  ASSERT_EQ(leftOut.size(0), 1u);
  EXPECT_EQ(leftOut.at(0, 0).detId(), shared);
  EXPECT_NEAR(leftOut.at(0, 0).pt(), 2., 1e-6);  // whole, not scaled by the fraction
}

TEST_F(HistoClustering, KeptClustersAreFinished) {
  auto c = make(histoClusteringParameters("NearestNeighbour", 0.05));
  event.add(0.2, 0.1, +1, 20., false, 1);
  event.add(0.2, 0.1, +1, 20., false, 2);
  run(c, {seed(0.2, 0.1, +1, 5.)});
  ASSERT_EQ(out.size(0), 1u);
  const auto& m = out.at(0, 0);
  EXPECT_NEAR(m.pt(), 4., 1e-6);
  EXPECT_NEAR(m.eta(), std::asinh(1. / std::hypot(0.2, 0.1)), 1e-5);
  EXPECT_NEAR(m.phi(), std::atan2(0.1, 0.2), 1e-5);
  EXPECT_EQ(m.hwQual(), 1);  // the identification without categories passes everything
  EXPECT_TRUE(m.hOverESaved());
  EXPECT_EQ(m.savedHOverE(), -1.f);  // hadronic constituents only
  EXPECT_EQ(m.showerLength(), 2);
}

TEST_F(HistoClustering, RadiusTables) {
  // At projected (0.3, 0): |eta| = asinh(1 / 0.3); with B = 0.1 the radius is 0.01 + (2.3 - |eta|) 0.1.
  const double eta = std::asinh(1. / 0.3);
  const double radius = 0.01 + (2.3 - eta) * 0.1;
  auto p = histoClusteringParameters("NearestNeighbour", 0.01);
  std::vector<double> b(9, 0.1);
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientB", b);
  auto withB = make(p);
  event.add(0.3, 0., +1, 10., true, 2);
  run(withB, {seed(0.3 + radius * 0.99, 0., +1, 5.)});
  EXPECT_EQ(out.size(0), 1u);

  out = BXVector<l1t::VexelMulticluster>();
  leftOut = BXVector<l1t::VexelCluster>();
  auto without = make(histoClusteringParameters("NearestNeighbour", 0.01));
  without.clusterizeHisto(event.ptrs(), {seed(0.3 + radius * 0.99, 0., +1, 5.)}, *grid.geometry, out, leftOut);
  EXPECT_EQ(out.size(0), 0u);

  // Table A replaces the fixed radius, per layer with offset (layer 2 here).
  out = BXVector<l1t::VexelMulticluster>();
  leftOut = BXVector<l1t::VexelCluster>();
  std::vector<double> a(9, 0.001);
  a[2] = 0.05;
  p = histoClusteringParameters("NearestNeighbour", 0.0);
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientA", a);
  auto withA = make(p);
  withA.clusterizeHisto(event.ptrs(), {seed(0.34, 0., +1, 5.)}, *grid.geometry, out, leftOut);
  EXPECT_EQ(out.size(0), 1u);
}

TEST_F(HistoClustering, LayerTablesCheckedAgainstTheLayerCount) {
  // The test detector has 8 layers with offset: tables need 9 entries (index 0 unused).
  auto p = histoClusteringParameters();
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientB", std::vector<double>(4, 0.1));
  auto shortB = make(p);
  EXPECT_EQ(whatOf([&] { shortB.checkLayerTables(); }),
            "Configuration: The per-layer dR values go up to -1(A) and 3(B), while layers go up to 8\n");
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientA", std::vector<double>(8, 0.1));
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientB", std::vector<double>(9, 0.1));
  auto shortA = make(p);
  EXPECT_EQ(whatOf([&] { shortA.checkLayerTables(); }),
            "Configuration: The per-layer dR values go up to 7(A) and 8(B), while layers go up to 8\n");
  p.addParameter<std::vector<double>>("dR_multicluster_byLayer_coefficientA", std::vector<double>(9, 0.1));
  auto fine = make(p);
  EXPECT_NO_THROW(fine.checkLayerTables());
  // A table entry of another type counts as absent.
  auto q = histoClusteringParameters();
  q.addParameter<std::string>("dR_multicluster_byLayer_coefficientA", "none");
  auto absent = make(q);
  EXPECT_NO_THROW(absent.checkLayerTables());

  // A 2D cluster whose layer lies beyond a table is refused, never read past it.
  event.addAt(0u, GlobalPoint(0.2f * 330.f, 0.1f * 330.f, 330.f), 4.);
  event.build();
  EXPECT_EQ(whatOf([&] { fine.clusterizeHisto(event.ptrs(), {seed(0.2, 0.1, 1, 1.)}, *grid.geometry, out, leftOut); }),
            "OutOfBound: 2D cluster with seed id 0 is in layer -1, beyond the per-layer dR tables (9 entries in A, 9 "
            "in B)");
}

TEST_F(HistoClustering, UnknownAssociationAndLog) {
  auto p = histoClusteringParameters("Nearest");
  EXPECT_EQ(whatOf([&] { VexelHistoClusteringImpl c(p); }),
            "VexTriggerParameterError: Unknown cluster association strategy'Nearest");
  edm::test::LogCapture capture;
  VexelHistoClusteringImpl c(histoClusteringParameters("EnergySplit", 0.03, 2.5));
  const auto messages = capture.messages();
  ASSERT_EQ(capture.count(edm::Severity::Info, "VexelMulticlusterParameters"), 1u);
  bool found = false;
  for (const auto& m : messages)
    found |= m.text.find("Multicluster dR: 0.03\nMulticluster minimum transverse-momentum: 2.5") != std::string::npos;
  EXPECT_TRUE(found);
}
