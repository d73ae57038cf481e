// Readout-box and photodetector cleaner: the hit-count thresholds of both passes, the seed count
// of a readout box, the wrap-around in φ and the separation of the two sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/dataformats/HcalDetId.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"

namespace {
  struct Group {
    int iphi;  // cells of one φ index
    int count;
    int side = 1;
  };

  // `count` hits per group at consecutive η of one φ index, energies 2 .. 3 GeV (all within a
  // factor 5). The first `seeds` hits have one 4-neighbour, a 0.5 GeV helper hit of another
  // layer placed last (it ends the grouping and is never grouped).
  reco::PFRecHitCollection hits(PFLayer::Layer layer, const std::vector<Group>& groups, int seeds = 0) {
    reco::PFRecHitCollection out;
    const HcalSubdetector sub = layer == PFLayer::HCAL_BARREL1 ? HcalBarrel : HcalEndcap;
    const int firstEta = sub == HcalBarrel ? 1 : 17;
    int k = 0;
    for (const auto& g : groups)
      for (int i = 0; i < g.count; ++i, ++k)
        out.emplace_back(HcalDetId(sub, g.side * (firstEta + i % 12), g.iphi, 1 + i / 12).rawId(), layer,
                         3.f - 0.01f * float(k), pftest::cellAt(1.0, 0.0), 1 + i / 12);
    const unsigned helper = unsigned(out.size());
    out.emplace_back(1, PFLayer::ECAL_BARREL, 0.5f, pftest::cellAt(0.0, 0.0));
    for (int i = 0; i < seeds && i < int(helper); ++i) {
      const unsigned n[] = {helper};
      out[i].setNeighbours(n, 1, 1);
    }
    return out;
  }

  int masked(const reco::PFRecHitCollection& h, std::size_t first = 0, std::size_t last = ~std::size_t(0)) {
    auto c = RecHitTopologicalCleanerFactory::get()->create(
        "RBXAndHPDCleaner", pftest::pset(R"({"algoName": "RBXAndHPDCleaner"})"), pftest::collector());
    std::vector<bool> mask(h.size(), true);
    c->clean(pftest::handle(h), mask);
    last = std::min(last, mask.size());
    return int(std::count(mask.begin() + first, mask.begin() + last, false));
  }
}  // namespace

struct HpdCase {
  const char* name;
  PFLayer::Layer layer;
  std::vector<Group> groups;  // the first one is examined
  bool masked;
};

class PhotodetectorPass : public ::testing::TestWithParam<HpdCase> {};

TEST_P(PhotodetectorPass, BigAgainstNeighbours) {
  const auto& k = GetParam();
  const auto h = hits(k.layer, k.groups);
  EXPECT_EQ(masked(h, 0, k.groups[0].count), k.masked ? k.groups[0].count : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotodetectorPass,
    ::testing::Values(HpdCase{"Barrel12Kept", PFLayer::HCAL_BARREL1, {{10, 12}}, false},
                      HpdCase{"Barrel13Masked", PFLayer::HCAL_BARREL1, {{10, 13}}, true},
                      HpdCase{"Endcap15Kept", PFLayer::HCAL_ENDCAP, {{10, 15}}, false},
                      HpdCase{"Endcap16Masked", PFLayer::HCAL_ENDCAP, {{10, 16}}, true},
                      HpdCase{"Neighbours9And10", PFLayer::HCAL_BARREL1, {{10, 20}, {9, 9}, {11, 10}}, true},
                      HpdCase{"Neighbours9And11", PFLayer::HCAL_BARREL1, {{10, 20}, {9, 9}, {11, 11}}, false},
                      // the big neighbour at 11 is replaced by the one beyond it: (5 + 8) / 20
                      HpdCase{"StepOverBig", PFLayer::HCAL_BARREL1, {{10, 20}, {9, 5}, {11, 30}, {12, 8}}, true},
                      // φ index 1 has its left neighbour at 72 (11 + 9 = 20 keeps it)
                      HpdCase{"BarrelWrap", PFLayer::HCAL_BARREL1, {{1, 20}, {72, 11}, {2, 9}}, false},
                      HpdCase{"BarrelNoWrapWithout72", PFLayer::HCAL_BARREL1, {{1, 20}, {2, 9}}, true},
                      // endcap photodetector 101 (φ 1, 2) between 136 (φ 71, 72) and 102 (φ 3, 4)
                      HpdCase{"EndcapWrapLeft", PFLayer::HCAL_ENDCAP, {{1, 20}, {72, 11}, {3, 9}}, false},
                      HpdCase{"EndcapWrapRight", PFLayer::HCAL_ENDCAP, {{71, 20}, {1, 11}, {69, 9}}, false},
                      // the other side's photodetector at φ 72 is no neighbour
                      HpdCase{"SidesNeverMix", PFLayer::HCAL_BARREL1, {{1, 20}, {72, 11, -1}, {2, 9}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RbxCase {
  const char* name;
  std::vector<Group> groups;  // endcap; the first two form the readout box examined
  int seeds;
  int masked;  // among the box's hits
};

class ReadoutBoxPass : public ::testing::TestWithParam<RbxCase> {};

TEST_P(ReadoutBoxPass, ManyHitsOverSeveralPhotodetectors) {
  const auto& k = GetParam();
  const auto h = hits(PFLayer::HCAL_ENDCAP, k.groups, k.seeds);
  EXPECT_EQ(masked(h, 0, k.groups[0].count + k.groups[1].count), k.masked);
}

// Box 22 holds φ 3 .. 6 (photodetectors 102 and 103); one hit at φ 7 keeps the photodetector
// pass from masking the 16-hit photodetector. Box 21 holds φ 71, 72, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Cases, ReadoutBoxPass,
                         ::testing::Values(RbxCase{"Box31Cleaned", {{3, 15}, {5, 16}, {7, 1}}, 31, 31},
                                           RbxCase{"Box30Kept", {{3, 15}, {5, 15}, {7, 1}}, 30, 0},
                                           RbxCase{"SixSeedsKept", {{3, 15}, {5, 16}, {7, 1}}, 6, 0},
                                           RbxCase{"SevenSeedsCleaned", {{3, 15}, {5, 16}, {7, 1}}, 7, 31},
                                           RbxCase{"OneBigPhotodetectorKept", {{3, 14}, {5, 17}, {7, 3}}, 31, 0},
                                           RbxCase{"WrapAround", {{71, 15}, {1, 16}, {3, 1}}, 31, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RBXAndHPDCleaner, NothingToGroup) {
  EXPECT_EQ(masked({}), 0);
  // the most energetic usable hit is no hadronic barrel or endcap hit: no groups at all
  auto h = hits(PFLayer::HCAL_BARREL1, {{10, 20}});
  h.insert(h.begin(), reco::PFRecHit(2, PFLayer::ECAL_BARREL, 50.f, pftest::cellAt(0.0, 0.0)));
  EXPECT_EQ(masked(h), 0);
}
