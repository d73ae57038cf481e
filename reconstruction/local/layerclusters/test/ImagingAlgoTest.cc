// The imaging layer clustering: factories and configuration checks, hit intake, the per-layer
// steps on small hand-made layers, cluster records with and without sharing, and independence
// from the thread count.

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "reconstruction/local/layerclusters/VexelImagingAlgo.h"
#include "reconstruction/local/test/TestSetup.h"

namespace {

  using Node = VexelImagingAlgo::Node;
  using HitList = VexelImagingAlgo::HitList;
  using Hexel = VexelImagingAlgo::Hexel;

  // Exposes the per-event containers so that tests can fill and read them directly.
  class TestAlgo : public VexelImagingAlgo {
  public:
    using VexelImagingAlgo::layerClustersPerLayer_;
    using VexelImagingAlgo::points_;
    using VexelImagingAlgo::VexelImagingAlgo;
  };

  // The defaults come from the description plugin registered under the same name as the algorithm,
  // so a test starts from the values a user would get. An unregistered name makes create throw.
  edm::ParameterSet described(const std::string& name) {
    return VexelLayerClusterAlgoDescriptionFactory::get()->create(name)->description().defaults();
  }

  // The described defaults, without noise dependence and with no hit threshold.
  edm::ParameterSet plainConfig() {
    // Each later addParameter under a name that is already described replaces its default, so a
    // test changes one value and keeps the rest as described.
    edm::ParameterSet ps = described("Imaging");
    ps.addParameter<bool>("dependSensor", false);
    ps.addParameter<double>("ecut", 0.);
    return ps;
  }

  // Spreads a running cell number over two fields, 16 values in the first: cell 18 gives 18 % 16 =
  // 2 and 18 / 16 = 1. Distinct ids matter because the density map and the seeds are looked up by
  // id.
  DetId siId(int cell, int layer = 1, int type = 0, int zp = 1) {
    return VexSiliconDetId(DetId::VexelEE, zp, type, layer, 0, 0, cell % 16, cell / 16);
  }

  // The position is held twice: in double inside the Hexel, from which distances and cluster
  // positions are taken, and as float in the node, where the tree's box search reads it.
  Node node(double x, double y, double w, DetId id, double z = 320.) {
    return Node(Hexel(x, y, z, w, id, 1.f), float(x), float(y));
  }

  // Base for the tests that need no geometry. make gives an algorithm with hand-set layer numbers,
  // and cluster runs the per-layer steps one after another on a list the test has built.
  struct Fixture : testing::Test {
    localrecotest::HostModule module;
    // Layers as in a detector of 50 layers per side: EE up to 26, back section from 40.
    std::unique_ptr<TestAlgo> make(const edm::ParameterSet& ps) {
      // With a null event setup there is no geometry to supply the layer numbers, so setLayers
      // provides them.
      auto algo = std::make_unique<TestAlgo>(ps, module.consumesCollector());
      algo->setLayers(50, 26, 40);
      algo->getEventSetupPerAlgorithm(edm::EventSetup(nullptr));
      return algo;
    }
    // The steps depend on each other in this order: the density needs the tree, the distance to a
    // denser hit needs every density, and seeding needs both plus the layer's maximum density.
    // Building the tree reorders nd, so after the call an index into nd need not match the order
    // in which the test added the hits.
    unsigned cluster(TestAlgo& algo, HitList& nd, unsigned layer, std::vector<HitList>& out) {
      VexelImagingAlgo::KDTree lp;
      lp.build(nd);
      const double maxdensity = algo.calculateLocalDensity(nd, lp, layer);
      algo.calculateDistanceToHigher(nd);
      return algo.findAndAssignClusters(nd, lp, maxdensity, layer, out);
    }
  };

  // ---- Factories and configuration ----

  TEST_F(Fixture, EveryRegisteredNameIsCreatedInBothFactories) {
    for (const char* name : {"Imaging", "CLUE", "ProwCLUE"}) {
      ASSERT_TRUE(VexelLayerClusterAlgoFactory::get()->has(name)) << name;
      edm::ParameterSet ps = described(name);
      // The described default is true. With noise dependence off, the described values are enough
      // to build each of the three algorithms.
      ps.addParameter<bool>("dependSensor", false);
      auto algo = VexelLayerClusterAlgoFactory::get()->create(name, ps, module.consumesCollector());
      ASSERT_NE(algo, nullptr) << name;
      EXPECT_EQ(algo->algoId(), reco::CaloCluster::undefined);
    }
    // An unknown name has to throw in both factories; a null pointer returned instead would fail
    // here.
    EXPECT_THROW(VexelLayerClusterAlgoFactory::get()->create("Nonexistent", plainConfig(), module.consumesCollector()),
                 std::exception);
    EXPECT_THROW(VexelLayerClusterAlgoDescriptionFactory::get()->create("Nonexistent"), std::exception);
  }

  TEST_F(Fixture, DescribedDefaultsFillInAndMissingParametersFail) {
    // Pins the described values. The three-entry lists have one entry per thickness index, and the
    // one-layer tests below rely on two of these numbers: a critical distance of 2 and a kappa of
    // 9.
    const edm::ParameterSet d = described("Imaging");
    EXPECT_EQ(d.getParameter<std::vector<double>>("thresholdW0"), (std::vector<double>{2.9, 2.9, 2.9}));
    EXPECT_EQ(d.getParameter<std::vector<double>>("positionDeltaRho_c"), (std::vector<double>{1.3, 1.3, 1.3}));
    EXPECT_EQ(d.getParameter<std::vector<double>>("deltac"), (std::vector<double>{2., 2., 5.}));
    EXPECT_TRUE(d.getParameter<bool>("dependSensor"));
    EXPECT_EQ(d.getParameter<double>("ecut"), 3.);
    EXPECT_EQ(d.getParameter<double>("kappa"), 9.);
    EXPECT_EQ(d.getUntrackedParameter<unsigned>("verbosity"), 3u);
    EXPECT_EQ(d.getParameter<edm::ParameterSet>("noiseMip").getParameter<double>("noise_MIP"), 0.01);
    EXPECT_EQ(d.getParameter<edm::ParameterSet>("doseMap").getParameter<std::string>("doseMap"), "");
    EXPECT_FALSE(d.getParameter<edm::ParameterSet>("scaleByDose").getParameter<bool>("scaleByDose"));
    const edm::ParameterSet clue = described("CLUE");
    // For CLUE the names alone are checked, not the values.
    for (const char* name : {"thresholdW0", "positionDeltaRho2", "deltac", "kappa", "ecut", "dependSensor",
                             "dEdXweights", "thicknessCorrection", "sciThicknessCorrection", "deltasi_index_regemfac",
                             "maxNumberOfThickIndices", "fcPerMip", "fcPerEle", "noises", "noiseMip", "use2x2"})
      EXPECT_TRUE(clue.exists(name)) << name;
    for (const char* name : {"Imaging", "CLUE"})
      for (const char* missing : {"kappa", "deltac", "noiseMip"}) {
        // The set is built anew for each name and then loses exactly one entry, so the exception
        // can be put down to that entry. It also shows that the constructor does not quietly fall
        // back on the described default.
        edm::ParameterSet ps = described(name);
        ps.addParameter<bool>("dependSensor", false);
        ps.eraseParameter(missing);
        EXPECT_THROW(VexelLayerClusterAlgoFactory::get()->create(name, ps, module.consumesCollector()), edm::Exception)
            << name << " without " << missing;
      }
  }

  // Every thickness index needs its entry: short lists are refused when the object is built.
  TEST_F(Fixture, ShortPerThicknessListsAreRefusedAtConstruction) {
    // Two entries leave thickness index 2 without a value. The exception is caught by hand because
    // its category and text are checked too: the message must name the parameter that is too
    // short.
    for (const char* name : {"thresholdW0", "positionDeltaRho_c", "deltac"}) {
      edm::ParameterSet ps = plainConfig();
      ps.addParameter<std::vector<double>>(name, {1., 1.});
      try {
        TestAlgo algo(ps, module.consumesCollector());
        ADD_FAILURE() << name << " with two entries was accepted";
      } catch (const vyr::Exception& e) {
        EXPECT_EQ(e.category(), "BadConfiguration");
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
      }
    }
  }

  // ---- Hit intake on the test detector ----

  struct DetectorFixture : Fixture {
    // Members are initialised in order of declaration, so det must stay ahead of es, which is
    // built from it. The algorithm is given es as a raw pointer, so the fixture keeps ownership
    // for the whole test.
    std::shared_ptr<const VexelDetectorGeometry> det = localrecotest::testDetector();
    std::unique_ptr<edm::EventSetupImpl> es = localrecotest::makeEventSetup(det);
    std::vector<DetId> eeIds() const { return det->caloGeometry().getValidDetIds(DetId::VexelEE, 0); }
    // Turns on noise dependence (the described default) with all its tables filled. The
    // per-thickness lists have their three entries, so the length of dEdXweights is the one thing
    // a caller varies.
    edm::ParameterSet sensorConfig(std::size_t dEdXEntries) const {
      edm::ParameterSet ps = described("Imaging");
      ps.addParameter<std::vector<double>>("dEdXweights", std::vector<double>(dEdXEntries, 10.));
      ps.addParameter<std::vector<double>>("thicknessCorrection", {1., 1., 1.});
      ps.addParameter<std::vector<double>>("fcPerMip", {2., 3., 4.});
      ps.addParameter<double>("fcPerEle", 1.6e-4);
      edm::ParameterSet noises;
      noises.addParameter<std::vector<double>>("values", {2000., 2500., 3000.});
      ps.addParameter<edm::ParameterSet>("noises", noises);
      return ps;
    }
    // Unlike make, this takes the layer numbers from the test geometry through getEventSetup, so
    // maxlayer() is meaningful afterwards.
    std::unique_ptr<TestAlgo> setUp(const edm::ParameterSet& ps) {
      auto algo = std::make_unique<TestAlgo>(ps, module.consumesCollector());
      algo->getEventSetup(edm::EventSetup(es.get()));
      return algo;
    }
  };

  TEST_F(DetectorFixture, TablesShorterThanTheLayerCountAreRefused) {
    // A first algorithm is set up just to learn the layer count, since the table length under test
    // is derived from it.
    auto probe = setUp(plainConfig());
    const unsigned maxlayer = probe->maxlayer();
    ASSERT_GT(maxlayer, 0u);
    auto algo = setUp(sensorConfig(maxlayer));  // one entry short: layer 0 is not read
    VexRecHitCollection hits;
    // One valid hit is enough. The short table passes construction and setup, and the refusal is
    // expected from populate.
    hits.push_back(VexRecHit(eeIds().front(), 1.f, 0.f));
    try {
      algo->populate(hits);
      ADD_FAILURE() << "a short dEdXweights was accepted";
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "BadConfiguration");
      EXPECT_NE(std::string(e.what()).find("dEdXweights"), std::string::npos) << e.what();
    }
    // Layers start at 1 and index the table directly, so it needs maxlayer + 1 entries: 51 for 50
    // layers. The same hit is then accepted.
    auto good = setUp(sensorConfig(maxlayer + 1));
    EXPECT_NO_THROW(good->populate(hits));
  }

  TEST_F(DetectorFixture, HitsOutsideTheLayerRangeOrThicknessTableAreRefused) {
    auto algo = setUp(plainConfig());
    // Both bad hits start from a valid id and change a single field, so nothing else about them
    // can cause the refusal.
    const DetId id = eeIds().back();
    VexSiliconDetId si(id);
    // A layer beyond the last one of the geometry.
    VexRecHitCollection beyond;
    beyond.push_back(VexRecHit(VexSiliconDetId(DetId::VexelEE, si.zside(), si.type(), int(algo->maxlayer()) + 1,
                                               si.waferU(), si.waferV(), si.cellU(), si.cellV()),
                               1.f, 0.f));
    EXPECT_THROW(algo->populate(beyond), vyr::Exception);
    // Thickness type 3 has no entry in the per-thickness lists.
    VexRecHitCollection thick;
    // Setting both type bits gives type 3 whatever the type was before, and leaves the other
    // fields as they are.
    thick.push_back(VexRecHit(DetId(id.rawId() | (3u << 26)), 1.f, 0.f));
    try {
      algo->populate(thick);
      ADD_FAILURE() << "thickness index 3 was accepted";
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "OutOfBound");
    }
  }

  // Checks which hits enter and where they land. A slot is the layer number on the negative side,
  // and maxlayer + 1 + layer on the positive side: with 50 layers, layer 3 is in slot 3 or slot
  // 54.
  TEST_F(DetectorFixture, ThresholdsSidesAndSlots) {
    edm::ParameterSet ps = plainConfig();
    ps.addParameter<double>("ecut", 0.5);
    auto algo = setUp(ps);
    const auto ids = eeIds();
    VexRecHitCollection hits;
    // Every seventh id is used, up to 40 hits, with energies alternating from 0.4999 for the first
    // hit to 0.5 for the second.
    for (std::size_t i = 0; i < ids.size() && hits.size() < 40; i += 7)
      hits.push_back(VexRecHit(ids[i], hits.size() % 2 ? 0.5f : 0.4999f, 0.f));
    algo->populate(hits);
    std::size_t taken = 0;
    const unsigned side = algo->maxlayer() + 1;
    for (std::size_t s = 0; s < algo->points_.size(); ++s)
      for (const Node& n : algo->points_[s]) {
        ++taken;
        // 0.5 has an exact binary form in float and double, so the equality holds without a
        // tolerance.
        EXPECT_EQ(n.data.weight, 0.5);  // exactly at the threshold enters, just below does not
        const unsigned layer = s > algo->maxlayer() ? unsigned(s) - side : unsigned(s);
        VexSiliconDetId si(n.data.data);
        EXPECT_EQ(int(layer), si.layer());
        EXPECT_EQ(s > algo->maxlayer(), si.zside() > 0);
      }
    // The hits with odd index carry 0.5, and there are size / 2 of them rounded down: 20 of 40, or
    // 2 of 5.
    EXPECT_EQ(taken, hits.size() / 2);
  }

  // Densities of one event must not leak into the next: an id hit only in the first event has
  // no density after the second.
  TEST_F(DetectorFixture, DensityMapHoldsOnlyTheCurrentEvent) {
    auto algo = setUp(plainConfig());
    const auto ids = eeIds();
    // Runs one whole event in the order the algorithm is used: setup, intake, clustering, records,
    // then reset. The density map is copied before reset, because reset leaves it empty, as the
    // last check of the test expects.
    auto event = [&](std::size_t first) {
      algo->getEventSetup(edm::EventSetup(es.get()));
      VexRecHitCollection hits;
      for (std::size_t i = first; i < first + 5; ++i)
        hits.push_back(VexRecHit(ids[i], 1.f, 0.f));
      algo->populate(hits);
      algo->makeClusters();
      algo->getClusters(false);
      const auto density = algo->getDensity();
      algo->reset();
      return density;
    };
    const auto first = event(0);
    EXPECT_EQ(first.size(), 5u);
    // Ids 100 to 104 share nothing with the first event's 0 to 4, so an entry for ids[0] could
    // come only from the earlier event.
    const auto second = event(100);
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(second.count(ids[0]), 0u);
    EXPECT_EQ(algo->getDensity().size(), 0u);
  }

  // ---- One layer ----

  TEST_F(Fixture, LoneHitAndCloseHitsFormNoCluster) {
    auto algo = make(plainConfig());
    // A lone hit's density is its own weight, 1. With no other hit to measure to, its delta stays
    // 0, below the critical distance of 2, so it is not a seed candidate.
    HitList lone{node(0, 0, 1, siId(0))};
    std::vector<HitList> out;
    EXPECT_EQ(cluster(*algo, lone, 1, out), 0u);
    EXPECT_EQ(lone[0].data.rho, 1.);
    EXPECT_EQ(lone[0].data.delta, 0.);
    // The hits are 1 apart, within the critical distance, so each density is 1 + 2 = 3. Neither
    // delta reaches 2, hence no seed and no cluster.
    HitList pair{node(0, 0, 1, siId(0)), node(1, 0, 2, siId(1))};
    EXPECT_EQ(cluster(*algo, pair, 1, out), 0u);
    EXPECT_EQ(pair[0].data.rho, 3.);
    EXPECT_EQ(pair[1].data.rho, 3.);
    const double deltas[2] = {pair[0].data.delta, pair[1].data.delta};
    // With equal densities, which of the two ranks first depends on their order after the tree
    // build, so the smaller delta is tested rather than a particular hit's.
    EXPECT_DOUBLE_EQ(std::min(deltas[0], deltas[1]), 1.);  // the second of the two follows the first
    EXPECT_TRUE(out.empty());
  }

  TEST_F(Fixture, TwoSeparatedGroupsGiveTwoClusters) {
    auto algo = make(plainConfig());
    HitList nd;
    // The middle hit of the left group sees all five, so its density is 4 x 1 + 1.1 = 5.1; on the
    // right it is 4 x 2 + 2.1 = 10.1. The left group's densest hit is more than 18 from anything
    // denser, and 5.1 is above 10.1 / 9, about 1.12, so each group has a seed.
    for (int i = 0; i < 5; ++i) {
      nd.push_back(node(0.5 * i, 0.3 * (i % 2), 1. + 0.1 * (i == 2), siId(i)));
      nd.push_back(node(20 + 0.5 * i, 0.3 * (i % 2), 2. + 0.1 * (i == 2), siId(16 + i)));
    }
    std::vector<HitList> out;
    ASSERT_EQ(cluster(*algo, nd, 1, out), 2u);
    for (const HitList& c : out) {
      ASSERT_EQ(c.size(), 5u);
      // The first hit tells which group a cluster belongs to, so the order of the clusters in out
      // does not matter.
      const bool left = c[0].data.x < 10;
      for (const Node& n : c)
        EXPECT_EQ(n.data.x < 10, left);
    }
  }

  // A hit at exactly dc adds nothing to the other's density; a delta of exactly dc is a seed
  // candidate.
  TEST_F(Fixture, HitExactlyAtTheCriticalDistance) {
    auto algo = make(plainConfig());
    // The distance is exactly 2 in double arithmetic, so no rounding blurs the comparison: it must
    // be strict for the density and inclusive for the seed candidate.
    HitList nd{node(0, 0, 1, siId(0)), node(2, 0, 3, siId(1))};
    std::vector<HitList> out;
    const unsigned n = cluster(*algo, nd, 1, out);
    for (const Node& h : nd)
      EXPECT_EQ(h.data.rho, h.data.weight);
    // Both deltas are exactly dc, so both hits are seed candidates, and both pass kappa 9 against
    // the maximum density 3: two one-hit clusters.
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 1u);
    EXPECT_EQ(out[1].size(), 1u);
  }

  // Without noise dependence and kappa 9, a candidate is a seed when its density is at least a
  // ninth of the layer's maximum.
  TEST_F(Fixture, KappaNineAgainstTheLayerMaximum) {
    // The weak hit is 10 away from the strong one, so its density is its own weight and the
    // maximum is 9. Weight 1.0 gives 9 x 1.0 = 9 and just passes; 0.99 gives 8.91, and the strong
    // hit alone is a seed.
    for (const auto& [weak, seeds] : std::vector<std::pair<double, unsigned>>{{1.0, 2u}, {0.99, 1u}}) {
      auto algo = make(plainConfig());
      HitList nd{node(0, 0, 9, siId(0)), node(10, 0, weak, siId(1))};
      std::vector<HitList> out;
      EXPECT_EQ(cluster(*algo, nd, 1, out), seeds) << "weak hit " << weak;
    }
  }

  // The nearest denser hit found through the grid equals the pairwise scan over denser hits.
  TEST_F(Fixture, DistanceToHigherEqualsThePairwiseScan) {
    auto algo = make(plainConfig());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-40, 40), energy(0.01, 2);
    for (int trial = 0; trial < 5; ++trial) {
      HitList nd;
      // Coordinates are rounded to multiples of 0.5, so many distances are equal and the choice
      // among equally near hits is tested as well.
      for (int i = 0; i < 400; ++i)
        nd.push_back(node(std::round(pos(rng) * 2) / 2, std::round(pos(rng) * 2) / 2, energy(rng), siId(i)));
      VexelImagingAlgo::KDTree lp;
      lp.build(nd);
      algo->calculateLocalDensity(nd, lp, 1);
      algo->calculateDistanceToHigher(nd);
      // The ranks are taken after the tree build and the density step, because both the positions
      // in nd and the densities they sort by are settled there.
      const auto r = vexel_clustering::sorted_indices(nd);
      const Hexel& top = nd[r[0]].data;
      // Squared distance from the densest hit to the farthest one, used as the starting bound for
      // every other hit. The densest hit itself is within that bound of each of them, so the scan
      // below finds a partner for every rank from 1 on.
      double maxD2 = 0;
      for (const Node& o : nd)
        maxD2 = std::max(maxD2, std::pow(top.x - o.data.x, 2) + std::pow(top.y - o.data.y, 2));
      for (std::size_t k = 1; k < r.size(); ++k) {
        const Hexel& hi = nd[r[k]].data;
        double best = maxD2;
        int nearest = -1;
        for (std::size_t m = 0; m < k; ++m) {
          const Hexel& hj = nd[r[m]].data;
          const double d2 = std::pow(hi.x - hj.x, 2) + std::pow(hi.y - hj.y, 2);
          // The inclusive comparison lets a later hit replace an equally near one, so among ties
          // the one with the lowest density rank wins, and the algorithm must choose the same.
          if (d2 <= best) {
            best = d2;
            nearest = int(r[m]);
          }
        }
        ASSERT_EQ(hi.nearestHigher, nearest) << "trial " << trial << ", rank " << k;
        // Squares of multiples of 0.5 in this range are exact in double, so the distances can be
        // compared without a tolerance.
        ASSERT_EQ(hi.delta, std::sqrt(best));
      }
    }
  }

  // ---- Cluster records ----

  TEST_F(Fixture, HaloHitsCarryNoEnergyWithoutSharing) {
    auto algo = make(plainConfig());
    HitList c{node(0, 0, 1, siId(0)), node(0.5, 0, 0.5, siId(1)), node(1, 0, 0.2, siId(2))};
    // The first hit is given the highest density, which makes it the seed of the record.
    c[0].data.rho = 1.7;
    c[2].data.isHalo = true;
    // The cluster is put straight into its layer slot, bypassing makeClusters, so the test covers
    // the building of records alone.
    algo->layerClustersPerLayer_.assign(algo->points_.size(), {});
    algo->layerClustersPerLayer_[1].push_back(c);
    const auto records = algo->getClusters(false);
    ASSERT_EQ(records.size(), 1u);
    // 1 + 0.5 = 1.5: the halo hit's 0.2 is left out of the energy, yet the hit stays in the
    // record's list with fraction 0.
    EXPECT_DOUBLE_EQ(records[0].energy(), 1.5);
    ASSERT_EQ(records[0].hitsAndFractions().size(), 3u);
    EXPECT_EQ(records[0].hitsAndFractions()[0].second, 1.f);
    EXPECT_EQ(records[0].hitsAndFractions()[1].second, 1.f);
    EXPECT_EQ(records[0].hitsAndFractions()[2].second, 0.f);
    EXPECT_EQ(records[0].seed(), siId(0));
    EXPECT_TRUE(records[0].caloID().detector(reco::CaloID::DET_VEXEL_ENDCAP));
    EXPECT_EQ(records[0].algo(), reco::CaloCluster::undefined);
    // A second call without reset returns every record twice.
    EXPECT_EQ(algo->getClusters(false).size(), 2u);
  }

  TEST_F(Fixture, TwoEqualMaximaShareTheHitMidway) {
    auto algo = make(plainConfig());
    HitList c{node(0, 0, 2, siId(0)), node(1.5, 0, 0.3, siId(1)), node(3, 0, 2, siId(2))};
    c[1].data.rho = 5;  // the densest hit is the seed of both records
    const auto maxima = VexelImagingAlgo::findLocalMaximaInCluster(c);
    // Maxima are judged by weight, not density: the middle hit has the largest rho but weighs 0.3
    // between two hits of weight 2. The results are positions in c.
    ASSERT_EQ(maxima, (std::vector<unsigned>{0, 2}));
    std::vector<std::vector<double>> f;
    // The first index of f is the maximum and the second is the hit. A maximum keeps all of itself
    // and gives nothing to the other, while the middle hit, equally far from two equal maxima, is
    // split in halves.
    VexelImagingAlgo::shareEnergy(c, maxima, f);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[0][1], 0.5, 1e-12);
    EXPECT_NEAR(f[1][1], 0.5, 1e-12);
    EXPECT_EQ(f[0][0], 1.);
    EXPECT_EQ(f[0][2], 0.);
    EXPECT_EQ(f[1][2], 1.);
    algo->layerClustersPerLayer_.assign(algo->points_.size(), {});
    algo->layerClustersPerLayer_[3].push_back(c);
    const auto records = algo->getClusters(true);
    ASSERT_EQ(records.size(), 2u);
    // The first maximum's 2 plus half of the shared hit: 2 + 0.5 x 0.3 = 2.15.
    EXPECT_NEAR(records[0].energy(), 2.15, 1e-12);
    EXPECT_EQ(records[0].seed(), siId(1));
    EXPECT_EQ(records[1].seed(), siId(1));
  }

  TEST_F(Fixture, PositionWeights) {
    auto algo = make(plainConfig());
    // Scintillator-centred: linear weights over every hit.
    const DetId sc = VexScintillatorDetId(0, 45, 10, 5);
    // Linear weighting gives x = (3 x 0 + 1 x 4) / 4 = 1.
    HitList scint{node(0, 0, 3, sc), node(4, 0, 1, VexScintillatorDetId(0, 45, 10, 6))};
    const auto p = algo->calculatePosition(scint);
    EXPECT_NEAR(p.x(), 1.0, 1e-6);
    EXPECT_NEAR(p.y(), 0.0, 1e-6);
    // One silicon hit: its own position.
    HitList one{node(1.25, -2.5, 0.7, siId(0), 321.)};
    // The z of 321 differs from the helper's default of 320, which shows that it is taken from the
    // hit.
    const auto q = algo->calculatePosition(one);
    EXPECT_FLOAT_EQ(float(q.x()), 1.25f);
    EXPECT_FLOAT_EQ(float(q.y()), -2.5f);
    EXPECT_EQ(q.z(), 321.);
    // Every log weight at or below 0 gives the origin.
    edm::ParameterSet ps = plainConfig();
    // Two equal hits hold half of the energy each, and the log of a half is negative, so a
    // threshold of 0 leaves neither with a positive weight. The origin is returned instead of a
    // division by a zero sum.
    ps.addParameter<std::vector<double>>("thresholdW0", {0., 0., 0.});
    auto zeroW0 = make(ps);
    HitList two{node(0, 0, 1, siId(0)), node(0.5, 0, 1, siId(1))};
    const auto o = zeroW0->calculatePosition(two);
    EXPECT_EQ(o.x(), 0.);
    EXPECT_EQ(o.y(), 0.);
    EXPECT_EQ(o.z(), 0.);
  }

  // ---- Threads ----

  std::vector<std::tuple<double, double, double, std::size_t, uint32_t>> flatten(
      const std::vector<reco::CaloCluster>& v) {
    // The records keep their order, so the comparison also catches clusters that come out in a
    // different sequence.
    std::vector<std::tuple<double, double, double, std::size_t, uint32_t>> out;
    for (const auto& c : v)
      out.emplace_back(c.energy(), c.x(), c.y(), c.size(), c.seed().rawId());
    return out;
  }

  TEST_F(Fixture, ParallelEqualsSerialBitForBit) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> pos(-100, 100), energy(0.01, 1);
    // Each side has 51 slots, for layers 0 to 50. Slots 0 and 51 stand for layer 0 and stay empty;
    // slot 52 is layer 1 of the second side.
    std::vector<HitList> input(2 * 51);
    for (std::size_t s = 1; s < input.size(); ++s)
      if (s != 51)
        for (int i = 0; i < 300; ++i)
          input[s].push_back(node(pos(rng), pos(rng), energy(rng), siId(i, int(s % 51))));
    auto run = [&](int threads) {
      // Each run gets a new algorithm and its own copy of the input, since clustering reorders the
      // hits and writes into them.
      auto algo = make(plainConfig());
      algo->points_ = input;
      // Work started inside execute stays within this arena, so the argument bounds how many
      // threads the algorithm can use.
      tbb::task_arena arena(threads);
      std::vector<reco::CaloCluster> out;
      arena.execute([&] {
        algo->makeClusters();
        out = algo->getClusters(true);
      });
      return std::make_pair(flatten(out), algo->getDensity());
    };
    const auto serial = run(1);
    // Without this check, two empty results would also compare equal.
    EXPECT_FALSE(serial.first.empty());
    const auto parallel = run(8);
    // Doubles are compared exactly, so results must not depend on which layer finishes first, nor
    // on the order in which energies are summed.
    EXPECT_EQ(serial.first, parallel.first);
    EXPECT_EQ(serial.second, parallel.second);
  }

}  // namespace
