// Seeding-threshold cleaner (thresholds from the event setup, filled from our conditions file)
// and flag cleaner.

#include <gtest/gtest.h>

#include <string>

#include "platform/dataformats/EBDetId.h"
#include "platform/dataformats/EcalCondObjectContainer.h"
#include "platform/dataformats/EcalRecHit.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/framework/ESProducer.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/cleaners/FlagNumbers.h"

namespace {
  // Goes through the plugin factory, so a cleaner is found by its registered name just as a
  // configuration would find it. The default empty parameter set is enough for the seed cleaner,
  // while the flag cleaner is given its list of names.
  std::unique_ptr<RecHitTopologicalCleanerBase> make(const std::string& name, const std::string& json = "{}") {
    auto p = pftest::pset(json);
    return RecHitTopologicalCleanerFactory::get()->create(name, p, pftest::collector());
  }

  // The mask is taken by value and returned, so clean() changes only this copy and one hit list
  // can serve several runs. An empty mask stands for all hits usable; true means usable, and false
  // in the result means masked.
  std::vector<bool> run(RecHitTopologicalCleanerBase& c, const reco::PFRecHitCollection& hits,
                        std::vector<bool> mask = {}) {
    if (mask.empty())
      mask.assign(hits.size(), true);
    c.clean(pftest::handle(hits), mask);
    return mask;
  }

  // Layer and position are the same for every hit, also for endcap and hadronic ids, so the seed
  // cases differ only in id and energy.
  reco::PFRecHit hit(uint32_t id, float e, uint32_t flags = 0) {
    reco::PFRecHit h(id, PFLayer::ECAL_BARREL, e, pftest::cellAt(0.1, 0.1));
    h.setFlags(flags);
    return h;
  }

  const std::string kConditions = "reconstruction/particleflow/cleaners/data/EcalPFSeedingThresholds.json";
}  // namespace

// The id selects the threshold, and kept is the expected mask value of the single hit after
// cleaning.
struct SeedCase {
  const char* name;
  uint32_t id;
  float energy;
  bool kept;
};

class SeedThreshold : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeedThreshold, FromConditionsFile) {
  const auto& k = GetParam();
  edm::EventSetupImpl es;
  es.add(std::unique_ptr<edm::ESProducer>(edm::ESProducerFactory::get()->create(
      "EcalPFSeedingThresholdsESProducer", pftest::pset(R"({"file": ")" + kConditions + R"("})"))));
  // update() must come before clean(), since it hands the cleaner the event setup that supplies
  // the thresholds.
  const auto c = make("ECALPFSeedCleaner");
  c->update(es.eventSetup());
  EXPECT_EQ(run(*c, {hit(k.id, k.energy)})[0], k.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeedThreshold,
    ::testing::Values(SeedCase{"BarrelEqualKept", EBDetId(-5, 20).rawId(), 0.23f, true},
                      SeedCase{"BarrelBelowMasked", EBDetId(85, 360).rawId(), 0.22f, false},
                      SeedCase{"InnerEndcapEqualKept", EEDetId(30, 1, 1).rawId(), 0.6f, true},
                      SeedCase{"OuterEndcapBelowMasked", EEDetId(31, 7, -1).rawId(), 0.8f, false},
                      // a crystal the conditions do not list is left as it is
                      SeedCase{"UnlistedCrystalKept", EEDetId(60, 7, -1).rawId(), 0.01f, true},
                      // other detectors have threshold 0
                      SeedCase{"HadronicZeroKept", HcalDetId(HcalBarrel, 3, 3, 1).rawId(), 0.f, true},
                      SeedCase{"HadronicNegativeMasked", HcalDetId(HcalBarrel, 3, 3, 1).rawId(), -0.1f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ECALPFSeedCleaner, MaskedHitsAndMissingRecord) {
  edm::EventSetupImpl es;
  auto t = std::make_shared<EcalPFSeedingThresholds>();
  t->setValue(EBDetId(1, 1).rawId(), 1.f);
  // Conditions are put in directly here, with a single crystal at 1 GeV, so no file or producer is
  // involved.
  es.put<EcalPFSeedingThresholdsRcd>(std::shared_ptr<const EcalPFSeedingThresholds>(t));
  const auto c = make("ECALPFSeedCleaner");
  c->update(es.eventSetup());
  // Both hits share the one listed crystal. The first has 2 GeV, above threshold, but enters
  // masked and must not be switched back on; the second enters usable and is masked because 0.5 is
  // below 1.
  EXPECT_EQ(run(*c, {hit(EBDetId(1, 1).rawId(), 2.f), hit(EBDetId(1, 1).rawId(), 0.5f)}, {false, true}),
            (std::vector<bool>{false, false}));

  // Without the record the failure has to come from update(), before any hit is looked at, and the
  // message must name the record.
  edm::EventSetupImpl empty;
  EXPECT_THROW_CATEGORY(make("ECALPFSeedCleaner")->update(empty.eventSetup()), "NoRecord",
                        "EcalPFSeedingThresholdsRcd");
}

struct FlagCase {
  const char* name;
  std::vector<std::string> excluded;
  uint32_t flags;
  bool kept;
};

class FlagsCleaner : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagsCleaner, AnyExcludedFlag) {
  const auto& k = GetParam();
  // Joins the names into the inside of a JSON array: kSpike and kDoubleSpike become "kSpike",
  // "kDoubleSpike". With no names it stays empty and the parameter is a valid empty array.
  std::string list;
  for (const auto& f : k.excluded)
    list += (list.empty() ? "\"" : ", \"") + f + "\"";
  const auto c = make("FlagsCleanerECAL", R"({"RecHitFlagsToBeExcluded": [)" + list + "]}");
  EXPECT_EQ(run(*c, {hit(1, 1.f, k.flags)})[0], k.kept);
}

// The enumerator is a bit position, not a mask, so it has to be shifted before it is compared with
// or stored in a flag word.
constexpr uint32_t bit(EcalRecHit::Flags f) { return 1u << f; }

// One excluded bit is enough to mask a hit whatever else is set, and bits outside the list have no
// effect; with an empty list even a word with all 32 bits set is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagsCleaner,
    ::testing::Values(FlagCase{"EmptyList", {}, 0xFFFFFFFFu, true},
                      FlagCase{"OneOfSeveralSet", {"kSpike", "kDoubleSpike"}, bit(EcalRecHit::kDoubleSpike), false},
                      FlagCase{
                          "SeveralSetOneExcluded", {"kNoisy"}, bit(EcalRecHit::kNoisy) | bit(EcalRecHit::kDead), false},
                      FlagCase{"OtherFlagsOnly", {"kSpike", "kKilled"}, bit(EcalRecHit::kSaturated), true},
                      FlagCase{"NoFlags", {"kSpike"}, 0u, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlagsCleanerECAL, RefusedConfiguration) {
  EXPECT_THROW_CATEGORY(make("FlagsCleanerECAL", R"({"RecHitFlagsToBeExcluded": ["kSpike", "kSpooky"]})"),
                        "BadConfiguration", "kSpooky");
  // Flag numbers are positions in a 32-bit word, so 0 and 31 are the outermost values accepted,
  // and 32 and -1 are refused on either side.
  EXPECT_THROW_CATEGORY(pfclustering::checkedFlagNumbers({3, 32}), "BadConfiguration", "32");
  EXPECT_THROW_CATEGORY(pfclustering::checkedFlagNumbers({-1}), "BadConfiguration");
  EXPECT_EQ(pfclustering::checkedFlagNumbers({0, 31}), (std::vector<int>{0, 31}));
  // a masked hit stays masked
  const auto c = make("FlagsCleanerECAL", R"({"RecHitFlagsToBeExcluded": []})");
  EXPECT_EQ(run(*c, {hit(1, 1.f)}, {false}), (std::vector<bool>{false}));
}
