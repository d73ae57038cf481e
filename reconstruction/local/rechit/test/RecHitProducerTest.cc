#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/LogCapture.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerBaseClass.h"

namespace {

  std::mutex gMutex;
  std::vector<std::string> gCalls;
  std::map<std::string, std::vector<uint32_t>> gProducts;  // recorded: instance -> ids; absent when not put

  // Calibrates each hit to its amplitude; a negative amplitude is skipped (not handled), and the
  // HEF hits get ids in reverse order, so that the producer's sorting shows.
  class SpyRecHitWorker : public VexelRecHitWorkerBaseClass {
  public:
    SpyRecHitWorker(const edm::ParameterSet& ps, edm::ConsumesCollector iC) : VexelRecHitWorkerBaseClass(ps, iC) {}
    void set(const edm::EventSetup&) override { record("set"); }
    bool run(const edm::Event&, const VexUncalibratedRecHit& h, VexRecHitCollection& out) override {
      record("run:" + std::to_string(h.id().rawId()));
      if (h.amplitude() < 0)
        return false;
      const uint32_t raw = h.id().rawId();
      const uint32_t id = (raw >> 28) == 9 ? 0x9FFFFFFFu - (raw & 0x0FFFFFFFu) : raw;
      out.push_back(VexRecHit(DetId(id), h.amplitude(), h.jitter()));
      return true;
    }

  private:
    static void record(const std::string& s) {
      std::lock_guard<std::mutex> lock(gMutex);
      gCalls.push_back(s);
    }
  };

  // Uncalibrated hits from lists of [raw id, amplitude] pairs, flattened; an absent list puts no product.
  class ListUncalibSource : public edm::stream::EDProducer<> {
  public:
    explicit ListUncalibSource(const edm::ParameterSet& ps) {
      for (const char* s : {"EE", "HEF", "HEB", "Prow"})
        if (ps.exists(s)) {
          lists_.emplace_back(s, ps.getParameter<std::vector<double>>(s));
          produces<VexUncalibratedRecHitCollection>(s);
        }
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      for (const auto& [label, hits] : lists_) {
        auto out = std::make_unique<VexUncalibratedRecHitCollection>();
        for (std::size_t i = 0; i + 1 < hits.size(); i += 2)
          out->push_back(VexUncalibratedRecHit(DetId(uint32_t(hits[i])), float(hits[i + 1]), -1.f, 1.f, -1.f));
        e.put(std::move(out), label);
      }
    }

  private:
    std::vector<std::pair<std::string, std::vector<double>>> lists_;
  };

  // Runs one event; returns the producer's information messages.
  std::vector<std::string> runJob(const std::string& lists) {
    gCalls.clear();
    gProducts.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "services": { "MessageLogger": { "threshold": "INFO" } },
      "modules": {
        "uncalib": { "@type": "ListUncalibSource", )" +
                             lists + R"( },
        "rechits": { "@type": "VexelRecHitProducer", "algo": "SpyRecHitWorker",
          "VexEEuncalibRecHitCollection": "uncalib:EE", "VexHEFuncalibRecHitCollection": "uncalib:HEF",
          "VexHEBuncalibRecHitCollection": "uncalib:HEB", "VexProwuncalibRecHitCollection": "uncalib:Prow",
          "VexEErechitCollection": "ee", "VexHEFrechitCollection": "hef", "VexHEBrechitCollection": "heb",
          "VexProwrechitCollection": "prow" } },
      "path": [ "uncalib", "rechits" ] })";
    const std::vector<std::string> instances{"ee", "hef", "heb", "prow"};
    edm::test::JobHarness job(text);
    for (const auto& instance : instances)
      job.record<VexRecHitCollection>("rechits:" + instance);
    const auto result = job.captureFrom(edm::Severity::Info).run();
    gProducts = edm::test::rawIdsByInstance<VexRecHitCollection>(result.products, 1, "rechits", instances);
    std::vector<std::string> messages;
    for (const auto& m : result.messages)
      if (m.category == "VexelRecHitInfo")
        messages.push_back(m.text);
    return messages;
  }

  TEST(RecHitProducer, WithoutProwThreeProductsAndMessages) {
    const auto messages = runJob(
        R"("EE": [2147483649, 1.0, 2147483650, -1.0], "HEF": [2415919105, 2.0, 2415919106, 3.0],
                  "HEB": [])");
    const std::vector<std::string> expected{"total # Vexee calibrated rechits: 1",
                                            "total # Vexhef calibrated rechits: 2",
                                            "total # Vexheb calibrated rechits: 0"};
    EXPECT_EQ(messages, expected);  // the skipped EE hit is not counted
    EXPECT_EQ(gProducts.size(), 3u);
    EXPECT_EQ(gProducts.count("prow"), 0u);
    // set after the inputs are read and before the first hit; every hit once, in collection order.
    const std::vector<std::string> calls{"set", "run:2147483649", "run:2147483650", "run:2415919105", "run:2415919106"};
    EXPECT_EQ(gCalls, calls);
    // The worker made the HEF hits in falling id order; they come out rising.
    const auto& hef = gProducts["hef"];
    ASSERT_EQ(hef.size(), 2u);
    EXPECT_LT(hef[0], hef[1]);
  }

  TEST(RecHitProducer, EmptyProwFourProductsAndAZeroMessage) {
    const auto messages = runJob(R"("EE": [], "HEF": [], "HEB": [2684354561, 1.0], "Prow": [])");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3], "total # Vexprow calibrated rechits: 0");
    EXPECT_EQ(gProducts.size(), 4u);
    EXPECT_TRUE(gProducts["prow"].empty());
    EXPECT_EQ(gProducts["heb"], std::vector<uint32_t>{2684354561u});
  }

  TEST(RecHitProducer, MissingInputOrWorkerFails) {
    EXPECT_ANY_THROW(runJob(R"("EE": [], "HEF": [])"));
    EXPECT_TRUE(gCalls.empty());  // nothing reached the worker
  }

}  // namespace

EDM_REGISTER_PLUGIN(VexelRecHitWorkerFactory, SpyRecHitWorker, "SpyRecHitWorker");
EDM_REGISTER_MODULE(ListUncalibSource);
