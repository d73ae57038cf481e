/*
 * Tests the conversion in three layers. The table cases configure a bare algorithm from JSON and
 * convert one frame; the fixture tests run the weights worker on the small test detector, where
 * wafer types come from real geometry; the last group runs the producer in a job with a spy
 * worker. The job creates the spy itself, so it reports its calls through globals, which
 * runProducerJob clears before each job and the tests read afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "reconstruction/local/test/TestSetup.h"
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerWeights.h"

namespace {

  // Puts the word into the in-time sample and leaves the others at their default. With two samples
  // or fewer there is no such sample and the word is dropped.
  VexDigiFrame frameOf(uint32_t id, uint32_t word, int samples = 5) {
    VexDigiFrame frame{DetId(id), samples};
    if (samples > 2)
      frame[2] = VexSample(word);
    return frame;
  }

  // ---- The conversion of one digi, section set by section set ----

  struct AlgoCase {
    const char* name;
    const char* config;  // JSON of the section set
    // Raw in-time sample. As the cases below show, the low bits hold the data (0x64 = 100),
    // 0x20000000 marks a valid time of arrival, 0x40000000 the time-over-threshold mode and
    // 0x80000000 the threshold bit.
    uint32_t word;
    double amplitude;  // MIP, compared after rounding to single precision
    // Time in ns, or -1 when there is none.
    double jitter;
    uint32_t flags;
  };

  // The steps come out as 100 / 2^10 = 0.09765625 and 10000 / 2^12 = 2.44140625, both exact in
  // single precision, so the expected values below are exact too.
  constexpr const char* kToT =
      R"({ "adcNbits": 10, "adcSaturation": 100, "tdcNbits": 12, "tdcSaturation": 10000, "tdcOnset": 60,
           "isSiFE": true, "fCPerMIP": [1.25], "toaLSB_ns": 0.0244 })";
  // The same numbers without the silicon front end: the mode, threshold and arrival bits must then
  // have no effect.
  constexpr const char* kToTNoSi =
      R"({ "adcNbits": 10, "adcSaturation": 100, "tdcNbits": 12, "tdcSaturation": 10000, "tdcOnset": 60,
           "isSiFE": false, "fCPerMIP": [1.25], "toaLSB_ns": 0.0244 })";

  class WeightsAlgo : public ::testing::TestWithParam<AlgoCase> {};

  TEST_P(WeightsAlgo, Table) {
    const auto& c = GetParam();
    // No geometry is set, so the wafer type is 0 and the first MIP charge applies whatever the id
    // is.
    VexelUncalibRecHitWeightsAlgo algo;
    configureIt(edm::ParameterSet::fromJsonText(c.config), algo);
    const VexUncalibratedRecHit hit = algo.makeRecHit(frameOf(0x81000000u, c.word));
    EXPECT_EQ(hit.id().rawId(), 0x81000000u);
    // Exact comparison: the hit stores the double result rounded to float, and the expected value
    // is rounded the same way.
    EXPECT_EQ(hit.amplitude(), float(c.amplitude)) << c.name;
    EXPECT_EQ(hit.jitter(), float(c.jitter)) << c.name;
    EXPECT_EQ(hit.flags(), c.flags) << c.name;
    // The conversion does not compute pedestal, chi2, aux or out-of-time energy; these are the
    // fixed values it leaves in each hit.
    EXPECT_EQ(hit.pedestal(), -1.f);
    EXPECT_EQ(hit.chi2(), -1.f);
    EXPECT_EQ(hit.aux(), 0u);
    EXPECT_EQ(hit.outOfTimeEnergy(), 0.f);
  }

  // In the first case floor(614.4) + 1 = 615 ADC steps give 60.05859375 and the TDC part adds
  // 245.361328125. The time is 512 x 0.0244 = 12.4928 ns. In ADC mode 100 counts give 9.765625 /
  // 1.25 = 7.8125. With no keys the step stays -1 and the charge 1, hence -100.
  INSTANTIATE_TEST_SUITE_P(
      Words, WeightsAlgo,
      ::testing::Values(
          // (floor(60 / 0.09765625) + 1) x 0.09765625 + 100.5 x 2.44140625 = 305.419921875 fC over 1.25 fC.
          AlgoCase{"ToT, threshold clear", kToT, 0x60200064u, 244.3359375, 512 * 0.0244, 1},
          AlgoCase{"ToT, threshold set", kToT, 0xE0200064u, 244.3359375, 512 * 0.0244, 0},
          AlgoCase{"ToA clear", kToT, 0x40200064u, 244.3359375, -1, 1},
          AlgoCase{"ADC mode", kToT, 0x80000064u, 100 * 0.09765625 / 1.25, -1, 0},
          AlgoCase{"no silicon front end", kToTNoSi, 0x60200064u, 7.8125, -1, 0},
          AlgoCase{"no keys", "{}", 0xE0200064u, -100, -1, 0}));

  TEST(WeightsAlgo, StepsRoundedToSinglePrecision) {
    VexelUncalibRecHitWeightsAlgo algo;
    configureIt(edm::ParameterSet::fromJsonText(R"({ "adcNbits": 0, "adcSaturation": 0.1 })"), algo);
    // Zero bits divide by 2^0 = 1, so the step is 0.1 itself, rounded to float and widened back to
    // double.
    EXPECT_EQ(algo.adcLSB(), 0.10000000149011612);
    EXPECT_EQ(algo.tdcLSB(), -1.);
    EXPECT_EQ(algo.tdcOnset(), -1.);
    // Configuring the same object again must replace each earlier value, including the -1 defaults
    // checked above.
    configureIt(edm::ParameterSet::fromJsonText(kToT), algo);
    EXPECT_EQ(algo.adcLSB(), 0.09765625);
    EXPECT_EQ(algo.tdcLSB(), 2.44140625);
    // Onset and arrival step are passed on in double, without the rounding that the ADC and TDC
    // steps get.
    EXPECT_EQ(algo.tdcOnset(), 60.);
    EXPECT_EQ(algo.toaLSBToNS(), 0.0244);
  }

  TEST(WeightsAlgo, ConfigurationErrors) {
    VexelUncalibRecHitWeightsAlgo algo;
    // One bad entry among good ones is enough, and a negative charge gives the same message as a
    // zero.
    for (const char* bad : {R"({ "fCPerMIP": [1.0, 0.0, 2.0] })", R"({ "fCPerMIP": [-1.0] })"}) {
      EXPECT_THROW_CATEGORY(configureIt(edm::ParameterSet::fromJsonText(bad), algo), "BadConversionFactor",
                            "At least one of fCPerMIP is zero!\n");
    }
    // A number of bits without its saturation (or onset) is a configuration error.
    for (const char* missing : {R"({ "adcNbits": 10 })", R"({ "tdcNbits": 12, "tdcSaturation": 10000 })"})
      EXPECT_ANY_THROW(configureIt(edm::ParameterSet::fromJsonText(missing), algo)) << missing;
  }

  // ---- The worker on the test detector ----

  edm::ParameterSet workerConfig(const std::string& ee, const std::string& heb = "{}") {
    // The front hadronic and Prow sets stay empty, so those sections have no silicon front end and
    // ask for no geometry.
    return edm::ParameterSet::fromJsonText(R"({ "VexEEConfig": )" + ee + R"(, "VexHEFConfig": {}, "VexHEBConfig": )" +
                                           heb + R"(, "VexProwConfig": {} })");
  }

  struct WorkerFixture : ::testing::Test {
    std::shared_ptr<const VexelDetectorGeometry> detector = localrecotest::testDetector();
    // Built from the detector, so it must be declared after it: members are initialised in
    // declaration order.
    std::unique_ptr<edm::EventSetupImpl> es = localrecotest::makeEventSetup(detector);
    // Lends its consumes collector to workers that are built without a job.
    localrecotest::HostModule host;

    // A valid EE cell whose wafer has the given thickness type.
    uint32_t eeCellOfType(int type) const {
      const auto& ddd = detector->constants(VexelDetectorGeometry::kEELabel);
      // Returns the first match in the order of the valid ids, so repeated calls give the same
      // cell.
      for (const DetId& id : detector->geometry(VexelDetectorGeometry::kEELabel)->getValidDetIds())
        if (ddd->waferType(id, false) == type)
          return id.rawId();
      // Marks the test as failed but does not stop it; the caller goes on with id 0.
      ADD_FAILURE() << "the test detector has no EE wafer of type " << type;
      return 0;
    }
  };

  TEST_F(WorkerFixture, ShortFrameGivesNoHit) {
    VexelUncalibRecHitWorkerWeights worker(workerConfig(kToT), host.consumesCollector());
    worker.set(es->eventSetup());
    VexFrameCollection digis;
    // Two samples end at index 1, just short of the in-time sample; the second frame has no
    // samples at all.
    digis.push_back(frameOf(eeCellOfType(0), 0, 2));
    digis.push_back(frameOf(eeCellOfType(0), 0, 0));
    VexUncalibratedRecHitCollection hits;
    for (auto it = digis.begin(); it != digis.end(); ++it)
      EXPECT_FALSE(worker.runVexEE(it, hits));
    EXPECT_TRUE(hits.empty());
    VexelUncalibRecHitWeightsAlgo algo;
    // Called directly, the algorithm throws for the same frame that the worker skips.
    EXPECT_THROW(algo.makeRecHit(digis[0]), vyr::Exception);
  }

  TEST_F(WorkerFixture, WaferTypesFromTheSectionConstants) {
    // Three MIP charges: each wafer type divides by its own.
    VexelUncalibRecHitWorkerWeights worker(
        workerConfig(R"({ "isSiFE": true, "adcNbits": 10, "adcSaturation": 100, "fCPerMIP": [1.0, 2.0, 4.0] })"),
        host.consumesCollector());
    worker.set(es->eventSetup());
    VexFrameCollection digis;
    // The mode bit is clear, so the charge is 64 x 0.09765625 = 6.25 fC for each cell, and the
    // amplitudes differ only through the MIP charges 1, 2 and 4.
    for (int type : {0, 1, 2})
      digis.push_back(frameOf(eeCellOfType(type), 0x80000040u));  // 64 counts = 6.25 fC
    VexUncalibratedRecHitCollection hits;
    for (auto it = digis.begin(); it != digis.end(); ++it)
      EXPECT_TRUE(worker.runVexEE(it, hits));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].amplitude(), 6.25f);
    EXPECT_EQ(hits[1].amplitude(), 3.125f);
    EXPECT_EQ(hits[2].amplitude(), 1.5625f);
  }

  TEST_F(WorkerFixture, WaferTypeBeyondTheMipChargesThrows) {
    VexelUncalibRecHitWorkerWeights worker(workerConfig(kToT), host.consumesCollector());
    worker.set(es->eventSetup());
    // kToT lists a single MIP charge, so type 2 is out of range; the error has to name the cell's
    // raw id.
    const uint32_t id = eeCellOfType(2);
    VexFrameCollection digis;
    digis.push_back(frameOf(id, 0x80000040u));
    VexUncalibratedRecHitCollection hits;
    EXPECT_THROW_CATEGORY(worker.runVexEE(digis.begin(), hits), "BadConversionFactor", std::to_string(id));
  }

  TEST_F(WorkerFixture, BackSectionNeverUsesSectionConstants) {
    // With a silicon front end and one MIP charge, a type-2 silicon id handed to the HEB section
    // still divides by entry 0: the HEB conversion has no section constants.
    VexelUncalibRecHitWorkerWeights worker(workerConfig("{}", kToT), host.consumesCollector());
    worker.set(es->eventSetup());
    VexFrameCollection digis;
    digis.push_back(frameOf(eeCellOfType(2), 0x80000040u));
    VexUncalibratedRecHitCollection hits;
    // If the section constants were used, type 2 would be beyond the single charge and this call
    // would throw.
    EXPECT_TRUE(worker.runVexHEscint(digis.begin(), hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].amplitude(), 5.f);  // 6.25 fC / 1.25 fC
  }

  TEST_F(WorkerFixture, MissingGeometryOfASiliconFrontEndThrowsInSet) {
    VexelUncalibRecHitWorkerWeights worker(workerConfig(kToT), host.consumesCollector());
    edm::EventSetupImpl empty;
    // The constructor only declares the inputs; the lookup happens in set(). Only the EE section
    // has a silicon front end here, so its geometry is the one that is missed.
    EXPECT_ANY_THROW(worker.set(empty.eventSetup()));
  }

  // ---- The producer in a job, with a spy worker ----

  std::mutex gMutex;
  // Calls in the order they happened: "set", or the section and the raw id of the digi.
  std::vector<std::string> gCalls;
  std::map<std::string, std::vector<uint32_t>> gProducts;  // instance -> ids; absent when not put

  // Appends one hit per digi; the EE hits get ids in reverse order, so that the product must be
  // sorted by the framework.
  class SpyUncalibWorker : public VexelUncalibRecHitWorkerBaseClass {
  public:
    SpyUncalibWorker(const edm::ParameterSet& ps, edm::ConsumesCollector iC)
        : VexelUncalibRecHitWorkerBaseClass(ps, iC) {}
    void set(const edm::EventSetup&) override { record("set"); }
    bool runVexEE(const DigiIterator& d, VexUncalibratedRecHitCollection& out) override {
      // A larger digi id gives a smaller hit id: 0x80000001 becomes 0x0FFFFFFE and 0x80000002
      // becomes 0x0FFFFFFD.
      return add("EE", d, out, 0x8FFFFFFFu - d->id().rawId());
    }
    bool runVexHEsil(const DigiIterator& d, VexUncalibratedRecHitCollection& out) override {
      return add("HEF", d, out, d->id().rawId());
    }
    bool runVexHEscint(const DigiIterator& d, VexUncalibratedRecHitCollection& out) override {
      return add("HEB", d, out, d->id().rawId());
    }
    bool runVexProw(const DigiIterator& d, VexUncalibratedRecHitCollection& out) override {
      return add("Prow", d, out, d->id().rawId());
    }

  private:
    static void record(const std::string& s) {
      std::lock_guard<std::mutex> lock(gMutex);
      gCalls.push_back(s);
    }
    bool add(const char* section, const DigiIterator& d, VexUncalibratedRecHitCollection& out, uint32_t id) {
      // Logs the id of the incoming digi, not that of the hit, so the log shows the order in which
      // the producer hands over the digis even for EE.
      record(std::string(section) + ":" + std::to_string(d->id().rawId()));
      out.push_back(VexUncalibratedRecHit(DetId(id), 1.f, -1.f, -1.f, -1.f));
      return true;
    }
  };

  // Digis from lists in the configuration; "Prow" absent puts no Prow product.
  class ListDigiSource : public edm::stream::EDProducer<> {
  public:
    explicit ListDigiSource(const edm::ParameterSet& ps) {
      // A section listed with an empty array still gets a product; one that is not listed is not
      // even declared.
      for (const char* s : {"EE", "HEF", "HEB", "Prow"})
        if (ps.exists(s)) {
          lists_.emplace_back(s, ps.getParameter<std::vector<unsigned>>(s));
          produces<VexFrameCollection>(s);
        }
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      for (const auto& [label, ids] : lists_) {
        auto digis = std::make_unique<VexFrameCollection>();
        // Five samples by default, so these frames do have an in-time sample.
        for (unsigned id : ids)
          digis->push_back(frameOf(id, 0x80000010u));
        e.put(std::move(digis), label);
      }
    }

  private:
    std::vector<std::pair<std::string, std::vector<unsigned>>> lists_;
  };

  void runProducerJob(const std::string& digiLists, const std::string& algo = "SpyUncalibWorker") {
    // The globals outlive a test, so results of an earlier job must be removed first.
    gCalls.clear();
    gProducts.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "modules": {
        "digis": { "@type": "ListDigiSource", )" +
                             digiLists + R"( },
        "uncalib": { "@type": "VexelUncalibRecHitProducer", "algo": ")" +
                             algo + R"(",
          "VexEEdigiCollection": "digis:EE", "VexHEFdigiCollection": "digis:HEF",
          "VexHEBdigiCollection": "digis:HEB", "VexProwdigiCollection": "digis:Prow",
          "VexEEhitCollection": "eeHits", "VexHEFhitCollection": "hefHits",
          "VexHEBhitCollection": "hebHits", "VexProwhitCollection": "prowHits" } },
      "path": [ "digis", "uncalib" ] })";
    // Prow is requested in each job; when the producer does not put it, it has no entry in the
    // result.
    const std::vector<std::string> instances{"eeHits", "hefHits", "hebHits", "prowHits"};
    edm::test::JobHarness job(text);
    for (const auto& instance : instances)
      job.record<VexUncalibratedRecHitCollection>("uncalib:" + instance);
    gProducts = edm::test::rawIdsByInstance<VexUncalibratedRecHitCollection>(job.run().products, 1, "uncalib",
                                                                             instances);
  }

  TEST(UncalibRecHitProducer, WithoutProwThreeProducts) {
    runProducerJob(R"("EE": [2147483650, 2147483649], "HEF": [2415919105], "HEB": [])");
    // Presence is checked before operator[] is used, because operator[] would insert an empty
    // entry for an absent instance.
    EXPECT_EQ(gProducts.size(), 3u);
    EXPECT_EQ(gProducts.count("prowHits"), 0u);
    EXPECT_TRUE(gProducts.count("hebHits"));  // put, though empty
    EXPECT_TRUE(gProducts["hebHits"].empty());
    // set first, then every digi once in collection order (the digis are sorted), EE, HEF, HEB.
    const std::vector<std::string> expected{"set", "EE:2147483649", "EE:2147483650", "HEF:2415919105"};
    EXPECT_EQ(gCalls, expected);
    // The worker's EE hits came in falling id order; the product is sorted.
    const auto& ee = gProducts["eeHits"];
    ASSERT_EQ(ee.size(), 2u);
    EXPECT_LT(ee[0], ee[1]);
  }

  TEST(UncalibRecHitProducer, EmptyProwGivesFourProductsAndNoProwCall) {
    runProducerJob(R"("EE": [], "HEF": [], "HEB": [2684354561], "Prow": [])");
    EXPECT_EQ(gProducts.size(), 4u);
    EXPECT_TRUE(gProducts["prowHits"].empty());
    EXPECT_TRUE(gProducts["eeHits"].empty());
    // set() runs once even though three sections are empty, and the empty Prow collection causes
    // no worker call.
    const std::vector<std::string> expected{"set", "HEB:2684354561"};
    EXPECT_EQ(gCalls, expected);
  }

  TEST(UncalibRecHitProducer, ProwDigisGoToTheProwWorkerCall) {
    runProducerJob(R"("EE": [], "HEF": [], "HEB": [], "Prow": [1811939329])");
    const std::vector<std::string> expected{"set", "Prow:1811939329"};
    EXPECT_EQ(gCalls, expected);
    // The spy keeps the ids of this section, so the digi's id must come back unchanged.
    EXPECT_EQ(gProducts["prowHits"], std::vector<uint32_t>{1811939329u});
  }

  TEST(UncalibRecHitProducer, UnknownWorkerAndMissingInputsFail) {
    // The inputs are complete here, so the failure comes from the worker name alone.
    EXPECT_ANY_THROW(runProducerJob(R"("EE": [], "HEF": [], "HEB": [])", "NoSuchWorker"));
    // A missing HEB digi product makes the job fail.
    EXPECT_ANY_THROW(runProducerJob(R"("EE": [], "HEF": [])"));
  }

}  // namespace

// Makes the spy available to "algo" under this name, next to the real worker.
EDM_REGISTER_PLUGIN(VexelUncalibRecHitWorkerFactory, SpyUncalibWorker, "SpyUncalibWorker");
// Lets the job text name the source as "@type".
EDM_REGISTER_MODULE(ListDigiSource);
