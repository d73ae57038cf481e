// 2D clustering: distance clustering, nearest-neighbour growing and merging, isolated seeds with
// energy sharing and neighbour cleaning, the dummy clustering, calibration and the cell kinds.

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"
#include "trigger/backend/clustering/ClusterP4Sum.h"
#include "trigger/backend/clustering/VexelClusteringDummyImpl.h"
#include "trigger/backend/clustering/VexelClusteringImpl.h"
#include "trigger/testing/ClusteringTestSetup.h"

using namespace cluster_test;

namespace {

  // Shorthand for a grid cell of subdetector 1. The tests go to gridCell directly for the others:
  // 2 for hadronic silicon, 3 for the scintillator-coded trigger cells and 0 for the Prow.
  constexpr std::uint32_t ee(std::uint32_t layer, int side, std::uint32_t u, std::uint32_t v) {
    return gridCell(1, layer, side, u, v);
  }

  // Runs f and reduces the outcome to a string that EXPECT_EQ can compare. A vyr::Exception gives
  // its category and, on request, its text. Without a throw the result is "no exception" and
  // *message keeps its old value. Exceptions of other types pass through and fail the test.
  template <typename F>
  std::string failure(F&& f, std::string* message = nullptr) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      if (message)
        *message = e.message();
      return e.category();
    }
    return "no exception";
  }

  // GoogleTest builds a new fixture for each TEST_F, so setup and out start fresh in each test.
  // Within one test out persists between calls, which matters because clusterizeNN appends to it.
  class Clustering : public ::testing::Test {
  protected:
    // Starts from c2dParameters and overrides three entries that individual tests vary. The
    // default dR of 3 is repeated as a literal in the plain searches of the "dRNNC2d" comparison,
    // so the two must change together. The default weights cover index 7, which hadronic silicon
    // layer 3 reads when the layer calibration is on.
    VexelClusteringImpl make(const std::string& type, double dR = 3., bool layerCalibration = false,
                             std::vector<double> weights = std::vector<double>(9, 0.5)) {
      auto p = c2dParameters(type);
      p.addParameter<double>("dR_cluster", dR);
      p.addParameter<bool>("applyLayerCalibration", layerCalibration);
      p.addParameter<std::vector<double>>("layerWeights", weights);
      VexelClusteringImpl impl(p);
      impl.eventSetup(setup.es());
      return impl;
    }
    GridSetup setup;
    BXVector<l1t::VexelCluster> out;
  };

}  // namespace

TEST_F(Clustering, ConstructorLogsItsParameters) {
  // The capture has to exist before the constructor runs, since the messages are logged during
  // construction.
  edm::test::LogCapture capture;
  VexelClusteringImpl impl(c2dParameters("dRC2d"));
  EXPECT_EQ(capture.count(edm::Severity::Info, "VexelClusterParameters"), 6u);
  const auto messages = capture.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.front().text.find("C2d Clustering Algorithm selected : dRC2d"), std::string::npos);
}

TEST_F(Clustering, MissingParameterIsAConfigurationError) {
  auto p = c2dParameters("dRC2d");
  p.eraseParameter("dR_cluster");
  // The braces matter: with parentheses, VexelClusteringImpl(p); would parse as the declaration of
  // a new variable p instead of a construction from the parameters.
  EXPECT_EQ(failure([&] { VexelClusteringImpl{p}; }), "Configuration");
}

// The two thresholds differ at equality: a cell at the clustering threshold (2) is kept, while one
// at the seeding threshold (5) does not seed. The cell of 5 is also far from the one cluster, so
// it is lost rather than attached.
TEST_F(Clustering, DistanceClusteringJoinsTheNearestCentre) {
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);   // seed
  ev.add(ee(2, 1, 4, 3), 3.);    // 2 cm away: joins
  ev.add(ee(2, 1, 7, 3), 4.);    // far, not a seed: dropped
  ev.add(ee(2, 1, 3, 4), 2.);    // exactly at the clustering threshold: joins
  ev.add(ee(2, 1, 12, 12), 5.);  // exactly at the seeding threshold: no seed
  auto impl = make("dRC2d");
  impl.clusterizeDR(ev.sorted(), out);
  ASSERT_EQ(out.size(0), 1u);
  const auto& cl = out.at(0, 0);
  EXPECT_EQ(cl.seedDetId(), ee(2, 1, 3, 3));
  EXPECT_EQ(cl.constituents().size(), 3u);
  // 10 + 3 + 2 from the seed and the two joined cells; the cells of 4 and 5 are left out.
  EXPECT_DOUBLE_EQ(cl.mipPt(), 15.);
  // Each cell's pt is a tenth of its MIP value, so 15 gives 1.5, and the global factor 2 gives 3.
  // The tolerance is loose because the four-momenta add as vectors: cells in slightly different
  // directions sum to a little less than 1.5.
  EXPECT_NEAR(cl.pt(), 2. * 1.5, 1e-2);  // global factor x pt of the summed four-momenta
  EXPECT_EQ(cl.mass(), 0.);
}

TEST_F(Clustering, DistanceBoundaryTiesAndOnePass) {
  // The positions here are whole numbers that float holds exactly, so distances such as 43 - 40 =
  // 3 carry no rounding and the boundary and the tie are exact.
  const float z = 310.f;
  {
    CellEvent ev;  // a cell exactly dR_cluster from the centre does not join
    ev.add(ee(2, 1, 0, 0), 10., GlobalPoint(40.f, 0.f, z));
    ev.add(ee(2, 1, 1, 0), 3., GlobalPoint(43.f, 0.f, z));
    auto impl = make("dRC2d");
    impl.clusterizeDR(ev.sorted(), out);
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_EQ(out.at(0, 0).constituents().size(), 1u);
  }
  {
    CellEvent ev;  // equally far from two clusters: the earlier one takes it
    // The seeds are 6 cm apart, beyond the dR of 3.5 used below, so the second starts its own
    // cluster. The cell at 43 is then 3 cm from both centres and within reach of each.
    ev.add(ee(2, 1, 0, 0), 10., GlobalPoint(40.f, 0.f, z));
    ev.add(ee(2, 1, 3, 0), 9., GlobalPoint(46.f, 0.f, z));
    ev.add(ee(2, 1, 1, 0), 3., GlobalPoint(43.f, 0.f, z));
    auto impl = make("dRC2d", 3.5);
    out = BXVector<l1t::VexelCluster>();
    impl.clusterizeDR(ev.sorted(), out);
    ASSERT_EQ(out.size(0), 2u);
    EXPECT_EQ(out.at(0, 0).constituents().size(), 2u);
    EXPECT_EQ(out.at(0, 1).constituents().size(), 1u);
  }
  {
    CellEvent ev;  // one pass: a non-seed met before any cluster is dropped
    ev.add(ee(2, 1, 1, 0), 3.);
    ev.add(ee(2, 1, 0, 0), 10.);
    auto impl = make("dRC2d");
    // Pointers are built by index in insertion order, bypassing sorted(), so the weak cell comes
    // first. It cannot seed and no cluster exists yet; the seed that follows does not bring it
    // back, although it lies within dR.
    std::vector<edm::Ptr<l1t::VexelTriggerCell>> unsorted{{ev.handle(), 0}, {ev.handle(), 1}};
    out = BXVector<l1t::VexelCluster>();
    impl.clusterizeDR(unsorted, out);
    ASSERT_EQ(out.size(0), 1u);
    EXPECT_EQ(out.at(0, 0).constituents().size(), 1u);
  }
}

namespace {

  // Cells of both endcaps and a few layers, with dense cores, ties in energy and massive
  // four-momenta; fixed seed.
  CellEvent randomEvent(unsigned cells, unsigned seed) {
    // The standard fixes the sequence of mt19937 but not the algorithms of the distributions, so
    // events repeat for a given standard library but may differ between libraries. Tests using
    // them should therefore compare two computations rather than expect particular numbers.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uni(0.f, 1.f);
    std::exponential_distribution<double> spectrum(0.4);
    CellEvent ev;
    for (unsigned k = 0; k < cells; ++k) {
      // The remainder k % 8 selects one of eight side and layer pairs, and k / 8 numbers the cells
      // within a pair, so ids never repeat. For k = 13 the side is -1, the layer is 1 + 6 % 4 = 3,
      // the subdetector is 1 and the low bits are 1.
      const int side = (k & 1) ? -1 : 1;
      const std::uint32_t layer = 1 + (k / 2) % 4;
      const std::uint32_t subdet = (k / 8) % 3 == 0 ? 2 : 1;
      // Every fifth cell near one of a few cores, the others anywhere on the annulus.
      const bool core = k % 5 == 0;
      // A core is 4 cm deep in r and about 3 cm wide (0.05 rad at 60 to 64 cm), comparable to the
      // dR values 3 and 8 used with these events, so its cells have centres to choose between. The
      // square root pushes the other cells towards larger radii.
      const float r = core ? 60.f + 4.f * uni(rng) : 30.f + 130.f * std::sqrt(uni(rng));
      const float phi = core ? 0.7f * static_cast<float>(k % 4) + 0.05f * uni(rng) : 6.2831855f * uni(rng);
      const float z = 320.f + 1.5f * static_cast<float>(layer);
      // Every seventh cell gets exactly 3, which creates the ties in energy. The added 3 in a core
      // lifts a cell over the silicon seeding threshold of 5 whenever the spectrum gives more than
      // 2.
      const double mip = k % 7 == 0 ? 3. : spectrum(rng) + (core ? 3. : 0.);
      const std::uint32_t id = (11u << 28) | (side < 0 ? 1u << 27 : 0u) | (subdet << 25) | (layer << 18) | (k / 8);
      const GlobalPoint pos(r * std::cos(phi), r * std::sin(phi), side < 0 ? -z : z);
      ev.add(id, mip, pos, 0, k % 3 == 0 ? 0.01 * mip : 0.);
    }
    return ev;
  }

  // The distance clustering made the plain way: each cell joins the nearest pertinent centre
  // closer than dR (the earliest cluster on ties) through addConstituent, else a seed starts a
  // cluster; then the calibration.
  std::vector<l1t::VexelCluster> referenceDR(VexelClusteringImpl& impl, const VexelClusteringImpl::CellPtrs& cells,
                                             double dR) {
    std::vector<l1t::VexelCluster> clusters;
    for (const auto& ptr : cells) {
      if (!impl.isClusterable(*ptr))
        continue;
      // Points into clusters and is used before the emplace_back below can reallocate the vector;
      // it is reset for each cell, so it never dangles.
      l1t::VexelCluster* target = nullptr;
      double best = dR;
      for (auto& c : clusters) {
        if (!impl.isPertinent(*ptr, c, dR))
          continue;
        const GlobalPoint& a = ptr->position();
        // The differences and the root are computed in float and widened to double only for the
        // comparison. Computing them in double could change which centre is nearest in close
        // cases, and with it the bits of the sums.
        const float dx = a.x() - c.centre().x(), dy = a.y() - c.centre().y(), dz = a.z() - c.centre().z();
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The first pertinent centre is taken unconditionally, as isPertinent has already applied
        // the dR limit. After that only a strictly smaller distance replaces it, which leaves a
        // tie with the earlier cluster.
        if (!target || d < best) {
          target = &c;
          best = d;
        }
      }
      if (target)
        target->addConstituent(ptr);
      else if (impl.isSeed(*ptr))
        clusters.emplace_back(ptr);
    }
    // Calibration waits until the last cell has joined, because it rescales the pt that
    // addConstituent is still summing up to that point.
    for (auto& c : clusters)
      impl.calibratePt(c);
    return clusters;
  }

  // The bits of the sums and four-momenta (== takes -0 for 0).
  std::vector<std::uint64_t> bitsOf(const l1t::VexelCluster& c) {
    // Comparing bit patterns also lets identical NaNs match, which == would reject. The float
    // coordinates are widened as integers, so no conversion between floating-point types touches
    // them.
    std::vector<std::uint64_t> bits;
    for (const double v :
         {c.pt(), c.eta(), c.phi(), c.mass(), c.px(), c.py(), c.pz(), c.energy(), c.mipPt(), c.seedMipPt(), c.sumPt()})
      bits.push_back(std::bit_cast<std::uint64_t>(v));
    for (const GlobalPoint& p : {c.centre(), c.centreProj()})
      for (const float v : {p.x(), p.y(), p.z()})
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
  }

  // Copies a table into a vector in iteration order. Comparing two such vectors is sensitive to
  // position, whereas the == of a hash table accepts the same entries in a different order.
  template <class Map>
  std::vector<typename Map::value_type> inOrder(const Map& m) {
    return std::vector<typename Map::value_type>(m.begin(), m.end());
  }

}  // namespace

// The clusters equal, to the bit and in the iteration order of their tables, those made
// constituent by constituent, with and without layer weights, on repeated calls, with the scan of
// the centres eight at a time (where the processor has it) and four at a time.
TEST_F(Clustering, DistanceClusteringMatchesClusterByClusterConstruction) {
  // The scan width is a static setting shared by all instances, so the value found here is put
  // back at the end for the tests that run later in the process.
  const bool wideScan = VexelClusteringImpl::wideScan();
  for (const bool wide : {true, false})
    for (const bool layerCalibration : {false, true})
      for (const double dR : {3., 8.}) {
        // Two widths, two calibration settings, two radii and three events make 24 comparisons.
        // One impl handles the three events of a combination in turn, so state left over from an
        // earlier call would show up as a mismatch.
        VexelClusteringImpl::setWideScan(wide);
        auto impl = make("dRC2d", dR, layerCalibration);
        for (const unsigned seed : {1u, 2u, 3u}) {
          const CellEvent ev = randomEvent(1500, seed);
          const auto cells = ev.sorted();
          const auto expected = referenceDR(impl, cells, dR);
          // out is not cleared between calls, yet its size must equal that of the new reference.
          // The test therefore also requires clusterizeDR to replace earlier clusters, unlike
          // clusterizeNN, which adds to them.
          impl.clusterizeDR(cells, out);
          ASSERT_EQ(out.size(0), expected.size());
          std::size_t constituents = 0;
          for (unsigned i = 0; i < expected.size(); ++i) {
            const auto& got = out.at(0, i);
            ASSERT_TRUE(got == expected[i]) << "cluster " << i << " seeded by " << std::hex << expected[i].seedDetId();
            EXPECT_EQ(got.hwPt(), expected[i].hwPt());
            EXPECT_EQ(bitsOf(got), bitsOf(expected[i]));
            EXPECT_TRUE(inOrder(got.constituents()) == inOrder(expected[i].constituents()));
            EXPECT_TRUE(inOrder(got.constituentsFraction()) == inOrder(expected[i].constituentsFraction()));
            constituents += got.constituents().size();
          }
          // Guards against a trivial pass in which clusters hold little beyond their seeds: for
          // 100 clusters, more than 150 constituents are required. It also fails if no cluster was
          // formed.
          EXPECT_GT(constituents, 3 * expected.size() / 2);  // clusters of several cells were compared
        }
      }
  VexelClusteringImpl::setWideScan(wideScan);
}

namespace {

  // Grid cells of two layers of both endcaps, about half of each 16 x 16 grid occupied; fixed
  // seed.
  CellEvent randomGridEvent(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uni(0.f, 1.f);
    std::exponential_distribution<double> spectrum(0.4);
    CellEvent ev;
    for (const int side : {1, -1})
      for (const std::uint32_t layer : {2u, 3u})
        for (std::uint32_t u = 0; u < 16; ++u)
          for (std::uint32_t v = 0; v < 16; ++v)
            if (uni(rng) < 0.5f)
              ev.add(ee(layer, side, u, v), spectrum(rng) + (uni(rng) < 0.1f ? 6. : 0.));
    return ev;
  }

  // The merging of touching clusters as a plain search of every cluster's cells.
  void referenceMerge(const VexelClusteringImpl& impl, std::vector<l1t::VexelCluster>& clusters,
                      const VexelClusteringImpl::NeighbourSets& neighbours) {
    // Holds the ids of the main cluster's cells and of their neighbours. Another cluster touches
    // the main one if any of its cells is in this set. A cell without an entry in neighbours
    // contributes only itself.
    std::set<std::uint32_t> near;
    const auto addCell = [&](std::uint32_t id) {
      near.insert(id);
      if (const auto it = neighbours.find(id); it != neighbours.end())
        near.insert(it->second.begin(), it->second.end());
    };
    for (auto& main : clusters) {
      if (!main.valid())
        continue;
      near.clear();
      for (const auto& e : main.constituents())
        addCell(e.first);
      // Passes repeat until one merges nothing, because absorbing a cluster widens near and may
      // bring in one already skipped. If B touches only C and C touches A, then with A as main the
      // first pass skips B and absorbs C, and the second absorbs B.
      for (bool merged = true; merged;) {
        merged = false;
        for (auto& secondary : clusters) {
          // The main cluster is in the same vector and is recognised by its seed id, so seeds must
          // be unique within the list. Clusters already absorbed are skipped as invalid.
          if (!secondary.valid() || secondary.seedDetId() == main.seedDetId())
            continue;
          bool touches = false;
          for (const auto& e : secondary.constituents())
            touches = touches || near.count(e.first) > 0;
          if (!touches)
            continue;
          impl.mergeClusters(main, secondary);
          for (const auto& e : secondary.constituents())
            addCell(e.first);
          // An absorbed cluster is only marked invalid and stays in the vector. Sizes and indices
          // therefore do not change, which lets the test compare the two results element by
          // element.
          secondary.setValid(false);
          merged = true;
        }
      }
    }
  }

}  // namespace

// The merging of "NNC2d" gives, to the bit, what the plain search of every cluster's cells gives.
TEST_F(Clustering, NeighbourMergingMatchesPlainSearch) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    const CellEvent ev = randomGridEvent(seed);
    auto impl = make("NNC2d");
    VexelClusteringImpl::ReshuffledCells lists;
    // Splits the cells into separate lists per side and layer. Growing and merging then run on one
    // list at a time, so clusters of different layers or sides never meet.
    impl.triggerCellReshuffling(ev.sorted(), lists);
    unsigned merges = 0;
    for (const auto& side : lists)
      for (const auto& cells : side) {
        std::vector<l1t::VexelCluster> grown;
        VexelClusteringImpl::NeighbourSets neighbours;
        // Fills both grown and neighbours. The two mergers are then given the same neighbour sets,
        // so a difference between them can only come from the merging.
        impl.growNN(cells, grown, neighbours, *setup.geometry);
        // Copied before either merger runs, because both change their clusters in place.
        auto expected = grown;
        referenceMerge(impl, expected, neighbours);
        impl.mergeTouchingNN(grown, neighbours);
        ASSERT_EQ(grown.size(), expected.size());
        for (std::size_t i = 0; i < grown.size(); ++i) {
          ASSERT_EQ(grown[i].valid(), expected[i].valid()) << i;
          merges += grown[i].valid() ? 0 : 1;
          ASSERT_TRUE(grown[i] == expected[i]);
          EXPECT_EQ(bitsOf(grown[i]), bitsOf(expected[i]));
          EXPECT_TRUE(inOrder(grown[i].constituents()) == inOrder(expected[i].constituents()));
        }
      }
    // Counts the absorbed clusters of the whole event, so that agreement cannot be reached by
    // neither side merging anything.
    EXPECT_GT(merges, 0u);
  }
}

// The isolated seeds and the whole "dRNNC2d" give, to the bit, what plain searches give, with the
// same neighbour queries.
TEST_F(Clustering, DistanceNeighbourClusteringMatchesPlainSearches) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    const CellEvent ev = randomGridEvent(seed);
    auto drnn = make("dRNNC2d");
    const auto cells = ev.sorted();
    std::vector<unsigned> expectedSeeds;
    const unsigned long queriesBefore = setup.geometry->neighbourQueries.load();
    for (unsigned i = 0; i < cells.size(); ++i) {
      if (!drnn.isSeed(*cells[i]))
        continue;
      bool isolated = true;
      // A seed is compared only with the isolated seeds accepted before it, in the order of cells.
      // A seed that was itself demoted therefore cannot demote another.
      for (const unsigned s : expectedSeeds) {
        const GlobalPoint& a = cells[i]->position();
        const GlobalPoint& b = cells[s]->position();
        const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
        // The distance is tested first, so the neighbour query is made only for pairs closer than
        // 3 cm, and the break ends the queries at the first match. The order of these tests fixes
        // the query count that is checked further down.
        if (static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)) < 3. &&
            drnn.areTCneighbour(cells[i]->detId(), cells[s]->detId(), *setup.geometry)) {
          isolated = false;
          break;
        }
      }
      if (isolated)
        expectedSeeds.push_back(i);
    }
    const unsigned long referenceQueries = setup.geometry->neighbourQueries.load() - queriesBefore;
    // An output of isolatedSeeds with one flag per cell. The sharing below uses it to skip the
    // cells that already head a cluster; seeds that were not isolated go on to be shared like
    // ordinary cells.
    std::vector<char> isSeed(cells.size(), 0);
    EXPECT_EQ(drnn.isolatedSeeds(cells, isSeed, *setup.geometry), expectedSeeds);
    // Requires as many queries from isolatedSeeds as from the plain search. If the counter stood
    // at 100 and the plain search raised it to 140, it must now read 180: 180 - 100 - 40 = 40.
    EXPECT_EQ(setup.geometry->neighbourQueries.load() - queriesBefore - referenceQueries, referenceQueries);
    // The whole clustering against a plain sharing over all clusters.
    std::vector<l1t::VexelCluster> expectedClusters;
    for (const unsigned s : expectedSeeds)
      expectedClusters.emplace_back(cells[s]);
    for (unsigned i = 0; i < cells.size(); ++i) {
      if (isSeed[i] || !drnn.isClusterable(*cells[i]))
        continue;
      // All pertinent clusters are collected before any of them takes the cell, so adding it to
      // one cannot affect whether another qualifies. The pointers stay valid because
      // expectedClusters no longer grows. With no pertinent cluster, the loops below do nothing
      // and the cell is dropped.
      std::vector<l1t::VexelCluster*> pertinent;
      for (auto& c : expectedClusters)
        if (drnn.isPertinent(*cells[i], c, 3.))
          pertinent.push_back(&c);
      double total = 0;
      for (const auto* c : pertinent)
        total += c->seedMipPt();
      // A single cluster takes the whole cell. Several share it in proportion to their seeds' MIP
      // values, or equally if those do not sum to a positive number. The fraction is rounded to
      // float, which the comparison to the bit depends on.
      for (auto* c : pertinent)
        if (pertinent.size() == 1)
          c->addConstituent(cells[i]);
        else
          c->addConstituent(cells[i], true,
                            static_cast<float>(total > 0 ? c->seedMipPt() / total : 1. / pertinent.size()));
    }
    for (auto& c : expectedClusters) {
      // Unconnected cells go before the calibration, so the calibrated pt covers only the cells
      // that remain.
      drnn.removeUnconnectedTCinCluster(c, *setup.geometry);
      drnn.calibratePt(c);
    }
    BXVector<l1t::VexelCluster> drnnOut;
    drnn.clusterizeDRNN(cells, drnnOut, *setup.geometry);
    ASSERT_EQ(drnnOut.size(0), expectedClusters.size());
    unsigned shared = 0;
    for (unsigned i = 0; i < expectedClusters.size(); ++i) {
      const auto& got = drnnOut.at(0, i);
      ASSERT_TRUE(got == expectedClusters[i]) << i;
      EXPECT_EQ(bitsOf(got), bitsOf(expectedClusters[i]));
      EXPECT_TRUE(inOrder(got.constituents()) == inOrder(expectedClusters[i].constituents()));
      EXPECT_TRUE(inOrder(got.constituentsFraction()) == inOrder(expectedClusters[i].constituentsFraction()));
      for (const auto& f : got.constituentsFraction())
        shared += f.second < 1. ? 1 : 0;
    }
    // The next two checks show that the events exercise the special paths: some cells were shared
    // with a fraction below 1, and some seeds were demoted, leaving fewer isolated seeds than
    // cells passing isSeed.
    EXPECT_GT(shared, 0u);
    EXPECT_LT(expectedSeeds.size(), static_cast<std::size_t>(std::count_if(
                                        cells.begin(), cells.end(), [&](const auto& c) { return drnn.isSeed(*c); })));
  }
}

TEST_F(Clustering, LayersSidesAndSubdetectorsNeverMix) {
  // All five cells sit at one point, the one of the other side included, so distance cannot
  // separate them and only their ids can. Each is above the seeding threshold of its kind, 5 for
  // silicon and 8 for the tile, so each forms a cluster.
  const GlobalPoint same(50.f, 10.f, 320.f);
  CellEvent ev;
  ev.add(ee(2, 1, 0, 0), 10., same);
  ev.add(ee(3, 1, 0, 0), 9., same);           // another layer
  ev.add(ee(2, -1, 0, 0), 8., same);          // the other side
  ev.add(gridCell(2, 2, 1, 0, 0), 7., same);  // hadronic silicon, same layer number
  ev.add(gridTile(2, 1, 5, 5), 9., same);     // a tile, same layer number
  auto impl = make("dRC2d");
  impl.clusterizeDR(ev.sorted(), out);
  EXPECT_EQ(out.size(0), 5u);
  for (auto it = out.begin(0); it != out.end(0); ++it)
    EXPECT_EQ(it->constituents().size(), 1u);
}

TEST_F(Clustering, PertinenceTest) {
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);
  ev.add(ee(2, 1, 4, 3), 3.);
  ev.add(ee(2, -1, 4, 3), 3.);
  auto impl = make("dRC2d");
  const l1t::VexelCluster cl(edm::Ptr<l1t::VexelTriggerCell>(ev.handle(), 0));
  EXPECT_TRUE(impl.isPertinent(ev.cells.at(0, 1), cl, 3.));
  // The cells are 2 cm apart, so a limit of 2 excludes the pair: the comparison is strict, as in
  // the clustering itself.
  EXPECT_FALSE(impl.isPertinent(ev.cells.at(0, 1), cl, 2.));  // exactly at the distance
  EXPECT_FALSE(impl.isPertinent(ev.cells.at(0, 2), cl, 100.));
}

TEST_F(Clustering, LayerCalibration) {
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);
  ev.add(gridCell(2, 3, 1, 3, 3), 10.);  // hadronic silicon layer 3: layer with offset 7
  {
    std::vector<double> w(9, 0.5);
    // With the layer calibration on, pt is the layer's weight times the MIP sum and the global
    // factor is not used: 0.5 x 10 = 5 for the first cluster and 0.25 x 10 = 2.5 for the hadronic
    // one.
    w[7] = 0.25;
    auto impl = make("dRC2d", 3., true, w);
    impl.clusterizeDR(ev.sorted(), out);
    ASSERT_EQ(out.size(0), 2u);
    EXPECT_NEAR(out.at(0, 0).pt(), 5., 1e-9);
    EXPECT_NEAR(out.at(0, 1).pt(), 2.5, 1e-9);
  }
  {
    std::vector<double> w(9, 0.5);
    w[7] = 0.;
    auto impl = make("dRC2d", 3., true, w);
    std::string message;
    EXPECT_EQ(failure([&] { impl.clusterizeDR(ev.sorted(), out); }, &message), "BadConfiguration");
    // The whole text is compared, line breaks included, so any change of wording in the exception
    // must be repeated here.
    EXPECT_EQ(message,
              "2D cluster energy forced to 0 by calibration coefficients.\nThe configuration should be changed. "
              "Discarded layers should be defined in "
              "vexelTriggerGeometryESProducer.TriggerGeometry.DisconnectedLayers and not with calibration "
              "coefficients = 0\n");
    // Off: the weights are never read.
    auto off = make("dRC2d", 3., false, w);
    EXPECT_NO_THROW(off.clusterizeDR(ev.sorted(), out));
  }
  {
    // Five weights cover indices 0 to 4. Layer 2 of the first cell finds its weight, while the
    // hadronic cell needs index 7 and must raise an exception instead of reading past the end.
    auto impl = make("dRC2d", 3., true, std::vector<double>(5, 1.));  // no weight for layer 7
    std::string message;
    EXPECT_EQ(failure([&] { impl.clusterizeDR(ev.sorted(), out); }, &message), "BadConfiguration");
    EXPECT_NE(message.find("\"layerWeights\" holds 5 weights, none for layer 7"), std::string::npos) << message;
  }
}

// Which cells take the scintillator thresholds.
struct CellKindCase {
  // Printed when a case fails, since the bare id would not show which kind of cell was misjudged.
  const char* name;
  std::uint32_t id;
  bool scintillator;
};
class CellKind : public ::testing::TestWithParam<CellKindCase> {};
TEST_P(CellKind, ScintillatorTest) {
  EXPECT_EQ(VexelClusteringImpl::isScintillatorCell(GetParam().id), GetParam().scintillator) << GetParam().name;
}
// In the id layout of randomEvent, side is bit 27 and the subdetector starts at bit 25. A
// negative-side cell of subdetector 1 thus has 4 + 1 = 5 in bits 25 to 27, the value the older
// back-hadronic id has there. Only the top four bits tell them apart, which is why trigger cells
// are listed for both sides.
INSTANTIATE_TEST_SUITE_P(
    Ids, CellKind,
    ::testing::Values(CellKindCase{"tile +", gridTile(3, 1, 4, 4), true},
                      CellKindCase{"tile -", gridTile(3, -1, 4, 4), true},
                      CellKindCase{"scintillator-coded trigger cell +", gridCell(3, 3, 1, 1, 1), true},
                      CellKindCase{"scintillator-coded trigger cell -", gridCell(3, 3, -1, 1, 1), true},
                      CellKindCase{"older back-hadronic id", (6u << 28) | (5u << 25) | (1u << 24), true},
                      CellKindCase{"EE trigger cell +", ee(1, 1, 1, 1), false},
                      CellKindCase{"EE trigger cell -", ee(1, -1, 1, 1), false},
                      CellKindCase{"HSi trigger cell -", gridCell(2, 1, -1, 1, 1), false},
                      CellKindCase{"EE cell", (8u << 28) | (1u << 25) | (3u << 20), false},
                      CellKindCase{"HSi cell", (9u << 28) | (1u << 25), false},
                      CellKindCase{"Prow cell", (6u << 28) | (6u << 25), false},
                      CellKindCase{"older EE id", (6u << 28) | (3u << 25), false}));

// Four clusters are expected: the two silicon cells of 6 and the two tiles of 9. The tiles of 6
// lie between the two seeding thresholds, so they would add clusters if either endcap took the
// silicon values.
TEST_F(Clustering, BothEndcapsTakeTheSameThresholds) {
  // MIP 6: a seed for silicon (above 5), not for scintillator (below 8).
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 6.);
  ev.add(ee(2, -1, 3, 3), 6.);
  ev.add(gridTile(3, 1, 4, 4), 6.);
  ev.add(gridTile(3, -1, 4, 4), 6.);
  ev.add(gridTile(4, 1, 4, 4), 9.);
  ev.add(gridTile(4, -1, 4, 4), 9.);
  ev.add(gridTile(4, 1, 5, 4), 3.);  // below the scintillator clustering threshold 4
  ev.add(gridTile(4, -1, 5, 4), 3.);
  auto impl = make("dRC2d");
  impl.clusterizeDR(ev.sorted(), out);
  const auto m = clusterMap(out);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m.count(ee(2, 1, 3, 3)), 1u);
  EXPECT_EQ(m.count(ee(2, -1, 3, 3)), 1u);
  EXPECT_EQ(m.at(gridTile(4, 1, 4, 4)).size(), 1u);
  EXPECT_EQ(m.at(gridTile(4, -1, 4, 4)).size(), 1u);
}

// The seeds at u = 2 and u = 4 do not touch each other. The cell between them can be attached to
// only one while growing, and it is the merging step that then finds it next to the other seed.
// The sum is 6 + 5.5 + 3 = 14.5.
TEST_F(Clustering, NearestNeighbourBridgeMergesClusters) {
  CellEvent ev;
  ev.add(ee(1, 1, 2, 2), 6.);
  ev.add(ee(1, 1, 4, 2), 5.5);
  ev.add(ee(1, 1, 3, 2), 3.);  // neighbours both
  auto impl = make("NNC2d");
  impl.clusterizeNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_EQ(out.at(0, 0).constituents().size(), 3u);
  EXPECT_DOUBLE_EQ(out.at(0, 0).mipPt(), 14.5);
}

TEST_F(Clustering, NearestNeighbourMergesWholeChains) {
  // Four isolated seeds on a line joined by three weaker bridges: one cluster, however the
  // bridges were attached while growing.
  CellEvent ev;
  // Seeds of 10, 9, 8 and 7 sit at even u, and the bridges of 4, 2.5 and 3 at odd u are above the
  // clustering threshold of 2 but cannot seed. The end clusters do not touch, so merging has to
  // continue from each newly absorbed cluster.
  const double mip[] = {10., 4., 9., 2.5, 8., 3., 7.};
  for (std::uint32_t u = 0; u < 7; ++u)
    ev.add(ee(2, 1, u, 5), mip[u]);
  auto impl = make("NNC2d");
  impl.clusterizeNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 1u);
  EXPECT_EQ(out.at(0, 0).constituents().size(), 7u);
}

TEST_F(Clustering, NearestNeighbourThresholdsAndOrder) {
  CellEvent ev;
  ev.add(ee(1, 1, 2, 2), 6.);
  ev.add(ee(1, 1, 4, 2), 6.);
  ev.add(ee(1, 1, 3, 2), 1.);  // below the clustering threshold: no bridge
  ev.add(ee(3, 1, 8, 8), 3.);  // a cluster without a seed is not written
  ev.add(ee(3, 1, 8, 9), 4.);
  ev.add(ee(4, -1, 1, 1), 7.);  // negative side comes first
  auto impl = make("NNC2d");
  // This placeholder must stay at index 0. Behind it come the negative-side cluster and the two
  // unmerged clusters of layer 1, which makes four; the layer 3 cells of 3 and 4 are above the
  // clustering threshold but give no output without a seed.
  out.push_back(0, l1t::VexelCluster());  // appended to, not cleared
  impl.clusterizeNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 4u);
  EXPECT_EQ(out.at(0, 1).seedDetId(), ee(4, -1, 1, 1));
  EXPECT_EQ(out.at(0, 2).constituents().size(), 1u);
  EXPECT_EQ(out.at(0, 3).constituents().size(), 1u);
}

TEST_F(Clustering, NeighbourVariantsFailWithoutANeighbourMap) {
  GridSetup noMap(false);
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);
  // A second seed next to the first, so the "dRNNC2d" method cannot avoid asking for neighbours.
  // With a lone seed it would ask nothing and not throw.
  ev.add(ee(2, 1, 4, 3), 8.);
  VexelClusteringImpl impl(c2dParameters("NNC2d"));
  impl.eventSetup(noMap.es());
  std::string message;
  EXPECT_EQ(failure([&] { impl.clusterizeNN(ev.sorted(), out, *noMap.geometry); }, &message), "FeatureNotImplemented");
  // The method called decides the algorithm: this object was configured as "NNC2d", yet
  // clusterizeDRNN and clusterizeDR run on it as well.
  EXPECT_EQ(failure([&] { impl.clusterizeDRNN(ev.sorted(), out, *noMap.geometry); }), "FeatureNotImplemented");
  // The distance clustering asks no neighbours.
  EXPECT_NO_THROW(impl.clusterizeDR(ev.sorted(), out));
}

TEST_F(Clustering, DRNNFirstSeedIsNotComparedWithItself) {
  // A lone seed needs no neighbour query at all, so even a geometry without a neighbour map
  // clusters it.
  GridSetup noMap(false);
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);
  VexelClusteringImpl impl(c2dParameters("dRNNC2d"));
  impl.eventSetup(noMap.es());
  ASSERT_NO_THROW(impl.clusterizeDRNN(ev.sorted(), out, *noMap.geometry));
  EXPECT_EQ(out.size(0), 1u);
  // The count covers the whole call, so removing unconnected cells must not query either when the
  // cluster holds nothing but its seed.
  EXPECT_EQ(noMap.geometry->neighbourQueries.load(), 0u);
}

TEST_F(Clustering, DRNNDemotesNeighbouringSeeds) {
  CellEvent ev;
  ev.add(ee(2, 1, 3, 3), 10.);
  ev.add(ee(2, 1, 4, 3), 8.);  // a seed, but neighbours the first within dR: demoted and shared
  ev.add(ee(2, 1, 9, 9), 7.);  // an isolated seed
  auto impl = make("dRNNC2d");
  impl.clusterizeDRNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 2u);
  EXPECT_EQ(out.at(0, 0).constituents().size(), 2u);
  // 10 + 8: the demoted seed is within reach of the first cluster only, so it joins whole and
  // nothing is split.
  EXPECT_DOUBLE_EQ(out.at(0, 0).mipPt(), 18.);
  EXPECT_EQ(out.at(0, 1).constituents().size(), 1u);
}

TEST_F(Clustering, DRNNSharesInProportionToTheSeeds) {
  CellEvent ev;
  ev.add(ee(2, 1, 2, 3), 15.);
  ev.add(ee(2, 1, 4, 3), 5.01);
  ev.add(ee(2, 1, 3, 3), 4.);  // neighbours both seeds, 2 cm from each
  // The seeds are two grid steps, 4 cm, apart and thus within this dR. Both still count as
  // isolated, because demotion needs a neighbouring pair as well as a short distance.
  auto impl = make("dRNNC2d", 4.5);
  impl.clusterizeDRNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 2u);
  // 15 / 20.01 is about 0.7496 for the first cluster and the rest for the second. The shares must
  // add up to the whole cell, so the total stays 15 + 5.01 + 4 = 24.01. The tolerances allow for
  // fractions kept in float precision.
  const double f1 = 15. / (15. + 5.01);
  EXPECT_NEAR(out.at(0, 0).fraction(ee(2, 1, 3, 3)), f1, 1e-6);
  EXPECT_NEAR(out.at(0, 1).fraction(ee(2, 1, 3, 3)), 1. - f1, 1e-6);
  EXPECT_NEAR(out.at(0, 0).mipPt(), 15. + 4. * f1, 1e-5);
  EXPECT_NEAR(out.at(0, 0).mipPt() + out.at(0, 1).mipPt(), 24.01, 1e-5);
}

TEST_F(Clustering, DRNNSharingFractionsThreeToOne) {
  CellEvent ev;
  ev.add(ee(2, 1, 2, 3), 15.);
  ev.add(ee(2, 1, 4, 3), 5.);  // exactly at the seed threshold would not seed: use 5 with a lower threshold
  ev.add(ee(2, 1, 3, 3), 4.);
  auto p = c2dParameters("dRNNC2d");
  // At 4.5 the cell of 5 becomes a seed while the cell of 4 still does not, so the shares are
  // exactly 15 / 20 and 5 / 20.
  p.addParameter<double>("seeding_threshold_silicon", 4.5);
  p.addParameter<double>("dR_cluster", 4.5);
  VexelClusteringImpl impl(p);
  impl.eventSetup(setup.es());
  impl.clusterizeDRNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(out.at(0, 0).fraction(ee(2, 1, 3, 3))), 0.75f);
  EXPECT_FLOAT_EQ(static_cast<float>(out.at(0, 1).fraction(ee(2, 1, 3, 3))), 0.25f);
}

TEST_F(Clustering, DRNNRemovesCellsNotConnectedToTheSeed) {
  CellEvent ev;
  ev.add(ee(2, 1, 2, 2), 10.);  // seed
  ev.add(ee(2, 1, 3, 3), 4.);   // diagonal: not a neighbour of the seed
  ev.add(ee(2, 1, 4, 3), 3.);   // reached only through the removed diagonal cell
  ev.add(ee(2, 1, 2, 1), 2.5);  // neighbour of the seed, on the other side of it
  // The wide radius lets all four cells join by distance at first; the later cleaning, which
  // follows neighbours outwards from the seed, then decides which of them stay.
  auto impl = make("dRNNC2d", 5.);
  impl.clusterizeDRNN(ev.sorted(), out, *setup.geometry);
  ASSERT_EQ(out.size(0), 1u);
  const auto& cl = out.at(0, 0);
  EXPECT_EQ(cl.constituents().size(), 2u);
  EXPECT_EQ(cl.constituents().count(ee(2, 1, 2, 1)), 1u);
  // The removed cells' energy is taken out again: 19.5 - 4 - 3 = 12.5. The integer hwPt, the
  // constituents and the table of fractions must all follow the removal as well, hence the
  // separate checks.
  EXPECT_NEAR(cl.mipPt(), 12.5, 1e-9);
  EXPECT_EQ(cl.hwPt(), 12);
  EXPECT_EQ(cl.constituentsFraction().size(), 2u);
}

TEST_F(Clustering, EmptyInputGivesEmptyOutput) {
  CellEvent ev;
  // Each configuration is run through all three methods, since the configured name does not
  // restrict which of them may be called.
  for (const std::string type : {"dRC2d", "NNC2d", "dRNNC2d"}) {
    auto impl = make(type);
    BXVector<l1t::VexelCluster> o;
    impl.clusterizeDR(ev.sorted(), o);
    impl.clusterizeNN(ev.sorted(), o, *setup.geometry);
    impl.clusterizeDRNN(ev.sorted(), o, *setup.geometry);
    EXPECT_EQ(o.size(0), 0u);
  }
}

// Both endcaps of a mirrored event give mirrored clusters, for every variant.
class MirroredEndcaps : public ::testing::TestWithParam<std::string> {};

TEST_P(MirroredEndcaps, GiveMirroredClusters) {
  GridSetup setup;
  CellEvent positive;
  // A shower core with a tail, a second core, hadronic silicon and scintillator deposits.
  positive.add(ee(2, 1, 5, 5), 20.);
  positive.add(ee(2, 1, 6, 5), 9.);
  positive.add(ee(2, 1, 5, 6), 6.5);
  positive.add(ee(2, 1, 7, 5), 3.);
  positive.add(ee(2, 1, 4, 4), 2.2);
  positive.add(ee(2, 1, 10, 10), 7.);
  positive.add(ee(2, 1, 11, 10), 2.5);
  positive.add(gridCell(2, 1, 1, 3, 3), 12.);
  positive.add(gridCell(2, 1, 1, 3, 4), 4.);
  positive.add(gridTile(3, 1, 10, 20), 15.);
  positive.add(gridTile(3, 1, 11, 20), 6.);
  positive.add(gridTile(3, 1, 30, 30), 7.);  // a seed for silicon thresholds only
  // Holds the original cells and their mirror images in one event, so both endcaps pass through
  // the same call with the same thresholds.
  CellEvent both = positive;
  const CellEvent negative = positive.mirrored();
  for (const auto& c : negative.cells)
    both.add(c.detId(), c.mipPt());

  BXVector<l1t::VexelCluster> out;
  const std::string type = GetParam();
  if (type == "dummyC2d") {
    VexelClusteringDummyImpl impl(c2dParameters(type));
    impl.eventSetup(setup.es());
    impl.clusterizeDummy(both.sorted(), out);
  } else {
    VexelClusteringImpl impl(c2dParameters(type));
    impl.eventSetup(setup.es());
    if (type == "dRC2d")
      impl.clusterizeDR(both.sorted(), out);
    else if (type == "NNC2d")
      impl.clusterizeNN(both.sorted(), out, *setup.geometry);
    else
      impl.clusterizeDRNN(both.sorted(), out, *setup.geometry);
  }

  // The pointers refer to clusters inside out, which must not change while this map is in use.
  // Keying by seed lets each cluster be matched to its mirror image independently of the output
  // order.
  std::map<std::uint32_t, const l1t::VexelCluster*> bySeed;
  for (auto it = out.begin(0); it != out.end(0); ++it)
    bySeed[it->seedDetId()] = &*it;
  ASSERT_FALSE(bySeed.empty());
  ASSERT_EQ(bySeed.size() % 2, 0u);
  unsigned positiveClusters = 0;
  for (const auto& [seed, cl] : bySeed) {
    if (cl->centre().z() < 0)
      continue;
    ++positiveClusters;
    ASSERT_EQ(bySeed.count(mirrored(seed)), 1u) << std::hex << seed;
    const auto& m = *bySeed.at(mirrored(seed));
    // Only the set of cells has to match. The ids differ between the endcaps, so the tables may
    // iterate in different orders, and both lists are sorted before the comparison.
    std::vector<std::uint32_t> expected, got;
    for (const auto& e : cl->constituents())
      expected.push_back(mirrored(e.first));
    for (const auto& e : m.constituents())
      got.push_back(e.first);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_NEAR(m.mipPt(), cl->mipPt(), 1e-9);
    EXPECT_NEAR(m.pt(), cl->pt(), 1e-9);
    EXPECT_NEAR(m.eta(), -cl->eta(), 1e-6);
    EXPECT_NEAR(m.centre().z(), -cl->centre().z(), 1e-3);
    EXPECT_NEAR(m.centre().x(), cl->centre().x(), 1e-4);
    EXPECT_NEAR(m.centre().y(), cl->centre().y(), 1e-4);
  }
  // The loop visits only clusters with z of zero or above, so this check catches extra clusters in
  // the negative endcap that have no partner.
  EXPECT_EQ(2 * positiveClusters, bySeed.size());
  if (type != "dummyC2d") {
    // The tile of 7 is above the silicon seeding threshold of 5 but below the scintillator one of
    // 8. The dummy variant is exempt because it applies no thresholds and makes a cluster from
    // each cell.
    EXPECT_EQ(bySeed.count(gridTile(3, 1, 30, 30)), 0u);  // scintillator thresholds in both endcaps
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, MirroredEndcaps, ::testing::Values("dRC2d", "NNC2d", "dRNNC2d", "dummyC2d"));

TEST(ClusteringDummy, OneClusterPerCellInInputOrder) {
  GridSetup setup;
  CellEvent ev;
  ev.add(ee(1, 1, 1, 1), 3.);
  // Zero and negative energies are included on purpose: they too must give a cluster each.
  ev.add(ee(1, 1, 2, 1), 0.);
  ev.add(ee(1, 1, 3, 1), -1.);
  ev.add(ee(1, 1, 4, 1), 8., cellPosition(ee(1, 1, 4, 1)), 0, 0.1);
  edm::test::LogCapture capture;
  VexelClusteringDummyImpl impl(c2dParameters("dummyC2d"));
  EXPECT_EQ(capture.count(edm::Severity::Info, "VexelClusterParameters"), 1u);
  impl.eventSetup(setup.es());
  // The pointers keep insertion order instead of using sorted(), so the check on the seeds shows
  // that the output follows the input and not the energy.
  std::vector<edm::Ptr<l1t::VexelTriggerCell>> ptrs;
  for (unsigned i = 0; i < ev.cells.size(); ++i)
    ptrs.emplace_back(ev.handle(), i);
  BXVector<l1t::VexelCluster> out;
  impl.clusterizeDummy(ptrs, out);
  ASSERT_EQ(out.size(0), 4u);
  for (unsigned i = 0; i < 4; ++i)
    EXPECT_EQ(out.at(0, i).seedDetId(), ev.cells.at(0, i).detId());
  // A MIP value of 3 gives a pt of 0.3, which the global factor 2 doubles. Unlike in the distance
  // clustering, where the calibrated mass is 0, the mass of the last cell is kept.
  EXPECT_NEAR(out.at(0, 0).pt(), 2. * 0.3, 1e-9);
  EXPECT_NEAR(out.at(0, 3).mass(), 0.1, 1e-9);  // the mass survives calibration

  BXVector<l1t::VexelCluster> empty;
  impl.clusterizeDummy({}, empty);
  EXPECT_EQ(empty.size(0), 0u);
}

TEST(ClusteringDummy, ProwTakesTheGlobalFactor) {
  GridSetup setup;
  CellEvent ev;
  ev.add(gridCell(0, 2, 1, 1, 1), 5.);  // Prow trigger cell, layer 2
  ev.add(ee(3, 1, 1, 1), 5.);
  auto p = c2dParameters("dummyC2d");
  std::vector<double> w(9, 0.5);
  // A zero weight makes the calibration throw once it is read, so the absence of an exception
  // below proves that the Prow cell bypasses the layer weights. Its pt is 2 x 0.5 = 1, while the
  // other cell uses its own weight: 0.3 x 5 = 1.5.
  w[2] = 0.;  // Prow layer 2 would read this; it never does
  w[3] = 0.3;
  p.addParameter<std::vector<double>>("layerWeights", w);
  p.addParameter<bool>("applyLayerCalibration", true);
  VexelClusteringDummyImpl impl(p);
  impl.eventSetup(setup.es());
  BXVector<l1t::VexelCluster> out;
  ASSERT_NO_THROW(impl.clusterizeDummy(ev.sorted(), out));
  ASSERT_EQ(out.size(0), 2u);
  EXPECT_NEAR(out.at(0, 0).pt(), 2. * 0.5, 1e-9);
  EXPECT_NEAR(out.at(0, 1).pt(), 0.3 * 5., 1e-9);
  w[3] = 0.;
  p.addParameter<std::vector<double>>("layerWeights", w);
  // A new object is needed because the changed weight reaches an implementation only through its
  // constructor. The throw confirms that a zero weight is still rejected for the cell that does
  // use one.
  VexelClusteringDummyImpl zero(p);
  zero.eventSetup(setup.es());
  EXPECT_EQ(failure([&] { zero.clusterizeDummy(ev.sorted(), out); }), "BadConfiguration");
}

// The polar four-momentum sum of the distance clustering gives, to the bit, the sum the cluster
// type makes on its Cartesian form, over sums of many cells (the cases where the polar round
// trip changes eta or phi among them) and at the edges: zero pt (the encoded longitudinal
// momentum), negative masses, phi at +-pi, eta of both signs, a fraction other than 1.
TEST(ClusterP4Sum, MatchesTheClusterSumToTheBit) {
  using Polar = reco::Candidate::PolarLorentzVector;
  using Cartesian = reco::Candidate::LorentzVector;
  const auto bits = [](const Polar& p) {
    return std::vector<std::uint64_t>{std::bit_cast<std::uint64_t>(p.Pt()), std::bit_cast<std::uint64_t>(p.Eta()),
                                      std::bit_cast<std::uint64_t>(p.Phi()), std::bit_cast<std::uint64_t>(p.M())};
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pt(0.01, 5.), eta(1.4, 3.1), phi(-3.2, 3.2), mass(-1e-3, 1e-3);
  std::size_t changed = 0, checked = 0;
  for (int cluster = 0; cluster < 2000; ++cluster) {
    const double side = cluster % 2 ? -1. : 1., centreEta = eta(rng), centrePhi = phi(rng);
    // The sum starts as a cluster would: an empty four-momentum plus the first cell. Alternating
    // the sign of eta covers both endcaps.
    Polar sum = l1t::VexelCluster::summedP4(Cartesian(), Cartesian(Polar(pt(rng), side * centreEta, centrePhi, 0.)),
                                            1.);
    for (int cell = 0; cell < 12; ++cell) {
      // Cells scatter within 0.064 of the centre in eta and phi, as 0.02 scales a number between
      // -3.2 and 3.2. Every fourth one has a small mass of either sign.
      const Cartesian c(Polar(pt(rng), side * (centreEta + 0.02 * phi(rng)), centrePhi + 0.02 * phi(rng),
                              cell % 4 == 0 ? mass(rng) : 0.));
      // Converts the sum to Cartesian and back to see whether eta or phi changes in a bit. The
      // count shows that the cases where the round trip matters really occur.
      const Polar round{Cartesian(sum)};
      changed += round.Eta() != sum.Eta() || round.Phi() != sum.Phi();
      const Polar expected = l1t::VexelCluster::summedP4(Cartesian(sum), c, 1.);
      ASSERT_EQ(bits(clusterp4::summedP4(sum, c, 1.)), bits(expected)) << "cluster " << cluster << " cell " << cell;
      ++checked;
      // Both methods continue from the same sum, so each step is tested on its own and a mismatch
      // would come from that one addition.
      sum = expected;
    }
  }
  // Out of 24000 additions, more than 480 must have had a sum altered by the round trip; otherwise
  // the comparison would say little about that case.
  EXPECT_GT(changed, checked / 50);  // the terms were recomputed in a good share of the sums
  const double pi = std::numbers::pi;
  // With zero pt there is no finite eta, so the eta slot holds the longitudinal momentum shifted
  // by 22756: 22756 + 3 stands for pz = 3 and -22756 - 2 for pz = -2.
  const std::vector<Polar> edges = {Polar(0., 0., 0., 0.),           Polar(0., 22756. + 3., 0., 0.),
                                    Polar(0., -22756. - 2., 1., 0.), Polar(1., 2., pi, 0.),
                                    Polar(1., -2., -pi + 1e-15, 0.), Polar(2., 0., -0., -0.5),
                                    Polar(0.5, 1.5, 0.3, -3.),       Polar(3., -2.5, 2., 0.7)};
  // Pairs each edge value with every other and with itself, in both roles. With the factor -1 the
  // second term is subtracted, so an edge paired with itself also covers sums that cancel.
  for (const Polar& s : edges)
    for (const Polar& c : edges)
      for (const double f : {1., 0.25, -1.})
        EXPECT_EQ(bits(clusterp4::summedP4(s, Cartesian(c), f)),
                  bits(l1t::VexelCluster::summedP4(Cartesian(s), Cartesian(c), f)))
            << s << " + " << f << " x " << c;
}
