// The trigger tools: the id-kind table, layer counts, positions, layer z, and the event setup.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "platform/framework/ESProducer.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {
  // Written out rather than taken from VexelTriggerTools::kNoLayer, so that a change of that
  // constant fails the table.
  constexpr unsigned kNone = 0xFFFFFFFF;

  // Owns everything the tools point to. The tools keep a raw pointer to the geometry, which is
  // built from the detector, so the members are declared in order of dependence and destroyed in
  // reverse. Tools taken from a fixture must not be used after it is gone.
  struct Fixture {
    std::shared_ptr<const VexelDetectorGeometry> detector = vexel::test::testDetector();
    std::unique_ptr<VexelTriggerGeometryBase> geometry;
    VexelTriggerTools tools;
    explicit Fixture(bool withProw = true) {
      geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(), withProw);
      tools.setGeometry(geometry.get());
    }
    // Reads the expected z straight from the detector constants of a labelled section, without
    // passing through the section choice in getLayerZ that is under test.
    double z(const char* label, int layer) const { return detector->constants(label)->waferZ(layer, true); }
  };

  // Runs f and returns "category: message" of the exception it throws, or an empty string when it
  // throws nothing, so one string comparison checks both that an error occurs and what it says.
  // Exceptions of unrelated types are not caught and fail the test.
  template <typename F>
  std::string errorOf(F&& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.category() + ": " + e.message();
    }
    return "";
  }
}  // namespace

TEST(VexelTriggerTools, IdKindTable) {
  // One id with the expected answer of each query. The id is held as a raw number, so the tools
  // see only its bits and not the class that built it.
  struct Case {
    const char* kind;
    unsigned id;
    unsigned layer, layerWithOffset;  // the test detector has 4 EE layers
    bool em, prow, silicon;
    int side, thickness, subdetType;
  };
  // Layers with offset add 4 to hadronic and scintillator ids, so HSi layer 5 becomes 9, while EE
  // and Prow cells and trigger cells keep their layer. The Prow rows lie on both sides of the
  // limit after layer 6, where the electromagnetic flag turns false. A trigger module with section
  // code 0 is decoded as hadronic silicon, so its layer 3 becomes 7.
  const Case cases[] = {
      {"EE cell", VexSiliconDetId(DetId::VexelEE, -1, 2, 7, 1, 2, 3, 4), 7, 7, true, false, true, -1, 2, 0},
      {"HSi cell", VexSiliconDetId(DetId::VexelHSi, 1, 1, 5, -1, 2, 3, 4), 5, 9, false, false, true, 1, 1, 1},
      {"tile", VexScintillatorDetId(1, 12, -7, 5), 12, 16, false, false, false, -1, 3, 2},
      {"scintillator module", VexScintillatorDetId(0, 3, 2, 2), 3, 7, false, false, false, 1, 3, 2},
      {"Prow cell, layer 6", ProwDetId(1, 1, 6, 1, 1, 2, 2), 6, 6, true, true, false, 1, 3, 2},
      {"Prow module, layer 7", ProwDetId(-1, 0, 7, 1, 1, 0, 0), 7, 7, false, true, false, -1, 3, 2},
      {"trigger module EE", VexelTriggerModuleDetId(1, -1, 2, 9, 1, 3, 4), 9, 9, true, false, true, -1, 2, 0},
      {"trigger module HSi", VexelTriggerModuleDetId(2, 1, 1, 9, 0, 3, 4), 9, 13, false, false, true, 1, 1, 1},
      {"trigger module Prow", VexelTriggerModuleDetId(0, 1, 1, 3, 0, 3, 4), 3, 7, false, false, true, 1, 1, 1},
      {"trigger module HSc", VexelTriggerModuleDetId(3, 1, 1, 9, 0, 3, 4), 9, 13, false, false, false, 1, 3, 2},
      {"silicon module EE", VexelDetId(3, 1, 2, 1, 17, 255), kNone, kNone, false, false, false, 0, 3, 2},
      {"silicon module HSi", VexelDetId(4, -1, 2, 1, 17, 255), kNone, kNone, false, false, false, 0, 3, 2},
      {"trigger cell EE", VexelTriggerDetId(1, -1, 1, 13, 1, 1, 2, 2), 13, 13, true, false, true, -1, 1, 0},
      {"trigger cell HSi", VexelTriggerDetId(2, 1, 0, 4, 1, 1, 2, 2), 4, 8, false, false, true, 1, 0, 1},
      {"Prow trigger cell, layer 6", ProwTriggerDetId(1, 1, 6, 1, 1, 2, 2), 6, 6, true, true, true, 1, 1, 0},
      {"Prow trigger cell, layer 8", ProwTriggerDetId(-1, 0, 8, 1, 1, 2, 2), 8, 8, false, true, true, -1, 0, 1},
      {"scintillator-coded trigger cell", VexelTriggerDetId(3, -1, 1, 4, 1, 1, 2, 2), kNone, kNone, false, false, false,
       0, 3, 2},
      {"other detector", DetId(DetId::Ecal, 1).rawId() | 0x1234, kNone, kNone, false, false, false, 0, 3, 2},
  };
  Fixture f;
  const VexelTriggerTools bare;  // bit decoding needs no event setup
  for (const Case& c : cases) {
    const DetId id(c.id);
    // Both objects must give the same answers, with or without a geometry. The cast gives the list
    // a single pointer type, since f.tools is not const and bare is. layerWithOffset is checked
    // outside this loop because bare has no EE layer count: it would give 5 instead of 9 for the
    // HSi cell.
    for (const VexelTriggerTools* t : {static_cast<const VexelTriggerTools*>(&f.tools), &bare}) {
      EXPECT_EQ(t->layer(id), c.layer) << c.kind;
      EXPECT_EQ(t->isEm(id), c.em) << c.kind;
      EXPECT_EQ(t->isProw(id), c.prow) << c.kind;
      EXPECT_EQ(t->isSilicon(id), c.silicon) << c.kind;
      EXPECT_EQ(t->zside(id), c.side) << c.kind;
      EXPECT_EQ(t->thicknessIndex(id), c.thickness) << c.kind;
      EXPECT_EQ(t->getSubDetectorType(id), c.subdetType) << c.kind;
    }
    // An id without a layer keeps "no layer" instead of wrapping onto EE layers - 1.
    EXPECT_EQ(f.tools.layerWithOffset(id), c.layerWithOffset) << c.kind;
  }
}

TEST(VexelTriggerTools, LayerCounts) {
  // A default-constructed object answers with zero counts instead of throwing, because layers()
  // never touches the geometry.
  const VexelTriggerTools bare;
  EXPECT_EQ(bare.layers(ForwardEmpty), 0u);
  EXPECT_EQ(bare.getTriggerGeometry(), nullptr);

  Fixture four(true);
  EXPECT_EQ(four.tools.layers(VexEE), 4u);
  EXPECT_EQ(four.tools.layers(VexHEF), 4u);
  EXPECT_EQ(four.tools.layers(VexHEB), 2u);
  EXPECT_EQ(four.tools.layers(Prow), 8u);  // the four-section geometry carries the Prow flag
  EXPECT_EQ(four.tools.layers(ForwardEmpty), 8u);
  // Neither this value nor DetId::VexelTrigger below names a section, so both end in the default
  // branch.
  EXPECT_EQ(four.tools.layers(VexTrigger), 0u);
  EXPECT_EQ(four.tools.layers(DetId::VexelEE), 4u);
  EXPECT_EQ(four.tools.layers(DetId::VexelHSi), 4u);
  EXPECT_EQ(four.tools.layers(DetId::VexelHSc), 2u);
  EXPECT_EQ(four.tools.layers(DetId::VexelTrigger), 0u);

  // Without a Prow geometry refreshLayers leaves the Prow count at the 0 set by the constructor.
  // The total is unaffected, since it adds EE and silicon hadronic layers only.
  Fixture three(false);
  EXPECT_EQ(three.tools.layers(Prow), 0u);            // ForwardSubdetector 6: the Prow count
  EXPECT_EQ(three.tools.layers(DetId::Forward), 8u);  // DetId::Detector 6: the total
}

TEST(VexelTriggerTools, PositionsOfTriggerCells) {
  Fixture f;
  const DetId eeCell = f.detector->geometry(VexelDetectorGeometry::kEELabel)->getValidDetIds().front();
  // The geometry is set here, so the error comes from the detector code of the id alone.
  EXPECT_EQ(errorOf([&] { f.tools.getTCPosition(eeCell); }),
            "vexel::VexelTriggerTools: method getTCPosition called for DetId not belonging to a TC");
  // Only the EE code is refused by the tools themselves; a silicon hadronic cell id is passed on
  // to the geometry.
  const DetId hsiCell = f.detector->geometry(VexelDetectorGeometry::kHSiLabel)->getValidDetIds().front();
  EXPECT_NO_THROW(f.tools.getTCPosition(hsiCell));

  // The trigger cell that holds the EE cell refused above has an id that passes the check.
  const DetId tc(f.geometry->getTriggerCellFromCell(eeCell.rawId()));
  const GlobalPoint p = f.tools.getTCPosition(tc);
  EXPECT_EQ(p, f.geometry->getTriggerCellPosition(tc.rawId()));
  // A vertex other than the default 0 is used here and for pT, so a vertex that is not passed on
  // would change the result and fail the comparison.
  EXPECT_FLOAT_EQ(f.tools.getTCEta(tc, 1.f), f.tools.getEta(p, 1.f));
  EXPECT_FLOAT_EQ(f.tools.getTCPhi(tc), f.tools.getPhi(p));
  EXPECT_FLOAT_EQ(f.tools.getTCPt(tc, 3.f, 1.f), f.tools.getPt(p, 3.f, 1.f));

  // Without an event setup there is no geometry: a clear error, not a null pointer.
  const VexelTriggerTools bare;
  // rfind with position 0 can match only at the start, so 0 means that the message begins with
  // this text. Any other message gives npos.
  EXPECT_EQ(
      errorOf([&] { bare.getTCPosition(tc); }).rfind("vexel::VexelTriggerTools: method getTCPosition called before", 0),
      0u);
}

TEST(VexelTriggerTools, EtaPhiPtOfPoints) {
  struct Case {
    GlobalPoint p;
    float zOffset, eta, phi;
  };
  // The first three points have r = 5. z = 10 gives asinh(2), and an offset of 5 leaves z = 5 and
  // gives asinh(1). The third point mirrors the first, which flips eta and puts phi in the third
  // quadrant, where a plain atan(y / x) would lose the signs. The last has z = 0, so eta is 0 and
  // pT equals the full value.
  const Case cases[] = {{{3, 4, 10}, 0, std::asinh(2.f), std::atan2(4.f, 3.f)},
                        {{3, 4, 10}, 5, std::asinh(1.f), std::atan2(4.f, 3.f)},
                        {{-3, -4, -10}, 0, -std::asinh(2.f), std::atan2(-4.f, -3.f)},
                        {{0, 2, 0}, 0, 0.f, std::atan2(2.f, 0.f)}};
  // No geometry is set, because these functions use only the point they are given.
  const VexelTriggerTools t;
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(t.getEta(c.p, c.zOffset), c.eta);
    EXPECT_FLOAT_EQ(t.getPhi(c.p), c.phi);
    // In the second case cosh(asinh(1)) is sqrt(2), so a value of 7 gives a pT of about 4.95.
    EXPECT_FLOAT_EQ(t.getPt(c.p, 7.f, c.zOffset), 7.f / std::cosh(c.eta));
  }
}

TEST(VexelTriggerTools, LayerZ) {
  Fixture f;
  struct Case {
    int subdetector;
    unsigned layer;
    double z;
  };
  // Each section is asked for by both of its enum numbers where it has two. The last three rows
  // name no section and must give 0.
  const Case cases[] = {
      {VexEE, 2, f.z(VexelDetectorGeometry::kEELabel, 2)},
      {DetId::VexelEE, 3, f.z(VexelDetectorGeometry::kEELabel, 3)},
      {VexHEF, 1, f.z(VexelDetectorGeometry::kHSiLabel, 1)},
      {DetId::VexelHSi, 4, f.z(VexelDetectorGeometry::kHSiLabel, 4)},
      {VexHEB, 3, f.z(VexelDetectorGeometry::kHScLabel, 3)},
      {DetId::VexelHSc, 4, f.z(VexelDetectorGeometry::kHScLabel, 4)},
      {Prow, 5, f.z(VexelDetectorGeometry::kProwLabel, 5)},
      {DetId::Tracker, 1, 0},
      {DetId::VexelTrigger, 1, 0},
      {VexTrigger, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(f.tools.getLayerZ(c.subdetector, c.layer), float(c.z)) << c.subdetector << " " << c.layer;
  // The comparisons above would also hold if both sides were 0, so one z is checked to be a real,
  // positive position.
  EXPECT_GT(f.tools.getLayerZ(VexEE, 2), 0.f);

  // Layers with offset: EE first, then the silicon hadronic layers; beyond them 0, not a tile z.
  EXPECT_FLOAT_EQ(f.tools.getLayerZ(4u), float(f.z(VexelDetectorGeometry::kEELabel, 4)));
  // Layer 5 is the first one past the 4 EE layers, so 5 - 4 = 1 is looked up in the silicon
  // hadronic section. This is where a shift by one would show.
  EXPECT_FLOAT_EQ(f.tools.getLayerZ(5u), float(f.z(VexelDetectorGeometry::kHSiLabel, 1)));
  EXPECT_FLOAT_EQ(f.tools.getLayerZ(8u), float(f.z(VexelDetectorGeometry::kHSiLabel, 4)));
  EXPECT_EQ(f.tools.getLayerZ(9u), 0.f);

  // Prow without a Prow section: 0 rather than a null section.
  Fixture three(false);
  EXPECT_EQ(three.tools.getLayerZ(Prow, 5), 0.f);
}

TEST(VexelTriggerTools, SimToRecoKeepsIdsOfTheBuiltInLayouts) {
  Fixture f;
  // Needs no geometry: the mode is read from the topology passed in, not from the cached pointer.
  const VexelTriggerTools t;
  // One silicon and one scintillator section, so that both sorts of layout are shown to fall
  // inside the accepted range of modes.
  for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHScLabel}) {
    const auto& topology = f.detector->geometry(label)->topology();
    const DetId id = f.detector->geometry(label)->getValidDetIds().front();
    EXPECT_EQ(t.simToReco(id, topology), id.rawId()) << label;
  }
}

TEST(VexelTriggerTools, EventSetupFetchesTheTriggerGeometry) {
  edm::EventSetupImpl impl;
  for (const char* l : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                        VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel}) {
    // Builds a small JSON object with a name and a description. The raw string pieces keep the
    // inner quotes readable, and the last piece closes the description and the object.
    auto p = edm::ParameterSet::fromJsonText(std::string(R"({"name": ")") + l + R"(", "description": ")" +
                                             VexelDetectorGeometry::kTestDescription + "\"}");
    impl.add(edm::ESProducerFactory::get()->create("VexelGeometryESProducer", p), l);
  }
  edm::ParameterSet producer;
  producer.addParameter<edm::ParameterSet>("TriggerGeometry", vexel::test::triggerGeometryConfig());
  impl.add(edm::ESProducerFactory::get()->create("VexelTriggerGeometryESProducer", producer), "triggerGeometry");

  VexelTriggerTools tools;
  tools.eventSetup(impl.eventSetup());
  edm::ESHandle<VexelTriggerGeometryBase> g;
  impl.eventSetup().get<CaloGeometryRecord>().get(g);
  // Compares pointers: the tools must hold the very object the event setup provides, not a copy.
  EXPECT_EQ(tools.getTriggerGeometry(), g.product());
  // The counts are filled by eventSetup itself, with no further call.
  EXPECT_EQ(tools.layers(VexEE), 4u);
  EXPECT_EQ(tools.layers(Prow), 8u);

  // With no producer registered the fetch must throw, rather than leave the tools with a null
  // geometry to dereference in refreshLayers.
  edm::EventSetupImpl empty;
  VexelTriggerTools other;
  EXPECT_ANY_THROW(other.eventSetup(empty.eventSetup()));
}
