/*
 * Runs small whole jobs in which synthetic digis feed the two front-end producers, and checks the
 * trigger cells each of them puts into the event. runJob fills the four input tags into the job
 * text, records both products and returns them by event and producer label, reduced to a summary
 * with the section of each trigger cell. The tests compare these summaries for section order, for
 * equality across stream counts and for inputs that do not exist. The last test only builds a job
 * and expects that to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ESProducer.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/testing/CollectionSummary.h"
#include "trigger/testing/SimpleTriggerGeometry.h"

namespace {

  // The small trigger geometry of the test detector as the run's trigger geometry.
  class SimpleTriggerGeometryESProducer : public edm::ESProducer {
  public:
    explicit SimpleTriggerGeometryESProducer(const edm::ParameterSet&) {
      setWhatProduced(this, &SimpleTriggerGeometryESProducer::produce);
    }
    // Makes the trigger geometry that both producers fetch in beginRun and hand to their
    // processors.
    std::unique_ptr<VexelTriggerGeometryBase> produce(const CaloGeometryRecord&) {
      return std::make_unique<vfetest::SimpleTriggerGeometry>();
    }
  };

  // The values double as the subdetector numbers that sectionOf casts, and their ascending order
  // from kEE on is the order in which the producer runs its sections. Reordering them would break
  // both the cast and the order check.
  enum Section { kProw, kEE, kHSi, kHSc, kOther };
  Section sectionOf(uint32_t id) {
    const DetId d(id);
    // Has to come before the next check: trigger cells of the tile section carry this detector
    // value, not VexelTrigger, and would otherwise count as kOther.
    if (d.det() == DetId::VexelHSc)
      return kHSc;
    if (d.det() != DetId::VexelTrigger)
      return kOther;
    return Section(VexelTriggerDetId(id).subdet());
  }

  struct Seen : trigger_test::CollectionSummary {
    std::vector<Section> sections;  // of the trigger cells, in collection order
  };
  using Cells = BXVector<l1t::VexelTriggerCell>;
  // Must match the module labels in the job text of runJob; they are also the inner keys of its
  // result.
  const char* const kProducers[] = {"vfe", "prowVfe"};

  Seen summarize(const Cells* h) {
    Seen s;
    static_cast<trigger_test::CollectionSummary&>(s) = trigger_test::summarize(h);
    for (uint32_t id : s.ids)
      s.sections.push_back(sectionOf(id));
    return s;
  }

  // The four strings are input tags, module label before the colon. A label that no module has, as
  // in nothing:EE, yields no digis. Seed and event count are fixed, so two calls differ only in
  // their arguments.
  std::map<unsigned long long, std::map<std::string, Seen>> runJob(int streams, const std::string& ee,
                                                                   const std::string& fh, const std::string& bh,
                                                                   const std::string& prow) {
    const std::string dir = std::string(VEXEL_SOURCE_DIR);
    const std::string text = R"({ "process": "TEST", "maxEvents": 5,
      "services": { "RandomNumberGeneratorService": { "seed": 4 } },
      "eventSetup": { "@include": "GeometryESProducersTest.json",
        "triggerGeometry": { "@type": "SimpleTriggerGeometryESProducer" } },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 80 },
                                { "eta": 4.4, "phi": 1.0, "energy": 50 } ],
                   "EE": { "noiseOccupancy": 0.02 }, "HEfront": { "noiseOccupancy": 0.02 },
                   "HEback": { "noiseOccupancy": 0.02 }, "Prow": { "noiseOccupancy": 0.02 } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": ")" +
                             ee + R"(", "fhDigis": ")" + fh + R"(",
                 "bhDigis": ")" +
                             bh + R"(",
                 "ProcessorParameters": { "@include": ")" +
                             dir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "prowVfe": { "@type": "ProwVFEProducer", "prowDigis": ")" +
                             prow + R"(",
                     "ProcessorParameters": { "@include": ")" +
                             dir + R"(/trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } } },
      "path": [ "digis", "vfe", "prowVfe" ] })";
    edm::test::JobHarness job(text, dir + "/platform/geometry/data");
    // Has to precede run(): the products to keep are named up front, by producer label and the
    // processor name they are put under.
    for (const char* label : kProducers)
      job.record<Cells>(std::string(label) + ":VexelVFEProcessorSums");
    const auto products = job.streams(streams).run().products;
    std::map<unsigned long long, std::map<std::string, Seen>> seen;
    for (auto event : products.events())
      for (const char* label : kProducers)
        seen[event][label] = summarize(products.find<Cells>(event, std::string(label) + ":VexelVFEProcessorSums"));
    return seen;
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
          // Section values may repeat but not fall: 1, 1, 2, 3 passes, 1, 2, 1 does not.
          EXPECT_LE(vexel.sections[i - 1], vexel.sections[i]) << "event " << event << " position " << i;
        }
      }
      EXPECT_GT(count[kEE], 0);
      EXPECT_GT(count[kHSi], 0);
      EXPECT_GT(count[kHSc], 0);
      EXPECT_EQ(count[kProw] + count[kOther], 0);

      const Seen& prow = products.at("prowVfe");
      ASSERT_TRUE(prow.valid);
      // Without this an empty collection would pass the loop below unnoticed.
      ASSERT_FALSE(prow.sections.empty());
      for (Section s : prow.sections)
        EXPECT_EQ(s, kProw);
    }
  }

  TEST(VFEProducers, SameTriggerCellsOnAnyNumberOfStreams) {
    // With several streams events may finish in any order, so products are matched by event
    // number, not by position.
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
        // Being valid with no ids tells an empty collection that was put from one that was never
        // put.
        EXPECT_TRUE(products.at(label).valid) << label;
        EXPECT_TRUE(products.at(label).ids.empty()) << label;
      }
  }

  TEST(VFEProducers, UnknownProcessorFailsAtConstruction) {
    // The inputs a, b and c need not exist and no geometry is configured, since the unknown name
    // has to fail while the module is being constructed, before any event.
    const std::string text = R"({ "process": "TEST", "maxEvents": 1,
      "modules": { "vfe": { "@type": "VexelVFEProducer", "eeDigis": "a", "fhDigis": "b", "bhDigis": "c",
                            "ProcessorParameters": { "ProcessorName": "NoSuchProcessor" } } },
      "path": [ "vfe" ] })";
    EXPECT_THROW(edm::test::JobHarness(text).build(), vyr::Exception);
  }

}  // namespace

// The registered name is the @type used in the job text of runJob; without it that job could not
// create its trigger geometry.
EDM_REGISTER_ES_PRODUCER(SimpleTriggerGeometryESProducer);
