// The "autoEncoder" method in a whole job: synthetic digis through the front end to the
// concentrator producer, on the built-in detector and its trigger geometry, with the
// convolutional graph pair.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

namespace {

  struct Seen {
    std::vector<l1t::VexelTriggerCell> input, cells;
    std::vector<l1t::VexelConcentratorData> words;
    std::size_t sums = 0;
  };
  std::mutex gMutex;
  std::map<unsigned long long, Seen> gSeen;

  class AutoEncoderJobRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit AutoEncoderJobRecorder(const edm::ParameterSet& p)
        : input_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("input"))),
          cells_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("output"))),
          sums_(consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("output"))),
          words_(consumes<BXVector<l1t::VexelConcentratorData>>(p.getParameter<edm::InputTag>("output"))) {}
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      edm::Handle<BXVector<l1t::VexelTriggerCell>> in, cells;
      edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
      edm::Handle<BXVector<l1t::VexelConcentratorData>> words;
      Seen s;
      if (e.getByToken(input_, in))
        s.input.assign(in->begin(), in->end());
      if (e.getByToken(cells_, cells))
        s.cells.assign(cells->begin(), cells->end());
      if (e.getByToken(sums_, sums))
        s.sums = sums->size();
      if (e.getByToken(words_, words))
        s.words.assign(words->begin(), words->end());
      std::lock_guard<std::mutex> lock(gMutex);
      gSeen[e.id().event()] = s;
    }

  private:
    edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>> input_, cells_;
    edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>> sums_;
    edm::EDGetTokenT<BXVector<l1t::VexelConcentratorData>> words_;
  };

  const std::string kDir = VEXEL_SOURCE_DIR;

  // The autoencoder's parameters: the convolutional pair, one input per cell index.
  std::string autoEncoderParameters() {
    std::string remap;
    for (int i = 0; i < 48; ++i) {
      if (i > 0)
        remap += ',';
      remap += std::to_string(i);
    }
    return R"(, "Method": ["autoEncoder", "autoEncoder", "thresholdSelect"],
      "cellRemap": [)" + remap + R"(], "cellRemapNoDuplicates": [)" + remap + R"(],
      "encoderShape": [1, 4, 4, 3], "decoderShape": [1, 16],
      "nBitsPerInput": 8, "maxBitsPerOutput": 9,
      "bitsPerLink": [0, 1, 3, 5, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9],
      "modelFiles": [ { "encoderModelFile": "platform/nn/data/conv_encoder.pb",
                        "decoderModelFile": "platform/nn/data/conv_decoder.pb" } ],
      "linkToGraphMap": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      "zeroSuppresionThreshold": 0.0, "bitShiftNormalization": true,
      "saveEncodedValues": true, "preserveModuleSum": true)";
  }

  std::string jobText(int events) {
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "services": { "RandomNumberGeneratorService": { "seed": 5 } },
      "eventSetup": { "@include": [ ")" + kDir + R"(/platform/geometry/data/GeometryESProducers.json",
                                    ")" + kDir + R"(/trigger/frontend/geometry/data/TriggerGeometryESProducer.json" ] },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.1, "phi": 0.5, "energy": 200 }, { "eta": -2.4, "phi": 2.0, "energy": 150 } ],
                   "EE": { "noiseOccupancy": 0.01 }, "HEfront": { "noiseOccupancy": 0.01 },
                   "HEback": { "noiseOccupancy": 0.01 }, "Prow": { "noiseOccupancy": 0.0 } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": "digis:EE", "fhDigis": "digis:HEfront", "bhDigis": "digis:HEback",
                 "ProcessorParameters": { "@include": ")" + kDir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "concentrator": { "@type": "VexelConcentratorProducer", "InputTriggerCells": "vfe:VexelVFEProcessorSums",
                 "ProcessorParameters": { "@include": ")" + kDir + R"(/trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json")" +
           autoEncoderParameters() + R"( } },
        "record": { "@type": "AutoEncoderJobRecorder", "input": "vfe:VexelVFEProcessorSums",
                    "output": "concentrator:VexelConcentratorProcessorSelection" } },
      "path": [ "digis", "vfe", "concentrator", "record" ] })";
  }

  std::map<unsigned long long, Seen> runJob(int streams, int events) {
    gSeen.clear();
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::test::LogCapture capture(edm::Severity::Warning);
    edm::JobRunner(edm::ParameterSet::fromJsonText(jobText(events), "job.json", kDir), o).run();
    for (const auto& m : capture.messages())
      ADD_FAILURE() << "unexpected message " << m.category << ": " << m.text;
    return gSeen;
  }

  bool silicon(uint32_t id) { return DetId(id).det() == DetId::VexelTrigger; }

  TEST(AutoEncoderJob, SiliconModulesEncodedScintillatorThresholded) {
    const auto seen = runJob(2, 3);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [event, s] : seen) {
      SCOPED_TRACE(event);
      std::set<uint32_t> wafers;  // silicon modules of the input, as the id of their cell (0, 0)
      double siliconIn = 0, siliconOut = 0;
      for (const auto& tc : s.input)
        if (silicon(tc.detId())) {
          wafers.insert(tc.detId() & ~0xFFu);
          siliconIn += tc.mipPt();
        }
      ASSERT_FALSE(wafers.empty());
      for (const auto& tc : s.cells)
        if (silicon(tc.detId())) {
          siliconOut += tc.mipPt();
          EXPECT_TRUE(wafers.count(tc.detId() & ~0xFFu)) << tc.detId();
          EXPECT_GT(tc.mipPt(), 0.);
        } else {
          EXPECT_GE(tc.mipPt(), 2.);  // the scintillator section's threshold selection
        }
      // Sixteen words per silicon module with energy, each on its module's cell (0, 0).
      EXPECT_EQ(s.words.size() % 16, 0u);
      EXPECT_GT(s.words.size(), 0u);
      EXPECT_LE(s.words.size(), 16 * wafers.size());
      for (std::size_t w = 0; w < s.words.size(); ++w) {
        EXPECT_EQ(s.words[w].index(), w % 16);
        EXPECT_TRUE(wafers.count(s.words[w].detId())) << s.words[w].detId();
      }
      EXPECT_GT(s.sums, 0u);  // from the rejected scintillator cells
      // Module sums are kept by the rescaling; only rebuilt cells that are not trigger cells of
      // a partial wafer can lose energy.
      EXPECT_LE(siliconOut, siliconIn * (1 + 1e-9));
      EXPECT_GT(siliconOut, 0.5 * siliconIn);
    }
  }

}  // namespace

EDM_REGISTER_MODULE(AutoEncoderJobRecorder);
