// Seed finders: local maxima with vetoes, eligibility taken from neighbours, per-layer and
// per-depth thresholds, the wrapped φ difference of the forward layers, the pass-through finder.

#include <gtest/gtest.h>

#include <numbers>

#include "reconstruction/particleflow/base/SeedFinderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  // Builds the finder through the factory, as a job would. The default "[]" configures no
  // detector, so each threshold is 0.
  std::unique_ptr<SeedFinderBase> localMaximum(int nNeighbours, const std::string& thresholds = "[]") {
    return SeedFinderFactory::get()->create(
        "LocalMaximumSeedFinder",
        pftest::pset(R"({"algoName": "LocalMaximumSeedFinder", "nNeighbours": )" + std::to_string(nNeighbours) +
                     R"(, "thresholdsByDetector": )" + thresholds + "}"));
  }

  std::vector<bool> seeds(SeedFinderBase& finder, const reco::PFRecHitCollection& hits, std::vector<bool> mask = {}) {
    // An empty mask stands for "nothing masked"; findSeeds reads one mask entry per hit, so it has
    // to be filled to the size of the collection.
    if (mask.empty())
      mask.assign(hits.size(), true);
    // Starts all false because the local maximum finder writes only the entries of hits it pops
    // while they are usable; rejected and masked hits keep the value they came with.
    std::vector<bool> seedable(hits.size(), false);
    finder.findSeeds(pftest::handle(hits), mask, seedable);
    return seedable;
  }

  // The zero transverse threshold leaves the energy cut of 0.5 as the only one that matters.
  const std::string kEcal = R"([{"detector": "ECAL_BARREL", "seedingThreshold": 0.5, "seedingThresholdPt": 0.0}])";
}  // namespace

TEST(LocalMaximumSeedFinder, EqualFourNeighboursGiveOneSeed) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 3.f, 10, 10);
  g.addCell(PFLayer::ECAL_BARREL, 3.f, 11, 10);
  g.link();
  const auto s = seeds(*localMaximum(8, kEcal), g.hits);
  // The sum is checked rather than a given index, since which of two equal energies leaves the
  // heap first is not part of the contract. The first one popped seeds and withdraws the other.
  EXPECT_EQ(int(s[0]) + int(s[1]), 1);
}

// Two hits in diagonal cells: `low` is hit 0 and `high` is hit 1, with the expected result for
// each. maskHigher masks hit 1.
struct VetoCase {
  const char* name;
  int nNeighbours;
  bool maskHigher;
  float low, high;
  bool lowSeeds, highSeeds;
};

class SeedVeto : public ::testing::TestWithParam<VetoCase> {};

TEST_P(SeedVeto, HigherNeighbour) {
  const auto& k = GetParam();
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, k.low, 10, 10);
  g.addCell(PFLayer::ECAL_BARREL, k.high, 11, 11);  // a corner neighbour
  g.link();
  // With 8 or -1 neighbours the 2.0 hit is popped first and withdraws the 1.0 hit. With 4 or 0 the
  // corner cell is not in the range, so both seed. A masked hit 1 never enters the heap and can't
  // seed either.
  const auto s = seeds(*localMaximum(k.nNeighbours, kEcal), g.hits, {true, !k.maskHigher});
  EXPECT_EQ(s[0], k.lowSeeds);
  EXPECT_EQ(s[1], k.highSeeds);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeedVeto,
                         ::testing::Values(VetoCase{"cornerVetoesWith8", 8, false, 1.f, 2.f, false, true},
                                           VetoCase{"cornerIgnoredWith4", 4, false, 1.f, 2.f, true, true},
                                           VetoCase{"allNeighbours", -1, false, 1.f, 2.f, false, true},
                                           VetoCase{"noNeighbours", 0, false, 1.f, 2.f, true, true},
                                           VetoCase{"maskedHigherDoesNotVeto", 8, true, 1.f, 2.f, true, false},
                                           VetoCase{"bothBelowThreshold", 8, false, 0.4f, 0.45f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalMaximumSeedFinder, HadronicSeedsTakeEligibilityOnlyOnRowAndColumn) {
  // Two equal-energy same-depth neighbours: the first popped seeds; the other keeps its
  // eligibility (and seeds too, equal energy not vetoing) only in a hadronic layer and only as
  // a corner cell (|Δη| and |Δφ| both 0.087).
  struct Case {
    PFLayer::Layer layer;
    int di, dj;
    int seeds;
  };
  // In the (0, 1) and (1, 0) cases one of the two differences is about 0, within the 0.01 limit,
  // so the second hit is withdrawn. The ECAL layer takes the default branch, which withdraws
  // corner cells as well.
  for (const auto& k : {Case{PFLayer::HCAL_BARREL1, 1, 1, 2}, Case{PFLayer::HCAL_BARREL1, 0, 1, 1},
                        Case{PFLayer::HCAL_BARREL1, 1, 0, 1}, Case{PFLayer::ECAL_BARREL, 1, 1, 1}}) {
    pftest::HitGrid g(0.087, 0.087);
    g.addCell(k.layer, 5.f, 3, 3, 1);
    g.addCell(k.layer, 5.f, 3 + k.di, 3 + k.dj, 1);
    g.link();
    const auto s = seeds(*localMaximum(8), g.hits);
    EXPECT_EQ(int(s[0]) + int(s[1]), k.seeds) << PFLayer::name(k.layer) << " " << k.di << " " << k.dj;
  }
}

TEST(LocalMaximumSeedFinder, ForwardPhiWraps) {
  reco::PFRecHitCollection hits;
  // The η values differ by 0.2, far above the 0.01 limit, so only the φ difference can put the two
  // cells on a common row.
  hits.emplace_back(1, PFLayer::HF_EM, 5.f, pftest::cellAt(3.5, 3.14, 100.), 1);
  hits.emplace_back(2, PFLayer::HF_EM, 4.f, pftest::cellAt(3.7, -3.14, 100.), 1);
  const std::vector<unsigned> n0{1}, n1{0};
  hits[0].setNeighbours(n0, 0, 1);  // corner cells of each other
  hits[1].setNeighbours(n1, 0, 1);
  // Δφ = 6.28 wraps to about 0.003: the neighbour is on the seed's row and loses eligibility.
  const auto s = seeds(*localMaximum(8), hits);
  EXPECT_TRUE(s[0]);
  EXPECT_FALSE(s[1]);
}

TEST(LocalMaximumSeedFinder, ThresholdsByLayerAndDepth) {
  const std::string thresholds = R"([
      {"detector": "HCAL_BARREL1", "depths": [1, 2], "seedingThreshold": [1.0, 2.0], "seedingThresholdPt": [0, 0]},
      {"detector": "HCAL_BARREL2_RING0", "seedingThreshold": 1.0, "seedingThresholdPt": 0},
      {"detector": "HCAL_BARREL2_RING1", "seedingThreshold": 3.0, "seedingThresholdPt": 0},
      {"detector": "ECAL_BARREL", "seedingThreshold": 0.1, "seedingThresholdPt": 10.0}])";
  struct Case {
    PFLayer::Layer layer;
    int depth;
    double eta;
    float e;
    bool seed;
  };
  // Depth 3 of HCAL_BARREL1 has no entry, so 0.1 passes with thresholds of 0, as do the
  // unconfigured layer and code 40, which lies outside the key range. HCAL_BARREL2 uses 1.0 at η
  // 0.2 but 3.0 at η 0.5, so the same 2.0 hit passes once and fails once. For ECAL_BARREL at η 0
  // the transverse cut of 10 rejects 9 and accepts 11.
  const Case cases[] = {{PFLayer::HCAL_BARREL1, 1, 0.1, 1.5f, true}, {PFLayer::HCAL_BARREL1, 2, 0.1, 1.5f, false},
                        {PFLayer::HCAL_BARREL1, 3, 0.1, 0.1f, true}, {PFLayer::HCAL_BARREL2, 4, 0.2, 2.f, true},
                        {PFLayer::HCAL_BARREL2, 4, 0.5, 2.f, false}, {PFLayer::ECAL_BARREL, 1, 0.0, 9.f, false},
                        {PFLayer::ECAL_BARREL, 1, 0.0, 11.f, true},  {PFLayer::VEXEL, 1, 2.0, 0.01f, true},
                        {PFLayer::Layer(40), 1, 0.0, 0.01f, true}};
  // Zero neighbours and one hit per collection leave the thresholds as the only thing that
  // decides.
  auto finder = localMaximum(0, thresholds);
  for (const auto& k : cases) {
    reco::PFRecHitCollection hits{reco::PFRecHit(1, k.layer, k.e, pftest::cellAt(k.eta, 0., 300.), k.depth)};
    EXPECT_EQ(seeds(*finder, hits)[0], k.seed) << PFLayer::name(k.layer) << " depth " << k.depth << " eta " << k.eta;
  }
}

TEST(LocalMaximumSeedFinder, Errors) {
  // The layer is a valid one for hits, but its name is not in the detector table, so the
  // constructor throws.
  EXPECT_THROW(localMaximum(4, R"([{"detector": "VEXEL", "seedingThreshold": 1, "seedingThresholdPt": 0}])"),
               vyr::Exception);
  auto bad = localMaximum(6);
  reco::PFRecHitCollection none;
  // Without hits the heap is empty and the neighbour setting is never looked at, so the
  // unsupported 6 goes unnoticed until the one-hit collection below.
  EXPECT_NO_THROW(seeds(*bad, none));
  reco::PFRecHitCollection one{reco::PFRecHit(1, PFLayer::ECAL_BARREL, 1.f, pftest::cellAt(0., 0.), 1)};
  try {
    seeds(*bad, one);
    FAIL();
  } catch (const vyr::Exception& e) {
    EXPECT_EQ(e.category(), "InvalidConfiguration");
    EXPECT_EQ(e.message(), "LocalMaximumSeedFinder only accepts nNeighbors = {-1,0,4,8}");
  }
}

TEST(LocalMaximumSeedFinder, LargeEventsReuseTheirBuffers) {
  // A hundred thousand unlinked hits: every one above threshold is a seed.
  reco::PFRecHitCollection hits;
  // Energies cycle through 0 to 6, so with the 0.5 threshold only hits with i % 7 == 0 are
  // rejected.
  for (unsigned i = 0; i < 100000; ++i)
    hits.emplace_back(i + 1, PFLayer::ECAL_BARREL, float(i % 7), pftest::cellAt(0.001 * (i % 1000), 0.), 1);
  auto finder = localMaximum(8, kEcal);
  // The second pass runs on arrays the first one has filled, so a flag or heap entry left over
  // would change the count.
  for (int pass = 0; pass < 2; ++pass) {
    const auto s = seeds(*finder, hits);
    unsigned n = 0;
    for (bool b : s)
      n += b;
    // 14285 full cycles give 6 seeds each, 85710; the 5 hits left over have energies 0 to 4 and
    // add 4, which makes 85714.
    EXPECT_EQ(n, 100000u / 7 * 6 + 100000u % 7 - 1);
  }
}

TEST(PassThruSeedFinder, EverythingSeedsMaskedOrNot) {
  auto finder = SeedFinderFactory::get()->create("PassThruSeedFinder", pftest::pset(R"({"algoName": "P"})"));
  reco::PFRecHitCollection hits(3);
  const auto s = seeds(*finder, hits, {true, false, true});
  // The helper passes in an all-false vector and hit 1 is masked, yet all three entries come back
  // true because the finder replaces the vector.
  EXPECT_EQ(s, std::vector<bool>(3, true));
}
