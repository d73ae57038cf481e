#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "platform/dataformats/VexFrameCollection.h"

namespace {

  // Frame counts and a checksum of every section, per event.
  std::mutex gMutex;
  std::map<unsigned long long, std::map<std::string, std::pair<std::size_t, uint64_t>>> gSeen;

  class DigiRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit DigiRecorder(const edm::ParameterSet& p) {
      for (const char* s : {"EE", "HEfront", "HEback", "Prow"})
        tokens_[s] = consumes<VexFrameCollection>(edm::InputTag(p.getParameter<std::string>("src"), s));
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      std::lock_guard<std::mutex> lock(gMutex);
      for (const auto& [name, token] : tokens_) {
        edm::Handle<VexFrameCollection> h;
        if (!e.getByToken(token, h))
          continue;
        uint64_t sum = 0;
        for (const auto& f : *h)
          sum = sum * 31 + f.id().rawId() + f[2].raw();
        gSeen[e.id().event()][name] = {h->size(), sum};
      }
    }

  private:
    std::map<std::string, edm::EDGetTokenT<VexFrameCollection>> tokens_;
  };

  std::map<unsigned long long, std::map<std::string, std::pair<std::size_t, uint64_t>>> runJob(
      int streams, const std::string& digiConfig) {
    gSeen.clear();
    const std::string text = R"({ "process": "TEST", "maxEvents": 6,
      "services": { "RandomNumberGeneratorService": { "seed": 99 } },
      "eventSetup": { "@include": "GeometryESProducers.json",
        "vexelEEGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelEESensitive", "description": "VexelGeometryTest.json" },
        "vexelHSiGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHESiliconSensitive", "description": "VexelGeometryTest.json" },
        "vexelHScGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHEScintillatorSensitive", "description": "VexelGeometryTest.json" },
        "vexelProwGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelProwSensitive", "description": "VexelGeometryTest.json" } },
      "modules": { "digis": { "@type": "SyntheticDigiProducer", )" + digiConfig + R"( },
                   "record": { "@type": "DigiRecorder", "src": "digis" } },
      "path": [ "digis", "record" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", std::string(VEXEL_SOURCE_DIR) + "/platform/geometry/data"),
                   o)
        .run();
    return gSeen;
  }

  const std::string kShowers = R"("showers": [ { "eta": 2.9, "phi": 0.5, "energy": 80 }, { "eta": -4.4, "phi": 1.0, "energy": 40 } ])";

  TEST(SyntheticDigiProducer, FourSectionsSameOnAnyNumberOfStreams) {
    const auto one = runJob(1, kShowers);
    const auto three = runJob(3, kShowers);
    ASSERT_EQ(one.size(), 6u);
    EXPECT_EQ(one, three);
    for (const auto& [event, sections] : one) {
      ASSERT_EQ(sections.size(), 4u) << event;
      for (const auto& [name, seen] : sections)
        EXPECT_GT(seen.first, 0u) << name;
    }
    // Events differ from one another (noise and shower spots are drawn per event).
    EXPECT_NE(one.at(1).at("EE"), one.at(2).at("EE"));
  }

  TEST(SyntheticDigiProducer, DisabledSectionIsNotPut) {
    const auto seen = runJob(2, kShowers + R"(, "HEback": { "enabled": false })");
    for (const auto& [event, sections] : seen) {
      EXPECT_EQ(sections.count("HEback"), 0u);
      EXPECT_EQ(sections.count("EE"), 1u);
    }
  }

}  // namespace

EDM_REGISTER_MODULE(DigiRecorder);
