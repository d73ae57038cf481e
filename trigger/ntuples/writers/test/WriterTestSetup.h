#ifndef TRIGGER_NTUPLES_WRITERS_TEST_WRITERTESTSETUP_H
#define TRIGGER_NTUPLES_WRITERS_TEST_WRITERTESTSETUP_H

// What the writer tests share: the small test detector, a trigger geometry over its sections
// whose cells of a trigger cell and trigger layers the tests set, and builders of trigger cells
// and parameter sets.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/ntuples/testing/WriterBench.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace ntuple_test {

  // EE and silicon hadronic sections of 4 layers each, tiles in hadronic layers 3 and 4.
  inline const VexelDetectorGeometry& testDetector() {
    static const auto detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                                 VexelDetectorGeometry::kTestDescription);
    return *detector;
  }
  inline const VexelGeometry& section(const char* label) { return *testDetector().geometry(label); }

  class NtupleTestGeometry : public vexel::test::TriggerGeometryStub {
  public:
    NtupleTestGeometry() : TriggerGeometryStub("NtupleTestGeometry") {
      initialize(&section(VexelDetectorGeometry::kEELabel), &section(VexelDetectorGeometry::kHSiLabel),
                 &section(VexelDetectorGeometry::kHScLabel));
    }
    geom_set getCellsFromTriggerCell(unsigned id) const override {
      const auto it = cells.find(id);
      return it == cells.end() ? geom_set() : it->second;
    }
    unsigned lastTriggerLayer() const override { return last; }
    unsigned triggerLayer(unsigned id) const override {
      const auto it = layers.find(id);
      return it == layers.end() ? 0 : it->second;
    }

    std::unordered_map<unsigned, geom_set> cells;
    std::unordered_map<unsigned, unsigned> layers;
    unsigned last = 8;
  };

  // The geometry, put into the bench's event setup.
  inline std::shared_ptr<NtupleTestGeometry> addGeometry(WriterBench& bench) {
    auto g = std::make_shared<NtupleTestGeometry>();
    bench.setup.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(g));
    return g;
  }

  // Silicon trigger-cell id (detector 11).
  inline std::uint32_t triggerCellId(int subdet, int zside, int type, int layer, int waferU, int waferV, int u, int v) {
    return VexelTriggerDetId(subdet, zside, type, layer, waferU, waferV, u, v).rawId();
  }
  // Scintillator trigger-cell id (detector 10).
  inline std::uint32_t tileId(int type, int layer, int ring, int iphi) {
    return VexScintillatorDetId(type, layer, ring, iphi, true).rawId();
  }

  // A trigger cell with these hardware and physical values, at a position off the axis.
  inline l1t::VexelTriggerCell triggerCell(std::uint32_t id, int hwPt, double pt, double eta = 2.0, double phi = 0.5) {
    l1t::VexelTriggerCell c(reco::Candidate::PolarLorentzVector(pt, eta, phi, 0.), hwPt, 0, 0, 0, id);
    c.setMipPt(3. * pt);
    c.setPosition(GlobalPoint(10.f, 20.f, 330.f));
    c.setUncompressedCharge(1000);
    c.setCompressedCharge(77);
    return c;
  }

  inline edm::ParameterSet json(const std::string& text) {
    return edm::ParameterSet::fromJsonText(text, "<test>", VEXEL_SOURCE_DIR);
  }

}  // namespace ntuple_test

#endif
