// The event-setup producers, made by name from job-file parameter sets.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/ESProducer.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/geometry/VexelTopology.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  // Names the small detector whose EE section has four layers, a number the tests below use to
  // tell which description was loaded.
  const char* kTestDescription = "platform/geometry/data/VexelGeometryTest.json";

  // Registers one section producer under the section's own name. The name is pasted into the JSON
  // text without escaping, so it must hold no quotes or backslashes.
  void addSection(edm::EventSetupImpl& es, const std::string& name) {
    auto p = edm::ParameterSet::fromJsonText(std::string(R"({"name": ")") + name + R"(", "description": ")" +
                                             kTestDescription + "\"}");
    es.add(edm::ESProducerFactory::get()->create("VexelGeometryESProducer", p), name);
  }
}  // namespace

TEST(GeometryProducers, SectionsAndCaloGeometry) {
  edm::EventSetupImpl impl;
  const std::vector<std::string> labels = {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                           VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel};
  for (const auto& l : labels)
    addSection(impl, l);
  // With an empty parameter set the producer falls back on its default list of sections, which
  // needs more than the EE one, so the section producers above have to be registered too.
  impl.add(edm::ESProducerFactory::get()->create("CaloGeometryESProducer", edm::ParameterSet::fromJsonText("{}")),
           "calo");
  const edm::EventSetup es = impl.eventSetup();

  const auto ideal = es.get<IdealGeometryRecord>();
  for (const auto& l : labels) {
    edm::ESHandle<VexelGeometry> g;
    edm::ESHandle<VexelBlueprintConstants> c;
    edm::ESHandle<VexelTopology> t;
    ideal.get(l, g);
    ideal.get(l, c);
    ideal.get(l, t);
    // Addresses are compared because the three products must be views of one object chain: the
    // geometry refers to its topology, and the topology to the constants. Equal contents in
    // separate copies would not be enough.
    EXPECT_EQ(&g->topology(), t.product()) << l;
    EXPECT_EQ(&t->dddConstants(), c.product()) << l;
    EXPECT_EQ(c->name(), l);
  }
  edm::ESHandle<CaloGeometry> calo;
  es.get<CaloGeometryRecord>().get(calo);
  edm::ESHandle<VexelGeometry> ee;
  ideal.get(VexelDetectorGeometry::kEELabel, ee);
  // The combined geometry comes from another record but must hold the very object that the section
  // producer delivers.
  EXPECT_EQ(calo->getSubdetectorGeometry(DetId::VexelEE, 0), ee.product());
  const DetId id = ee->getValidDetIds()[10];
  EXPECT_EQ(calo->getPosition(id), ee->getPosition(id));
  EXPECT_EQ(ee->topology().dddConstants().layers(true), 4u);  // the test detector
}

// The name lacks the "Sensitive" ending. It is refused when the producer is created, before any
// data is requested.
TEST(GeometryProducers, UnknownSectionNameIsAConfigurationError) {
  auto p = edm::ParameterSet::fromJsonText(R"({"name": "VexelEE"})");
  EXPECT_THROW_CATEGORY(edm::ESProducerFactory::get()->create("VexelGeometryESProducer", p), "Configuration",
                        "'VexelEE'");
}

TEST(GeometryProducers, MissingSectionGeometryThrowsOnRequest) {
  edm::EventSetupImpl impl;
  addSection(impl, VexelDetectorGeometry::kEELabel);
  impl.add(edm::ESProducerFactory::get()->create("CaloGeometryESProducer", edm::ParameterSet::fromJsonText("{}")),
           "calo");
  const edm::EventSetup es = impl.eventSetup();
  edm::ESHandle<CaloGeometry> calo;
  // Creating and registering the producer raises nothing; the missing sections show up only when
  // the product is first requested.
  EXPECT_THROW(es.get<CaloGeometryRecord>().get(calo), vyr::Exception);
  // Listing only the sections that exist works.
  edm::EventSetupImpl impl2;
  addSection(impl2, VexelDetectorGeometry::kEELabel);
  // An explicit list replaces the default one, so only the EE producer is needed.
  impl2.add(edm::ESProducerFactory::get()->create(
                "CaloGeometryESProducer", edm::ParameterSet::fromJsonText(R"({"sections": ["VexelEESensitive"]})")),
            "calo");
  edm::ESHandle<CaloGeometry> calo2;
  impl2.eventSetup().get<CaloGeometryRecord>().get(calo2);
  EXPECT_NE(calo2->getSubdetectorGeometry(DetId::VexelEE, 0), nullptr);
  // A section that was not listed is simply absent and gives a null pointer.
  EXPECT_EQ(calo2->getSubdetectorGeometry(DetId::VexelHSi, 0), nullptr);
}

// The shared block of the job file builds every producer; a local entry overrides the description.
TEST(GeometryProducers, JobFileBlock) {
  // The local entry has the same key as one in the included block and takes its place. Only the EE
  // section is redirected to the test description; the others keep the default, as the 21 layers
  // of the silicon section show.
  const std::string job = R"({"eventSetup": {"@include": "GeometryESProducers.json",
      "vexelEEGeometry": {"@type": "VexelGeometryESProducer", "name": "VexelEESensitive",
                          "description": "VexelGeometryTest.json"}}})";
  // The include is written without a directory, so the last argument says where to look for it.
  auto pset = edm::ParameterSet::fromJsonText(job, "job.json",
                                              std::string(VEXEL_SOURCE_DIR) + "/platform/geometry/data");
  auto block = pset.getParameter<edm::ParameterSet>("eventSetup");
  edm::EventSetupImpl impl;
  // Each entry names its producer class in "@type". The loop treats every name in the block as a
  // parameter set, so the include directive must already have been replaced by its contents.
  for (const auto& label : block.getParameterNames()) {
    auto p = block.getParameter<edm::ParameterSet>(label);
    impl.add(edm::ESProducerFactory::get()->create(p.getParameter<std::string>("@type"), p), label);
  }
  const auto es = impl.eventSetup();
  edm::ESHandle<VexelGeometry> ee, hsi;
  es.get<IdealGeometryRecord>().get(VexelDetectorGeometry::kEELabel, ee);
  es.get<IdealGeometryRecord>().get(VexelDetectorGeometry::kHSiLabel, hsi);
  EXPECT_EQ(ee->topology().dddConstants().layers(true), 4u);    // test detector
  EXPECT_EQ(hsi->topology().dddConstants().layers(true), 21u);  // default detector
  edm::ESHandle<CaloGeometry> calo;
  es.get<CaloGeometryRecord>().get(calo);
  edm::ESHandle<VexelGeometry> prow;
  es.get<IdealGeometryRecord>().get(VexelDetectorGeometry::kProwLabel, prow);
  // The combined geometry must pick up the overridden EE section and the default Prow one alike.
  EXPECT_EQ(calo->getSubdetectorGeometry(DetId::Forward, Prow), prow.product());
  EXPECT_EQ(calo->getSubdetectorGeometry(DetId::VexelEE, 0), ee.product());
}
