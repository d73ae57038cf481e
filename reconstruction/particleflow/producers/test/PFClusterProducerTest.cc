// The cluster producer drives its plug-ins in the fixed order with the right masks; tested with
// spy plug-ins that log every call, through the job runner.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/testing/JobHarness.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/PFClusterEnergyCorrectorBase.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/base/SeedFinderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // The plug-ins are created by factories inside the job, out of the tests' reach, so they report
  // through this global. runJob clears it. It has no lock, so spies must not write to it
  // concurrently.
  std::vector<std::string> gLog;

  // The leftmost character is hit 0, so "0111" means that only the first hit is masked.
  std::string bits(const std::vector<bool>& v) {
    std::string s;
    for (bool b : v)
      s += b ? '1' : '0';
    return s;
  }

  class SpyCleaner : public RecHitTopologicalCleanerBase {
  public:
    SpyCleaner(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
        : RecHitTopologicalCleanerBase(p, cc),
          tag_(p.getParameter<std::string>("tag")),
          reject_(p.getParameter<std::vector<unsigned>>("reject")) {}
    void clean(const edm::Handle<reco::PFRecHitCollection>&, std::vector<bool>& mask) override {
      // The mask is logged before this cleaner changes it, so its own rejections show up in the
      // entry of the next step.
      gLog.push_back("clean " + tag_ + " " + bits(mask));
      for (unsigned i : reject_)
        if (i < mask.size())
          mask[i] = false;
    }
    void update(const edm::EventSetup&) override { gLog.push_back("update " + tag_); }

  private:
    std::string tag_;
    std::vector<unsigned> reject_;
  };

  class SpySeedFinder : public SeedFinderBase {
  public:
    explicit SpySeedFinder(const edm::ParameterSet& p) : SeedFinderBase(p) {}
    void findSeeds(const edm::Handle<reco::PFRecHitCollection>&, const std::vector<bool>& mask,
                   std::vector<bool>& seedable) override {
      // Both vectors are logged as received, before seedable is overwritten; this shows that the
      // producer passes seedable in with all flags false.
      gLog.push_back("findSeeds " + bits(mask) + " " + bits(seedable));
      // Each hit that the seed mask allows becomes a seed, so the later log entries and the
      // cluster count follow directly from the mask.
      seedable = mask;
    }
  };

  class SpyInitial : public InitialClusteringStepBase {
  public:
    SpyInitial(const edm::ParameterSet& p, edm::ConsumesCollector& cc) : InitialClusteringStepBase(p, cc) {}
    void update(const edm::EventSetup&) override { gLog.push_back("update initial"); }
    // Logs the counter kept by the base class at the moment the event is announced. The expected 0
    // fits an order in which the reset comes first.
    void updateEvent(const edm::Event&) override { gLog.push_back("updateEvent " + std::to_string(nSeeds_)); }
    void buildClusters(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                       const std::vector<bool>& seedable, std::vector<reco::PFCluster>& out) override {
      gLog.push_back("initial " + bits(mask) + " " + bits(seedable));
      // Leaves a value that cannot be mistaken for a fresh counter: without a reset, the next
      // updateEvent on this object would log 5.
      nSeeds_ += 5;
      // Makes one single-hit cluster per seed, with the energy of the hit, so hit energies can be
      // recognised in the output.
      for (unsigned i = 0; i < hits->size(); ++i)
        if (seedable[i]) {
          reco::PFCluster c;
          c.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(hits, i), 1.0));
          c.setSeed((*hits)[i].detId());
          c.setEnergy((*hits)[i].energy());
          out.push_back(c);
        }
    }
  };

  class SpyBuilder : public PFClusterBuilderBase {
  public:
    SpyBuilder(const edm::ParameterSet& p, edm::ConsumesCollector& cc) : PFClusterBuilderBase(p, cc) {}
    void update(const edm::EventSetup&) override { gLog.push_back("update builder"); }
    void buildClusters(const std::vector<reco::PFCluster>& topos, const std::vector<bool>& seedable,
                       std::vector<reco::PFCluster>& out) override {
      // Logs the counter before adding 3, for the same purpose as in the clustering step.
      gLog.push_back("builder " + std::to_string(topos.size()) + " " + bits(seedable) + " " +
                     std::to_string(nClustersFound_));
      nClustersFound_ += 3;
      // The copy by value is needed because the input is const, and the initial clusters must keep
      // their energies. Doubling the energy marks clusters that went through the builder: 4
      // becomes 8.
      for (auto c : topos) {
        c.setEnergy(2 * c.energy());
        out.push_back(c);
      }
    }
  };

  class SpyPosition : public PFCPositionCalculatorBase {
  public:
    SpyPosition(const edm::ParameterSet& p, edm::ConsumesCollector& cc) : PFCPositionCalculatorBase(p, cc) {}
    void update(const edm::EventSetup&) override { gLog.push_back("update position"); }
    // Does nothing because the producer calls only the version that takes the whole vector, which
    // gives one log entry per event.
    void calculateAndSetPosition(reco::PFCluster&) override {}
    void calculateAndSetPositions(std::vector<reco::PFCluster>& cs) override {
      gLog.push_back("positions " + std::to_string(cs.size()));
    }
  };

  class SpyCorrector : public PFClusterEnergyCorrectorBase {
  public:
    explicit SpyCorrector(const edm::ParameterSet& p) : PFClusterEnergyCorrectorBase(p) {}
    void correctClusterEnergies(std::vector<reco::PFCluster>& cs) override {
      gLog.push_back("corrector " + std::to_string(cs.size()));
    }
  };

  // Hits with the configured energies, no neighbours.
  class TestHitSource : public edm::stream::EDProducer<> {
  public:
    explicit TestHitSource(const edm::ParameterSet& p) : energies_(p.getParameter<std::vector<double>>("energies")) {
      produces<reco::PFRecHitCollection>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto hits = std::make_unique<reco::PFRecHitCollection>();
      // Ids are the index plus 1, so they rise from 1 and differ between hits. The shared position
      // is enough here because no spy looks at geometry.
      for (std::size_t i = 0; i < energies_.size(); ++i)
        hits->emplace_back(uint32_t(i + 1), PFLayer::ECAL_BARREL, float(energies_[i]), pftest::cellAt(0., 0.), 1);
      e.put(std::move(hits));
    }

  private:
    std::vector<double> energies_;
  };

}  // namespace

// These names are what "algoName" refers to in the configurations below. Registration lets the
// producer create the spies through the same factories as real plug-ins.
EDM_REGISTER_PLUGIN(RecHitTopologicalCleanerFactory, SpyCleaner, "SpyCleaner");
EDM_REGISTER_PLUGIN(SeedFinderFactory, SpySeedFinder, "SpySeedFinder");
EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, SpyInitial, "SpyInitial");
EDM_REGISTER_PLUGIN(PFClusterBuilderFactory, SpyBuilder, "SpyBuilder");
EDM_REGISTER_PLUGIN(PFCPositionCalculatorFactory, SpyPosition, "SpyPosition");
EDM_REGISTER_PLUGIN(PFClusterEnergyCorrectorFactory, SpyCorrector, "SpyCorrector");
EDM_REGISTER_MODULE(TestHitSource);

namespace {
  using Clusters = std::vector<reco::PFCluster>;

  // Runs one event; returns per event the final clusters, then the initial ones when present.
  std::vector<Clusters> runJob(const std::string& energies, const std::string& producer) {
    // Cleared before the job is built, so the log covers this job's whole life, with the updates
    // that come before the event.
    gLog.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "modules": {
        "hits": { "@type": "TestHitSource", "energies": )" +
                             energies + R"( },
        "clusters": { "@type": "PFClusterProducer", "recHitsSource": "hits", )" +
                             producer + R"( } },
      "path": [ "hits", "clusters" ] })";
    auto job = edm::test::JobHarness(text);
    job.record<Clusters>("clusters").record<Clusters>("clusters:initialClusters");
    const auto result = job.run();
    std::vector<Clusters> seen;
    // With one event, seen[0] holds the final clusters and seen[1] the initial ones. If the
    // producer does not write the initial clusters, find gives null and seen has a single entry.
    for (auto event : result.products.events()) {
      seen.push_back(result.products.get<Clusters>(event, "clusters"));
      if (const auto* initial = result.products.find<Clusters>(event, "clusters:initialClusters"))
        seen.push_back(*initial);
    }
    return seen;
  }

  // Each hit of a four-hit event meets a different fate: A rejects hit 0, B rejects hit 1, S bars
  // hit 2 from seeding, and hit 3 is left as the only seed.
  const std::string kFull = R"(
      "prodInitialClusters": true,
      "recHitCleaners": [ {"algoName": "SpyCleaner", "tag": "A", "reject": [0]},
                          {"algoName": "SpyCleaner", "tag": "B", "reject": [1]} ],
      "seedCleaners": [ {"algoName": "SpyCleaner", "tag": "S", "reject": [2]} ],
      "seedFinder": {"algoName": "SpySeedFinder"},
      "initialClusteringStep": {"algoName": "SpyInitial", "thresholdsByDetector": []},
      "pfClusterBuilder": {"algoName": "SpyBuilder", "minFractionToKeep": 0},
      "positionReCalc": {"algoName": "SpyPosition", "minFractionInCalc": 0},
      "energyCorrector": {"algoName": "SpyCorrector"})";
}  // namespace

TEST(PFClusterProducer, CallOrderAndMasks) {
  const auto seen = runJob("[1, 2, 3, 4]", kFull);
  // The updates follow a different order from the event: clustering step, builder and position
  // calculator first, then the cleaners. Moving calls inside beginLuminosityBlock therefore breaks
  // this test even if the event steps are untouched.
  const std::vector<std::string> expected{
      "update initial",      "update builder", "update position", "update A", "update B", "update S",
      "updateEvent 0",  // the counters were reset before the event
      "clean A 1111",        "clean B 0111",   "clean S 0011",
      "findSeeds 0001 0000",  // the seed mask; seedable all false
      "initial 0011 0001",    // the mask after the hit cleaners, not the seed mask
      "builder 1 0001 0",     // counters reset
      "positions 1",         "corrector 1"};
  EXPECT_EQ(gLog, expected);
  // Hit 3 has energy 4. The built cluster shows 8, while the separately stored initial cluster
  // still shows 4, so the builder did not alter its input.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[0].at(0).energy(), 8.);  // built
  EXPECT_DOUBLE_EQ(seen[1].at(0).energy(), 4.);  // initial
}

TEST(PFClusterProducer, EmptyInputStillCallsEveryStep) {
  const auto seen = runJob("[]", kFull);
  // Six updates, updateEvent, three cleaners, the seed finder, the clustering step, the builder,
  // the positions and the corrector make 15 entries, as many as with hits.
  EXPECT_EQ(gLog.size(), 15u);
  // An empty mask prints as an empty string, so only the separating spaces remain. Index 7 follows
  // the six updates and updateEvent.
  EXPECT_EQ(gLog[7], "clean A ");
  EXPECT_EQ(gLog[10], "findSeeds  ");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].empty());
  EXPECT_TRUE(seen[1].empty());
}

TEST(PFClusterProducer, WithoutBuilderTheFinalClustersAreCopiesOfTheInitialOnes) {
  // seedCleaners is missing here, not just empty, and the optional steps are given as empty sets.
  // Both ways of leaving a step out are covered.
  const auto seen = runJob("[1, 2, 3]", R"(
      "prodInitialClusters": true, "recHitCleaners": [],
      "seedFinder": {"algoName": "SpySeedFinder"},
      "initialClusteringStep": {"algoName": "SpyInitial", "thresholdsByDetector": []},
      "pfClusterBuilder": {}, "positionReCalc": {}, "energyCorrector": {})");
  // With no cleaners all flags stay 1, so the three hits all become seeds, and the steps that are
  // off leave no entry, not even an update.
  const std::vector<std::string> expected{"update initial", "updateEvent 0", "findSeeds 111 000", "initial 111 111"};
  EXPECT_EQ(gLog, expected);
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].size(), 3u);
  // Energy, seed and number of hit fractions are compared cluster by cluster, which also fixes the
  // order of the copies.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[0][i].energy(), seen[1][i].energy());
    EXPECT_EQ(seen[0][i].seed(), seen[1][i].seed());
    EXPECT_EQ(seen[0][i].recHitFractions().size(), seen[1][i].recHitFractions().size());
  }
}

TEST(PFClusterProducer, UnknownPluginNameFailsTheJob) {
  // The factory lookup fails while the producer is being constructed, before any event. The
  // exception type is left open; what matters is that the job does not carry on without a seed
  // finder.
  EXPECT_ANY_THROW(runJob("[1]", R"(
      "recHitCleaners": [], "seedFinder": {"algoName": "NoSuchSeedFinder"},
      "initialClusteringStep": {"algoName": "SpyInitial", "thresholdsByDetector": []},
      "pfClusterBuilder": {}, "positionReCalc": {}, "energyCorrector": {})"));
}
