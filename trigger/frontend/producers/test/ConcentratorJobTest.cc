#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

// Jobs from synthetic digis through the front end to the concentrator, on the built-in detector
// with its trigger geometry, for every concentrator method.

namespace {

  struct Seen {
    bool valid = false;
    int firstBX = 99, lastBX = 99;
    std::vector<uint32_t> ids;
    std::vector<double> mipPt;
    std::vector<int> hwPt;
    double mipSum = 0;
  };
  struct EventSeen {
    Seen input, cells, sums;
    bool dataValid = false;
    std::size_t words = 0;
  };
  std::mutex gMutex;
  std::map<unsigned long long, EventSeen> gSeen;

  template <typename T>
  Seen record(const edm::Handle<BXVector<T>>& h, bool found) {
    Seen s;
    if (!found)
      return s;
    s.valid = true;
    s.firstBX = h->getFirstBX();
    s.lastBX = h->getLastBX();
    for (const auto& x : *h) {
      s.ids.push_back(x.detId());
      s.mipPt.push_back(x.mipPt());
      s.hwPt.push_back(x.hwPt());
      s.mipSum += x.mipPt();
    }
    return s;
  }

  class ConcentratorRecorder : public edm::one::EDAnalyzer<> {
  public:
    explicit ConcentratorRecorder(const edm::ParameterSet& p)
        : input_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("input"))),
          cells_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("output"))),
          sums_(consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("output"))),
          data_(consumes<BXVector<l1t::VexelConcentratorData>>(p.getParameter<edm::InputTag>("output"))) {}
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      std::lock_guard<std::mutex> lock(gMutex);
      EventSeen s;
      edm::Handle<BXVector<l1t::VexelTriggerCell>> in, cells;
      edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
      edm::Handle<BXVector<l1t::VexelConcentratorData>> data;
      s.input = record(in, e.getByToken(input_, in));
      s.cells = record(cells, e.getByToken(cells_, cells));
      s.sums = record(sums, e.getByToken(sums_, sums));
      s.dataValid = e.getByToken(data_, data);
      if (s.dataValid)
        s.words = data->size();
      gSeen[e.id().event()] = s;
    }

  private:
    edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>> input_, cells_;
    edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>> sums_;
    edm::EDGetTokenT<BXVector<l1t::VexelConcentratorData>> data_;
  };

  const std::string kDir = VEXEL_SOURCE_DIR;

  std::string jobText(const std::string& overrides, int events) {
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "services": { "RandomNumberGeneratorService": { "seed": 11 } },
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
           overrides + R"( } },
        "record": { "@type": "ConcentratorRecorder", "input": "vfe:VexelVFEProcessorSums",
                    "output": "concentrator:VexelConcentratorProcessorSelection" } },
      "path": [ "digis", "vfe", "concentrator", "record" ] })";
  }

  std::map<unsigned long long, EventSeen> runJob(const std::string& overrides, int streams = 2, int events = 3) {
    gSeen.clear();
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::test::LogCapture capture(edm::Severity::Warning);
    edm::JobRunner(edm::ParameterSet::fromJsonText(jobText(overrides, events), "job.json", kDir), o).run();
    // Every trigger cell of the front end lies on a wafer the trigger geometry knows.
    EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 0u);
    for (const auto& m : capture.messages())
      ADD_FAILURE() << "unexpected message " << m.category << ": " << m.text;
    return gSeen;
  }

  void expectProducts(const EventSeen& s) {
    ASSERT_TRUE(s.input.valid);
    ASSERT_TRUE(s.cells.valid);
    ASSERT_TRUE(s.sums.valid);
    ASSERT_TRUE(s.dataValid);
    EXPECT_FALSE(s.input.ids.empty());
    EXPECT_EQ(s.cells.firstBX, 0);
    EXPECT_EQ(s.cells.lastBX, 0);
    EXPECT_EQ(s.sums.firstBX, 0);
    EXPECT_EQ(s.sums.lastBX, 0);
    EXPECT_EQ(s.words, 0u);
  }

  TEST(ConcentratorJob, ThresholdSelection) {
    const auto seen = runJob("");
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      ASSERT_FALSE(s.cells.ids.empty());
      for (double e : s.cells.mipPt)
        EXPECT_GE(e, 2.0);
      EXPECT_LT(s.cells.ids.size(), s.input.ids.size());
      EXPECT_FALSE(s.sums.ids.empty());
      // Nothing is lost: selected cells plus the sums of the rejected ones make the input.
      EXPECT_NEAR(s.cells.mipSum + s.sums.mipSum, s.input.mipSum, 1e-6 * s.input.mipSum) << event;
      EXPECT_EQ(std::set<uint32_t>(s.sums.ids.begin(), s.sums.ids.end()).size(), s.sums.ids.size());
    }
  }

  TEST(ConcentratorJob, BestChoiceSelection) {
    const auto seen = runJob(R"(, "Method": ["bestChoiceSelect", "bestChoiceSelect", "bestChoiceSelect"])");
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      EXPECT_FALSE(s.cells.ids.empty());
      EXPECT_LE(s.cells.ids.size(), s.input.ids.size());
      EXPECT_NEAR(s.cells.mipSum + s.sums.mipSum, s.input.mipSum, 1e-6 * s.input.mipSum) << event;
    }
  }

  TEST(ConcentratorJob, SuperTriggerCellsEveryDivision) {
    for (const char* division : {"superTriggerCell", "equalShare", "oneBitFraction"}) {
      const auto seen = runJob(std::string(R"(, "Method": ["superTriggerCellSelect", "superTriggerCellSelect", "superTriggerCellSelect"],
                                              "type_energy_division": ")") + division + "\"");
      for (const auto& [event, s] : seen) {
        expectProducts(s);
        EXPECT_FALSE(s.cells.ids.empty()) << division;
        EXPECT_TRUE(s.sums.ids.empty()) << division;
        if (std::string(division) == "superTriggerCell") {
          EXPECT_LE(s.cells.ids.size(), s.input.ids.size());
        }
      }
    }
  }

  TEST(ConcentratorJob, MixedMethodsWithCoarsening) {
    const auto seen = runJob(R"(, "Method": ["superTriggerCellSelect", "thresholdSelect", "noSelection"],
                                 "coarsenTriggerCells": [0, 1, 0], "fixedDataSizePerVexROC": true,
                                 "allTrigCellsInTrigSums": true)");
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      EXPECT_FALSE(s.cells.ids.empty());
      EXPECT_FALSE(s.sums.ids.empty());
    }
  }

  TEST(ConcentratorJob, NoSelectionPassesEverything) {
    const auto seen = runJob(R"(, "Method": ["noSelection", "noSelection", "noSelection"])", 1, 2);
    for (const auto& [event, s] : seen) {
      expectProducts(s);
      std::multiset<uint32_t> a(s.input.ids.begin(), s.input.ids.end()), b(s.cells.ids.begin(), s.cells.ids.end());
      EXPECT_EQ(a, b);
      EXPECT_TRUE(s.sums.ids.empty());
    }
  }

  TEST(ConcentratorJob, SameOutputOnAnyNumberOfStreams) {
    const auto one = runJob(R"(, "Method": ["superTriggerCellSelect", "bestChoiceSelect", "thresholdSelect"])", 1);
    const auto three = runJob(R"(, "Method": ["superTriggerCellSelect", "bestChoiceSelect", "thresholdSelect"])", 3);
    ASSERT_EQ(one.size(), three.size());
    for (const auto& [event, s] : one) {
      std::multiset<uint32_t> a(s.cells.ids.begin(), s.cells.ids.end());
      std::multiset<uint32_t> b(three.at(event).cells.ids.begin(), three.at(event).cells.ids.end());
      EXPECT_EQ(a, b) << event;
      EXPECT_NEAR(s.sums.mipSum, three.at(event).sums.mipSum, 1e-9) << event;
    }
  }

  TEST(ConcentratorJob, SummaryShowsSelectedCellsAndSums) {
    std::string text = jobText("", 2);
    const std::string path = R"("path": [ "digis", "vfe", "concentrator", "record" ])";
    text.replace(text.find(path), path.size(),
                 R"("path": [ "digis", "vfe", "concentrator", "record", "summary" ])");
    const std::string modules = R"("modules": {)";
    text.replace(text.find(modules), modules.size(),
                 R"("modules": { "summary": { "@type": "VexelConcentratorSummaryAnalyzer",
                       "triggerCells": "concentrator:VexelConcentratorProcessorSelection",
                       "triggerSums": "concentrator:VexelConcentratorProcessorSelection",
                       "concentratorData": "concentrator:VexelConcentratorProcessorSelection" },)");
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    gSeen.clear();
    testing::internal::CaptureStdout();
    edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", kDir), o).run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Concentrator summary: 2 events"), std::string::npos) << out;
    EXPECT_NE(out.find("selected trigger cells"), std::string::npos) << out;
    EXPECT_NE(out.find("module trigger sums"), std::string::npos) << out;
    EXPECT_NE(out.find("HEback (scintillator)"), std::string::npos) << out;
    EXPECT_NE(out.find("concentrator data words: 0"), std::string::npos) << out;
    // The totals line of the selected cells counts what the recorder saw.
    std::size_t selected = 0;
    for (const auto& [event, s] : gSeen)
      selected += s.cells.ids.size();
    const auto line = out.find("  all", out.find("selected trigger cells"));
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(std::stoull(out.substr(line + 5)), selected) << out;
  }

  TEST(ConcentratorJob, ConfigurationErrorsStopTheJobAtConstruction) {
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    for (const char* overrides : {R"(, "Method": ["autoEncoder", "thresholdSelect", "thresholdSelect"])",
                                  R"(, "coarsenTriggerCells": [0, 0, 3])", R"(, "ProcessorName": "NoSuchProcessor")"}) {
      EXPECT_THROW(edm::JobRunner(edm::ParameterSet::fromJsonText(jobText(overrides, 1), "job.json", kDir), o),
                   vyr::Exception)
          << overrides;
    }
    // A missing input collection fails the event with the framework's not-found error.
    std::string text = jobText("", 1);
    const std::string input = R"("InputTriggerCells": "vfe:VexelVFEProcessorSums")";
    text.replace(text.find(input), input.size(), R"("InputTriggerCells": "nothing:here")");
    try {
      edm::JobRunner(edm::ParameterSet::fromJsonText(text, "job.json", kDir), o).run();
      ADD_FAILURE() << "no exception";
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "ProductNotFound") << e.what();
    }
  }

}  // namespace

EDM_REGISTER_MODULE(ConcentratorRecorder);
