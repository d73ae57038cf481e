// 3D clustering by distance and by DBSCAN: ties, boundaries, cores, borders and minimum counts,
// the minimum-pt cut, and endcaps that never join.

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "trigger/backend/multiclustering/VexelMulticlusteringImpl.h"
#include "trigger/testing/Layer2TestSetup.h"

using namespace l2test;

namespace {

  class Multiclustering : public ::testing::Test {
  protected:
    VexelMulticlusteringImpl make(const edm::ParameterSet& p) {
      VexelMulticlusteringImpl c(p);
      c.eventSetup(grid.es());
      return c;
    }
    void dr(VexelMulticlusteringImpl& c) {
      event.build();
      c.clusterizeDR(event.ptrs(), out, *grid.geometry);
    }
    void dbscan(VexelMulticlusteringImpl& c) {
      event.build();
      c.clusterizeDBSCAN(event.ptrs(), out, *grid.geometry);
    }
    // The constituent ids of every 3D cluster, in output order.
    std::vector<std::set<std::uint32_t>> content() const {
      std::vector<std::set<std::uint32_t>> r;
      for (auto it = out.begin(0); it != out.end(0); ++it) {
        std::set<std::uint32_t> ids;
        for (const auto& c : it->constituents())
          ids.insert(c.first);
        r.push_back(ids);
      }
      return r;
    }
    GridSetup grid;
    ClusterEvent event;
    BXVector<l1t::VexelMulticluster> out;
  };

}  // namespace

TEST_F(Multiclustering, EmptyInputNoClustersNoLog) {
  auto c = make(multiclusteringParameters());
  edm::test::LogCapture capture;
  dr(c);
  c.clusterizeDBSCAN(event.ptrs(), out, *grid.geometry);
  EXPECT_EQ(out.size(), 0u);
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Multiclustering, DistanceJoinsTheNearestFirstCreatedOnTies) {
  // Positions exact in single precision: spacing 2^-7 = 0.0078125, the joining distance.
  auto c = make(multiclusteringParameters("dRC3d", 0.0078125));
  const auto a = event.add(0.25, 0.125, +1, 10.);
  const auto b = event.add(0.265625, 0.125, +1, 10.);
  const auto m = event.add(0.2578125, 0.125, +1, 10., true, 2);   // exactly the distance from both: opens a third
  const auto t = event.add(0.25390625, 0.125, +1, 10., true, 3);  // half way between a and m: a, created first
  dr(c);
  const auto r = content();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (std::set<std::uint32_t>{a, t}));
  EXPECT_EQ(r[1], (std::set<std::uint32_t>{b}));
  EXPECT_EQ(r[2], (std::set<std::uint32_t>{m}));
}

TEST_F(Multiclustering, DistanceJoinsCloserPointsForAnyPositiveDistance) {
  // Small distances give grid cells far too small to number every point; no point may be lost.
  struct Case {
    double distance;
    double gap;            // between the two clusters, in x
    std::size_t expected;  // 3D clusters
  };
  const float x = 0.25f;
  const double step = std::nextafter(x, 1.f) - x;  // one single-precision step at 0.25
  for (const Case& k : {Case{1e-12, 0., 1}, Case{1e-300, 0., 1}, Case{2 * step, step, 1}, Case{step, step, 2},
                        Case{1e-7, 3 * step, 1}, Case{1e-7, 4 * step, 2}}) {
    auto c = make(multiclusteringParameters("dRC3d", k.distance));
    ClusterEvent e;
    e.add(x, 0.125, +1, 10.);
    e.add(x + k.gap, 0.125, +1, 10.);
    e.build();
    BXVector<l1t::VexelMulticluster> o;
    c.clusterizeDR(e.ptrs(), o, *grid.geometry);
    EXPECT_EQ(o.size(0), k.expected) << "distance " << k.distance << " gap " << k.gap;
  }
}

TEST_F(Multiclustering, DistanceSidesNeverJoin) {
  auto c = make(multiclusteringParameters("dRC3d", 5.));  // wider than the gap between endcaps
  event.add(0.2, 0.1, +1, 10.);
  event.add(0.2, 0.1, -1, 10.);
  event.add(0.3, 0.1, -1, 10.);
  dr(c);
  const auto r = content();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), 1u);
  EXPECT_EQ(r[1].size(), 2u);
}

TEST_F(Multiclustering, MinimumPtEqualIsDropped) {
  // pt = mip / 10: 1 + 2 = 3 GeV is dropped at a cut of 3, 3.1 kept.
  auto c = make(multiclusteringParameters("dRC3d", 0.01, 3.));
  event.add(0.2, 0.1, +1, 10.);
  event.add(0.201, 0.1, +1, 20.);
  event.add(0.4, 0.1, +1, 31.);
  dr(c);
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_NEAR(out.at(0, 0).pt(), 3.1, 1e-6);
  EXPECT_EQ(out.at(0, 0).hwQual(), 1);
  EXPECT_TRUE(out.at(0, 0).hOverESaved());
}

TEST_F(Multiclustering, DBSCANCoreAndBorder) {
  // Chain along x with 0.004 spacing, neighbour distance 0.005, minimum count 2:
  // p0 (1 neighbour) border, p1..p3 cores, p4 border; p5 far away is noise.
  auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., 0.005, 2));
  std::vector<std::uint32_t> ids;
  for (int k = 0; k < 5; ++k)
    ids.push_back(event.add(0.2 + 0.004 * k, 0.1, +1, 10., true, 1 + k % 4));
  event.add(0.45, 0.1, +1, 10.);
  dbscan(c);
  const auto r = content();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], std::set<std::uint32_t>(ids.begin(), ids.end()));
}

TEST_F(Multiclustering, DBSCANBorderJoinsTheFirstClusterThatReachesIt) {
  // Two dense groups of four (each point a core with 3 neighbours) and one point between them
  // with only 2 neighbours, one in each group: a border point. Ranked by key the left group comes
  // first and takes it.
  auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., 0.005, 3));
  std::set<std::uint32_t> left, right;
  for (int k = 0; k < 4; ++k)
    left.insert(event.add(0.2 + 0.001 * k, 0.1, +1, 10., true, 1 + k));
  const auto border = event.add(0.2075, 0.1, +1, 10., false, 1);
  for (int k = 0; k < 4; ++k)
    right.insert(event.add(0.212 + 0.001 * k, 0.1, +1, 10., false, 1 + k));
  dbscan(c);
  const auto r = content();
  ASSERT_EQ(r.size(), 2u);
  left.insert(border);
  EXPECT_EQ(r[0], left);
  EXPECT_EQ(r[1], right);
}

TEST_F(Multiclustering, DBSCANMinimumCounts) {
  for (int k = 0; k < 3; ++k)
    event.add(0.2 + 0.1 * k, 0.1, +1, 10.);
  {
    auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., 0.005, 0));
    dbscan(c);
    EXPECT_EQ(out.size(0), 3u);  // every isolated cluster is a core of its own
  }
  out = BXVector<l1t::VexelMulticluster>();
  {
    auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., 1.0, 4));
    dbscan(c);
    EXPECT_EQ(out.size(0), 0u);  // more neighbours needed than there are clusters
  }
}

TEST_F(Multiclustering, DBSCANSidesNeverJoinEvenWithAWideDistance) {
  auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., 3.0, 1));
  event.add(0.2, 0.1, +1, 10.);
  event.add(0.21, 0.1, +1, 10.);
  event.add(0.2, 0.1, -1, 10.);
  event.add(0.21, 0.1, -1, 10.);
  dbscan(c);
  const auto r = content();
  ASSERT_EQ(r.size(), 2u);
  for (auto it = out.begin(0); it != out.end(0); ++it)
    EXPECT_EQ(it->constituents().size(), 2u);
  EXPECT_LT(out.at(0, 0).centreProj().z(), 0.f);  // ascending key: the negative side first
  EXPECT_GT(out.at(0, 1).centreProj().z(), 0.f);
}

TEST_F(Multiclustering, FindNeighborGuardsItsIndices) {
  auto c = make(multiclusteringParameters("DBSCANC3d"));
  event.add(0.2, 0.1, +1, 10.);
  event.build();
  const auto ptrs = event.ptrs();
  std::vector<unsigned> neighbours;
  const std::string category = "IndexOutOfBound: clustersPtrs in 'findNeighbor'";
  for (const auto& list : {std::vector<VexelMulticlusteringImpl::RankedEntry>{{0, 1.}, {0, 1.}},
                           std::vector<VexelMulticlusteringImpl::RankedEntry>{{3, 1.}}}) {
    EXPECT_THROW_CATEGORY(c.findNeighbor(list, 0, ptrs, neighbours), category);
  }
  EXPECT_THROW_CATEGORY(c.findNeighbor({{0, 1.}}, 1, ptrs, neighbours), category);
}

TEST_F(Multiclustering, ConstructorLogsFiveMessages) {
  edm::test::LogCapture capture;
  VexelMulticlusteringImpl c(multiclusteringParameters("DBSCANC3d"));
  ASSERT_EQ(capture.count(edm::Severity::Info, "VexelMulticlusterParameters"), 5u);
  const auto m = capture.messages();
  EXPECT_EQ(m[0].text, "Multicluster dR for Near Neighbour search: 0.01");
  EXPECT_EQ(m[1].text, "Multicluster minimum transverse-momentum: 0");
  EXPECT_EQ(m[2].text, "Multicluster DBSCAN Clustering distance: 0.005");
  EXPECT_EQ(m[3].text, "Multicluster clustering min number of subclusters: 3");
  EXPECT_EQ(m[4].text, "Multicluster type of multiclustering algortihm: DBSCANC3d");
}

TEST_F(Multiclustering, DistanceSearchMatchesAScanOfAllClustersInCreationOrder) {
  // A crowded event: the distance method's result equals the plain scan over every 3D cluster
  // in creation order with isPertinent, nearest first and the earlier one on ties.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> flat(0., 1.);
  for (int side : {-1, 1})
    for (int k = 0; k < 600; ++k) {
      // Positions on a coarse lattice make exact ties frequent.
      const double x = 0.1 + 0.002 * std::floor(flat(rng) * 60), y = -0.05 + 0.002 * std::floor(flat(rng) * 60);
      event.add(x, y, side, 1. + 10. * flat(rng), k % 2 == 0, 1 + (k / 2) % 4);
    }
  auto c = make(multiclusteringParameters("dRC3d", 0.005));
  dr(c);
  const auto ptrs = event.ptrs();
  std::vector<l1t::VexelMulticluster> reference;
  for (const auto& clu : ptrs) {
    int best = -1;
    double minimum = 0.005;
    for (unsigned n = 0; n < reference.size(); ++n) {
      if (!c.isPertinent(*clu, reference[n], 0.005))
        continue;
      const GlobalPoint a = reference[n].centreProj(), b = clu->centreProj();
      const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d < minimum) {
        minimum = d;
        best = static_cast<int>(n);
      }
    }
    if (best < 0)
      reference.emplace_back(clu);
    else
      reference[best].addConstituent(clu, true, 1.f);
  }
  const auto r = content();
  ASSERT_EQ(r.size(), reference.size());
  for (unsigned n = 0; n < reference.size(); ++n) {
    std::set<std::uint32_t> ids;
    for (const auto& e : reference[n].constituents())
      ids.insert(e.first);
    EXPECT_EQ(r[n], ids) << "3D cluster " << n;
  }
  EXPECT_LT(reference.size(), ptrs.size());  // the event does merge clusters
}

TEST_F(Multiclustering, DBSCANMatchesTheAlgorithmWrittenWithFindNeighbor) {
  // A crowded event (no equal keys): the clustering equals DBSCAN spelled out with the public
  // neighbour search.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> flat(0., 1.);
  for (int side : {-1, 1})
    for (int k = 0; k < 500; ++k)
      event.add(0.1 + 0.1 * flat(rng), 0.1 * flat(rng), side, 1. + 10. * flat(rng), k % 2 == 0, 1 + (k / 2) % 4);
  const double distance = 0.006;
  const unsigned minN = 3;
  auto c = make(multiclusteringParameters("DBSCANC3d", 0.01, 0., distance, minN));
  dbscan(c);
  const auto ptrs = event.ptrs();
  std::vector<VexelMulticlusteringImpl::RankedEntry> ranked;
  for (unsigned i = 0; i < ptrs.size(); ++i) {
    const GlobalPoint& p = ptrs[i]->centreProj();
    const float side = p.z() > 0 ? 1.f : -1.f;
    ranked.emplace_back(i, static_cast<double>(side * std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z())));
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<char> visited(ptrs.size()), merged(ptrs.size());
  std::vector<std::set<std::uint32_t>> reference;
  for (unsigned n = 0; n < ranked.size(); ++n) {
    if (visited[n])
      continue;
    visited[n] = 1;
    std::vector<unsigned> list;
    c.findNeighbor(ranked, n, ptrs, list);
    if (list.size() < minN)
      continue;
    merged[n] = 1;
    std::set<std::uint32_t> ids{ptrs[ranked[n].first]->detId()};
    for (std::size_t k = 0; k < list.size(); ++k) {
      const unsigned j = list[k];
      if (!merged[j]) {
        merged[j] = 1;
        ids.insert(ptrs[ranked[j].first]->detId());
      }
      if (!visited[j]) {
        visited[j] = 1;
        std::vector<unsigned> more;
        c.findNeighbor(ranked, j, ptrs, more);
        if (more.size() >= minN)
          list.insert(list.end(), more.begin(), more.end());
      }
    }
    reference.push_back(ids);
  }
  EXPECT_EQ(content(), reference);
  EXPECT_GT(reference.size(), 1u);
}
