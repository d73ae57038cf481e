#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/ESProducer.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/vfe/test/SimpleTriggerGeometry.h"

namespace {

  // The small trigger geometry of the test detector as the run's trigger geometry.
  class SimpleTriggerGeometryESProducer : public edm::ESProducer {
  public:
    explicit SimpleTriggerGeometryESProducer(const edm::ParameterSet&) {
      setWhatProduced(this, &SimpleTriggerGeometryESProducer::produce);
    }
    std::unique_ptr<VexelTriggerGeometryBase> produce(const CaloGeometryRecord&) {
      return std::make_unique<vfetest::SimpleTriggerGeometry>();
    }
  };

  enum Section { kProw, kEE, kHSi, kHSc, kOther };
  Section sectionOf(uint32_t id) {
    const DetId d(id);
    if (d.det() == DetId::VexelHSc)
      return kHSc;
    if (d.det() != DetId::VexelTrigger)
      return kOther;
    return Section(VexelTriggerDetId(id).subdet());
  }

  struct Seen {
    bool valid = false;
    int firstBX = 99, lastBX = 99;
    std::vector<Section> sections;  // of the trigger cells, in collection order
    std::vector<uint32_t> ids;
  };
  std::mutex gMutex;
  std::map<unsigned long long, std::map<std::string, Seen>> gSeen;

  class TriggerCellRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit TriggerCellRecorder(const edm::ParameterSet& p) {
      for (const auto& tag : p.getParameter<std::vector<edm::InputTag>>("src"))
        tokens_.emplace_back(tag.label(), consumes<BXVector<l1t::VexelTriggerCell>>(tag));
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      std::lock_guard<std::mutex> lock(gMutex);
      for (const auto& [label, token] : tokens_) {
        edm::Handle<BXVector<l1t::VexelTriggerCell>> h;
        Seen s;
        if (e.getByToken(token, h)) {
          s.valid = true;
          s.firstBX = h->getFirstBX();
          s.lastBX = h->getLastBX();
          for (const auto& tc : *h) {
            s.sections.push_back(sectionOf(tc.detId()));
            s.ids.push_back(tc.detId());
          }
        }
        gSeen[e.id().event()][label] = s;
      }
    }

  private:
    std::vector<std::pair<std::string, edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>>>> tokens_;
  };


  std::map<unsigned long long, std::map<std::string, Seen>> runJob(int streams, const std::string& ee,
                                                                   const std::string& fh, const std::string& bh,
                                                                   const std::string& prow) {
    gSeen.clear();
    const std::string dir = std::string(VEXEL_SOURCE_DIR);
    const std::string text = R"({ "process": "TEST", "maxEvents": 5,
      "services": { "RandomNumberGeneratorService": { "seed": 4 } },
      "eventSetup": { "@include": ")" + dir + R"(/platform/geometry/data/GeometryESProducers.json",
        "vexelEEGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelEESensitive", "description": "VexelGeometryTest.json" },
        "vexelHSiGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHESiliconSensitive", "description": "VexelGeometryTest.json" },
        "vexelHScGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelHEScintillatorSensitive", "description": "VexelGeometryTest.json" },
        "vexelProwGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelProwSensitive", "description": "VexelGeometryTest.json" },
        "triggerGeometry": { "@type": "SimpleTriggerGeometryESProducer" } },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 80 },
                                { "eta": 4.4, "phi": 1.0, "energy": 50 } ],
                   "EE": { "noiseOccupancy": 0.02 }, "HEfront": { "noiseOccupancy": 0.02 },
                   "HEback": { "noiseOccupancy": 0.02 }, "Prow": { "noiseOccupancy": 0.02 } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": ")" + ee + R"(", "fhDigis": ")" + fh + R"(",
                 "bhDigis": ")" + bh + R"(",
                 "ProcessorParameters": { "@include": ")" + dir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "prowVfe": { "@type": "ProwVFEProducer", "prowDigis": ")" + prow + R"(",
                     "ProcessorParameters": { "@include": ")" + dir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "record": { "@type": "TriggerCellRecorder",
                    "src": [ "vfe:VexelVFEProcessorSums", "prowVfe:VexelVFEProcessorSums" ] } },
      "path": [ "digis", "vfe", "prowVfe", "record" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", dir + "/platform/geometry/data"), o).run();
    return gSeen;
  }

  TEST(VFEProducers, SectionsInOrderAtCrossingZero) {
    const auto seen = runJob(1, "digis:EE", "digis:HEfront", "digis:HEback", "digis:Prow");
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& [event, products] : seen) {
      const Seen& vexel = products.at("vfe");
      ASSERT_TRUE(vexel.valid);
      EXPECT_EQ(vexel.firstBX, 0);
      EXPECT_EQ(vexel.lastBX, 0);
      // All EE cells, then all front hadronic, then all back hadronic; none missing.
      std::map<Section, int> count;
      for (std::size_t i = 0; i < vexel.sections.size(); ++i) {
        ++count[vexel.sections[i]];
        if (i > 0) {
          EXPECT_LE(vexel.sections[i - 1], vexel.sections[i]) << "event " << event << " position " << i;
        }
      }
      EXPECT_GT(count[kEE], 0);
      EXPECT_GT(count[kHSi], 0);
      EXPECT_GT(count[kHSc], 0);
      EXPECT_EQ(count[kProw] + count[kOther], 0);

      const Seen& prow = products.at("prowVfe");
      ASSERT_TRUE(prow.valid);
      ASSERT_FALSE(prow.sections.empty());
      for (Section s : prow.sections)
        EXPECT_EQ(s, kProw);
    }
  }

  TEST(VFEProducers, SameTriggerCellsOnAnyNumberOfStreams) {
    const auto one = runJob(1, "digis:EE", "digis:HEfront", "digis:HEback", "digis:Prow");
    const auto three = runJob(3, "digis:EE", "digis:HEfront", "digis:HEback", "digis:Prow");
    ASSERT_EQ(one.size(), three.size());
    for (const auto& [event, products] : one)
      for (const auto& [label, s] : products) {
        // The same cells in the same order, whichever stream ran the event before.
        EXPECT_EQ(s.ids, three.at(event).at(label).ids) << label << " event " << event;
      }
  }

  TEST(VFEProducers, MissingInputsAreSkipped) {
    const auto onlyFront = runJob(2, "nothing:EE", "digis:HEfront", "nothing:HEback", "digis:Prow");
    for (const auto& [event, products] : onlyFront) {
      const Seen& vexel = products.at("vfe");
      ASSERT_TRUE(vexel.valid);
      ASSERT_FALSE(vexel.sections.empty());
      for (Section s : vexel.sections)
        EXPECT_EQ(s, kHSi);
    }
    // No input at all: an empty collection is still put under the processor's name.
    const auto none = runJob(1, "nothing:EE", "nothing:HEfront", "nothing:HEback", "nothing:Prow");
    for (const auto& [event, products] : none)
      for (const char* label : {"vfe", "prowVfe"}) {
        EXPECT_TRUE(products.at(label).valid) << label;
        EXPECT_TRUE(products.at(label).ids.empty()) << label;
      }
  }

  TEST(VFEProducers, UnknownProcessorFailsAtConstruction) {
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "modules": { "vfe": { "@type": "VexelVFEProducer", "eeDigis": "a", "fhDigis": "b", "bhDigis": "c",
                            "ProcessorParameters": { "ProcessorName": "NoSuchProcessor" } } },
      "path": [ "vfe" ] })";
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    EXPECT_THROW(edm::JobRunner(edm::ParameterSet::fromJsonText(text), o), vyr::Exception);
  }

}  // namespace

EDM_REGISTER_ES_PRODUCER(SimpleTriggerGeometryESProducer);
EDM_REGISTER_MODULE(TriggerCellRecorder);
