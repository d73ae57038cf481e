/*
 * Puts single uncalibrated hits through VexelRecHitWorkerSimple and compares the calibrated
 * energy, signal over noise and time error with numbers worked out by hand. Each test starts from
 * one JSON configuration, fills in the layer weights, patches what it wants to vary and builds a
 * worker from the result. The worker must get the event setup through `set` before `run` sees a
 * hit. A table covers hits, skips and exceptions by category, and the separate tests below it
 * cover formulas, ids of the older format and configurations that must be refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/testing/ExpectThrow.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerSimple.h"
#include "reconstruction/local/test/TestSetup.h"

namespace {

  using Json = nlohmann::ordered_json;

  // The worker's parameters: weight 10 on every layer; the per-thickness lists of the worked
  // example (thickness index 1: noise 2.5 fC, MIP charge 2.5 fC, efficiency 0.9).
  Json baseConfig() {
    // Both layer weight lists are empty here and are filled by `withWeights`. The full range mask
    // with match 1 singles out the id 1, which no case uses, so nothing is skipped unless a case
    // patches the range.
    return Json::parse(R"({
      "VexEE_keV2DIGI": 0.044259, "VexEE_fCPerMIP": [1.25, 2.5, 3.88], "VexEE_isSiFE": true,
      "VexHEF_keV2DIGI": 0.044259, "VexHEF_fCPerMIP": [1.25, 2.5, 3.88], "VexHEF_isSiFE": true,
      "VexHEB_keV2DIGI": 1.0, "VexHEB_isSiFE": true,
      "VexProw_keV2DIGI": 0.044259, "VexProw_fCPerMIP": [1.25, 2.5], "VexProw_isSiFE": true,
      "layerWeights": [], "layerProwWeights": [],
      "thicknessCorrection": [0.8, 0.9, 1.0, 0.5], "sciThicknessCorrection": 0.5, "deltasi_index_regemfac": 0,
      "thicknessProwCorrection": [0.8, 0.9],
      "VexEE_noise_fC": { "values": [2.0, 2.5, 3.0] }, "VexEE_cce": { "values": [0.8, 0.9, 1.0] },
      "VexHEF_noise_fC": { "values": [2.0, 2.5, 3.0] }, "VexHEF_cce": { "values": [0.8, 0.9, 1.0] },
      "VexHEB_noise_MIP": { "noise_MIP": 0.2 },
      "VexProw_noise_fC": { "values": [2.0, 2.5] }, "VexProw_cce": { "values": [0.8, 0.9] },
      "rangeMatch": 1, "rangeMask": 4294967295,
      "noiseSiPar": 5.5, "constSiPar": 0.02, "maxValSiPar": 10000.0, "minValSiPar": 10.0 })");
  }
  // Takes the configuration by value, so the caller's copy stays as it was. Patches have to be
  // merged after this call, otherwise the lists written here would replace a patched
  // `layerWeights`.
  Json withWeights(Json j) {
    j["layerWeights"] = std::vector<double>(60, 10.);
    j["layerProwWeights"] = std::vector<double>(10, 10.);
    return j;
  }

  // The same four values as minValSiPar, maxValSiPar, constSiPar and noiseSiPar in `baseConfig`. A
  // change there must be repeated here, or the expected time errors no longer match the worker's.
  const vexelsimclustertime::ComputeClusterTime kEstimator(10.f, 10000.f, 0.02f, 5.5f);
  // Marks a table row whose energy and signal over noise are not compared with literals.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Must differ from -1, which is itself an expected time error: that of a hit without one.
  constexpr float kFromEstimator = -2.f;  // expected time error: the estimator's at the hit's S/N

  // The third argument is the thickness type, here 1, and the fourth the layer, here 5. These pick
  // the second entry of the noise, MIP charge and efficiency lists.
  const uint32_t kEE1 = VexSiliconDetId(DetId::VexelEE, 1, 1, 5, 1, 1, 3, 3).rawId();
  // A scintillator tile on layer 12. Its energy is 50 x 10 x 0.001 / 0.5 = 1.0, with no efficiency
  // in the formula.
  const uint32_t kTile = VexScintillatorDetId(0, 12, 5, 10).rawId();

  // The rows are aggregates filled by position, so a new field or another field order means
  // changing every row.
  struct Case {
    const char* name;
    const char* patch;  // merged into the base parameters
    uint32_t id;
    // The jitter is expected back unchanged as the hit's time; -1 stands for no time.
    float amplitude, jitter;
    const char* outcome;  // "hit", "skip", or the exception category
    double energy, son;   // expected, bit for bit (NaN: from the formula in `check`)
    float timeError;
  };

  // Each table row gets a fresh fixture. `detector` has to be declared before `es`, because
  // members are initialized in declaration order and `es` is made from it.
  class WorkerSimple : public ::testing::TestWithParam<Case> {
  protected:
    std::shared_ptr<const VexelDetectorGeometry> detector = localrecotest::testDetector();
    std::unique_ptr<edm::EventSetupImpl> es = localrecotest::makeEventSetup(detector);
    localrecotest::HostModule host;
  };

  TEST_P(WorkerSimple, Table) {
    const Case& c = GetParam();
    Json config = withWeights(baseConfig());
    // A merge patch joins objects key by key but replaces arrays whole, so a patched list must be
    // written out in full. "{}" changes nothing.
    config.merge_patch(Json::parse(c.patch));
    VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(config.dump()), host.consumesCollector());
    worker.set(es->eventSetup());
    VexRecHitCollection hits;
    const VexUncalibratedRecHit uncalib(DetId(c.id), c.amplitude, -1.f, c.jitter, -1.f);
    localrecotest::EmptyEvent empty;
    const edm::Event* noEvent = &empty.event;  // the worker does not look at the event
    // Held as a std::string so that the comparisons below compare text and not pointers.
    const std::string outcome = c.outcome;
    // Whatever is neither "hit" nor "skip" is taken as an exception category, so a misspelt
    // outcome shows up as a failed exception check.
    if (outcome != "hit" && outcome != "skip") {
      EXPECT_THROW_CATEGORY(worker.run(*noEvent, uncalib, hits), outcome, "detid = " + std::to_string(c.id));
      return;
    }
    const bool handled = worker.run(*noEvent, uncalib, hits);
    if (outcome == "skip") {
      EXPECT_FALSE(handled) << c.name;
      // A skipped hit must leave the output collection untouched, besides returning false.
      EXPECT_TRUE(hits.empty());
      return;
    }
    ASSERT_TRUE(handled) << c.name;
    // Has to stop the test on failure, since `hits[0]` is read next.
    ASSERT_EQ(hits.size(), 1u);
    const VexRecHit& h = hits[0];
    EXPECT_EQ(h.id().rawId(), c.id);
    EXPECT_EQ(h.time(), c.jitter);
    EXPECT_EQ(h.flagBits(), 1u);
    EXPECT_EQ(h.flags(), 0u);
    if (!std::isnan(c.energy)) {
      // Exact equality is meant: the literals are float values written out as doubles, so a change
      // in the order of operations or in rounding can already fail here.
      EXPECT_EQ(double(h.energy()), c.energy) << c.name;
      EXPECT_EQ(double(h.signalOverSigmaNoise()), c.son) << c.name;
    }
    // Computed from the hit's own signal over noise, so the rows with open numbers still have
    // their time error checked.
    const float timeError = c.timeError == kFromEstimator ? kEstimator.getTimeError("recHit", h.signalOverSigmaNoise())
                                                          : c.timeError;
    EXPECT_EQ(h.timeError(), timeError) << c.name;
  }

  // In the skip rows the id under the mask equals the match: 0x4A000001 & 0xF0000000 = 0x40000000.
  // Silicon corrections sit at thickness + 1, plus the offset for HEF, in a list of five that
  // starts with 1. HEF thickness 0 with offset 5 therefore asks for entry 6, past the last entry
  // 4. EE thickness type 3 still finds correction entry 4, but the noise, MIP charge and
  // efficiency lists end at index 2. The weight list cut to three entries does not reach layer 5.
  INSTANTIATE_TEST_SUITE_P(
      Cases, WorkerSimple,
      ::testing::Values(
          // Raw energy 50 x 10 x 0.001 = 0.5; k = (1 / 0.9) / 0.9f; sigma = 0.011111111380159855.
          Case{"EE thickness 1", "{}", kEE1, 50.f, 3.f, "hit", 0.6172839403152466, 55.55555725097656, kFromEstimator},
          Case{"EE without time", "{}", kEE1, 50.f, -1.f, "hit", 0.6172839403152466, 55.55555725097656, -1.f},
          // sigma = 10 x (0.001 x 0.2) x 2 = 0.004000000189989805.
          Case{"scintillator", "{}", kTile, 50.f, 3.f, "hit", 1.0, 249.99998474121094, -1.f},
          Case{"sub-detector 5 uses the back formulas, with a time error", "{}",
               VexelDetId(5, 1, 12, 0, 100, 7).rawId(), 50.f, 3.f, "hit", 1.0, 249.99998474121094, kFromEstimator},
          Case{"detector 4 in the skip range", R"({ "rangeMask": 4026531840, "rangeMatch": 1073741824 })", 0x4A000001u,
               50.f, 3.f, "skip", 0, 0, 0},
          Case{"Prow in the skip range", R"({ "rangeMask": 4261412864, "rangeMatch": 1811939328 })",
               ProwDetId(1, 0, 2, 1, 1, 2, 2).rawId(), 50.f, 3.f, "skip", 0, 0, 0},
          Case{"Prow cell", "{}", ProwDetId(1, 1, 2, 1, 1, 2, 2).rawId(), 50.f, 3.f, "hit", kNaN, kNaN, kFromEstimator},
          Case{"HEF offset 3", R"({ "deltasi_index_regemfac": 3 })",
               VexSiliconDetId(DetId::VexelHSi, 1, 0, 3, 1, 1, 3, 3).rawId(), 50.f, 3.f, "hit", kNaN, kNaN,
               kFromEstimator},
          Case{"not a Vexel id", "{}", 0x62000005u, 50.f, 3.f, "NonVexRecHit", 0, 0, 0},
          // Lookups the configuration does not cover.
          Case{"layer without weight", R"({ "layerWeights": [10, 10, 10] })", kEE1, 50.f, 3.f, "OutOfBound", 0, 0, 0},
          Case{"thickness type 3", "{}", VexSiliconDetId(DetId::VexelEE, 1, 3, 5, 1, 1, 3, 3).rawId(), 50.f, 3.f,
               "OutOfBound", 0, 0, 0},
          Case{"HEF offset beyond the corrections", R"({ "deltasi_index_regemfac": 5 })",
               VexSiliconDetId(DetId::VexelHSi, 1, 0, 3, 1, 1, 3, 3).rawId(), 50.f, 3.f, "OutOfBound", 0, 0, 0},
          Case{"noise list too short", R"({ "VexEE_noise_fC": { "values": [2.0] } })", kEE1, 50.f, 3.f, "OutOfBound", 0,
               0, 0},
          Case{"older id without section constants", R"({ "VexEE_isSiFE": false })",
               VexelDetId(3, 1, 5, 0, 500, 7).rawId(), 50.f, 3.f, "BadConfiguration", 0, 0, 0},
          Case{"older id on a wafer without type", "{}", VexelDetId(3, 1, 5, 0, 1023, 7).rawId(), 50.f, 3.f,
               "OutOfBound", 0, 0, 0}));

  // The formulas for the cases whose numbers the table leaves open.
  TEST(WorkerSimpleFormulas, HefOffsetAndProw) {
    auto detector = localrecotest::testDetector();
    auto es = localrecotest::makeEventSetup(detector);
    localrecotest::HostModule host;
    localrecotest::EmptyEvent empty;
    const edm::Event* noEvent = &empty.event;
    Json config = withWeights(baseConfig());
    // Applies to HEF alone: the Prow hit from this same worker still gives the values of
    // correction 1/0.9.
    config["deltasi_index_regemfac"] = 3;
    VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(config.dump()), host.consumesCollector());
    worker.set(es->eventSetup());
    VexRecHitCollection hits;
    // HEF thickness 0 with offset 3: entry 4 of {1, 1/0.8, 1/0.9, 1/1.0, 1/0.5}, that is 2.
    worker.run(*noEvent, VexUncalibratedRecHit(VexSiliconDetId(DetId::VexelHSi, 1, 0, 3, 1, 1, 3, 3), 50.f, -1, 3, -1),
               hits);
    // Prow type 1: weight 10, correction 1/0.9, noise 2.5, MIP charge 2.5, efficiency 0.9.
    worker.run(*noEvent, VexUncalibratedRecHit(ProwDetId(1, 1, 2, 1, 1, 2, 2), 50.f, -1, 3, -1), hits);
    hits.sort();
    ASSERT_EQ(hits.size(), 2u);
    // Picks the hits by detector, so the checks do not depend on which id sorts first.
    const VexRecHit& prow = hits[0].id().det() == DetId::Forward ? hits[0] : hits[1];
    const VexRecHit& hef = hits[0].id().det() == DetId::Forward ? hits[1] : hits[0];
    // 0.5 x 2 / 0.8 = 1.25. The efficiency goes through float, as 0.8f widened to double is not
    // the double 0.8 and the comparison is exact.
    const double hefEnergy = 0.5 * (2. / double(0.8f));
    // 10 x 0.001 x 2 x 2.0 / 1.25 = 0.032, rounded to float before the division, which gives a
    // signal over noise of about 39.06.
    const float hefSigma = float(10. * 0.001 * 2. * 2.0 / 1.25);
    EXPECT_EQ(hef.energy(), float(hefEnergy));
    EXPECT_EQ(hef.signalOverSigmaNoise(), float(hefEnergy / double(hefSigma)));
    EXPECT_EQ(double(prow.energy()), 0.6172839403152466);
    EXPECT_EQ(double(prow.signalOverSigmaNoise()), 55.55555725097656);
  }

  TEST(WorkerSimpleFormulas, OlderIdTakesItsWaferTypeFromTheConstants) {
    auto detector = localrecotest::testDetector();
    auto es = localrecotest::makeEventSetup(detector);
    localrecotest::HostModule host;
    localrecotest::EmptyEvent empty;
    const edm::Event* noEvent = &empty.event;
    // The table is indexed by wafer number and its values count from 1, so the value 2 means
    // thickness type 1. The position of the first match serves as the wafer of the older id, which
    // must then give the same numbers as `kEE1`.
    const auto& table = detector->constants(VexelDetectorGeometry::kEELabel)->waferTypeL();
    const auto it = std::find(table.begin(), table.end(), 2);  // thickness type 1
    ASSERT_NE(it, table.end());
    const int wafer = int(it - table.begin());
    VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(withWeights(baseConfig()).dump()),
                                   host.consumesCollector());
    worker.set(es->eventSetup());
    VexRecHitCollection hits;
    ASSERT_TRUE(worker.run(*noEvent, VexUncalibratedRecHit(VexelDetId(3, 1, 5, 0, wafer, 7), 50.f, -1, 3, -1), hits));
    EXPECT_EQ(double(hits[0].energy()), 0.6172839403152466);
    EXPECT_EQ(double(hits[0].signalOverSigmaNoise()), 55.55555725097656);
  }

  TEST(WorkerSimpleFormulas, RefusalsAndConfigurationErrors) {
    // Default-constructed with no constants set, so the first `makeRecHit` must refuse instead of
    // returning an energy.
    VexelRecHitSimpleAlgo algo;
    EXPECT_THROW_CATEGORY(algo.makeRecHit(VexUncalibratedRecHit(DetId(kEE1), 1.f, -1, -1, -1), 0),
                          "VexelRecHitSimpleAlgoBadConfig",
                          "makeRecHit: adcToGeVConstant_ not set before calling this method!");
    localrecotest::HostModule host;
    // Each patch puts a zero or a negative number where the formulas divide by the value.
    for (const char* patch : {R"({ "thicknessCorrection": [0.8, 0.0] })", R"({ "sciThicknessCorrection": 0 })",
                              R"({ "VexHEF_cce": { "values": [0.9, -1] } })", R"({ "VexProw_fCPerMIP": [0] })"}) {
      Json config = withWeights(baseConfig());
      config.merge_patch(Json::parse(patch));
      // Only the construction is inside the check: bad divisors must be refused there, before
      // `set` or any hit.
      EXPECT_THROW_CATEGORY(
          VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(config.dump()), host.consumesCollector()),
          "BadConfiguration");
    }
    Json missing = withWeights(baseConfig());
    // A missing parameter must throw as well, rather than fall back to a default.
    missing.erase("minValSiPar");
    EXPECT_ANY_THROW(
        VexelRecHitWorkerSimple(edm::ParameterSet::fromJsonText(missing.dump()), host.consumesCollector()));
  }

}  // namespace
