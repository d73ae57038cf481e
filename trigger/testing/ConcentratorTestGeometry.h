#ifndef TRIGGER_TESTING_CONCENTRATORTESTGEOMETRY_H
#define TRIGGER_TESTING_CONCENTRATORTESTGEOMETRY_H

// A small trigger geometry for the concentrator tests. It carries the section geometries of the
// built-in detector (so the tools know the layer counts) but answers every trigger query by
// arithmetic on the ids:
//   - a silicon trigger cell is valid when its (u, v) lies on the 48-cell wafer and it is not
//     listed in `invalid`; a scintillator trigger cell when its ring and phi are at least 1;
//   - the module of a silicon trigger cell is its wafer; of a tile, 4 rings x 8 phi bins;
//   - positions are simple functions of the fields, distinct for every trigger cell;
//   - links and wafers per module default to 2 and 1, or are taken from `links` and `wafers`.
// Helpers build trigger-cell ids and trigger cells.

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace conctest {

  inline std::shared_ptr<const VexelDetectorGeometry> defaultDetector() {
    static auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                    VexelDetectorGeometry::kDefaultDescription);
    return d;
  }

  inline bool onWafer(int u, int v) { return u >= 0 && v >= 0 && u < 8 && v < 8 && v - u <= 3 && u - v <= 4; }

  class ConcentratorTestGeometry : public vexel::test::TriggerGeometryStub {
  public:
    ConcentratorTestGeometry() : TriggerGeometryStub("ConcentratorTestGeometry"), detector_(defaultDetector()) {
      const auto& d = *detector_;
      initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                 d.geometry(VexelDetectorGeometry::kHScLabel).get());
    }

    std::unordered_set<unsigned> invalid;
    std::unordered_map<unsigned, unsigned> links, wafers;

    static bool isScintillator(unsigned id) { return DetId(id).det() == DetId::VexelHSc; }

    unsigned getModuleFromTriggerCell(unsigned tc) const override {
      if (isScintillator(tc)) {
        const VexScintillatorDetId t(tc);
        return VexelTriggerModuleDetId(VexelHScTrigger, t.zside(), 0, t.layer(), 0, (t.ring() - 1) / 4,
                                       ((t.iphi() - 1) / 8) & 0xF)
            .rawId();
      }
      const VexelTriggerDetId t(tc);
      return VexelTriggerModuleDetId(t.subdet(), t.zside(), t.type(), t.layer(), 0, t.waferUAbs(), t.waferVAbs())
          .rawId();
    }
    unsigned getLinksInModule(unsigned module) const override {
      auto it = links.find(module);
      return it == links.end() ? 2 : it->second;
    }
    unsigned getModuleSize(unsigned module) const override {
      auto it = wafers.find(module);
      return it == wafers.end() ? 1 : it->second;
    }
    GlobalPoint getTriggerCellPosition(unsigned tc) const override {
      if (isScintillator(tc)) {
        const VexScintillatorDetId t(tc);
        const float r = 100.f + 5.f * t.ring(), phi = 0.01f * t.iphi();
        return GlobalPoint(r * std::cos(phi), r * std::sin(phi), t.zside() * (400.f + t.layer()));
      }
      const VexelTriggerDetId t(tc);
      return GlobalPoint(40.f + 10.f * t.waferU() + t.triggerCellU() - 0.5f * t.triggerCellV(),
                         20.f + 10.f * t.waferV() + 0.866f * t.triggerCellV(), t.zside() * (300.f + t.layer()));
    }
    GlobalPoint getModulePosition(unsigned module) const override {
      const VexelTriggerModuleDetId m(module);
      const int side = (module >> VexelTriggerModuleDetId::kZsideOffset) & 1 ? -1 : 1;
      const int u = (module >> VexelTriggerModuleDetId::kModuleUOffset) & 0xF;
      const int v = (module >> VexelTriggerModuleDetId::kModuleVOffset) & 0xF;
      const int layer = (module >> VexelTriggerModuleDetId::kLayerOffset) & 0x1F;
      return GlobalPoint(50.f + 10.f * u, 30.f + 10.f * v, side * (300.f + layer));
    }
    bool validTriggerCell(unsigned tc) const override {
      if (invalid.count(tc))
        return false;
      if (isScintillator(tc)) {
        const VexScintillatorDetId t(tc);
        return t.ring() >= 1 && t.iphi() >= 1;
      }
      const VexelTriggerDetId t(tc);
      return onWafer(t.triggerCellU(), t.triggerCellV());
    }

    unsigned lastTriggerLayer() const override { return 47; }

  private:
    std::shared_ptr<const VexelDetectorGeometry> detector_;
  };

  // An event setup holding one trigger geometry.
  struct GeometrySetup {
    GeometrySetup() : geometry(std::make_shared<ConcentratorTestGeometry>()) {
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    }
    edm::EventSetup eventSetup() const { return impl.eventSetup(); }
    std::shared_ptr<ConcentratorTestGeometry> geometry;
    edm::EventSetupImpl impl;
  };

  // Trigger-cell ids.
  inline uint32_t eeTC(int u, int v, int layer = 5, int type = 1, int waferU = 1, int waferV = 2, int side = 1) {
    return VexelTriggerDetId(VexelEETrigger, side, type, layer, waferU, waferV, u, v).rawId();
  }
  inline uint32_t hsiTC(int u, int v, int layer = 5, int type = 1, int waferU = 1, int waferV = 2, int side = 1) {
    return VexelTriggerDetId(VexelHSiTrigger, side, type, layer, waferU, waferV, u, v).rawId();
  }
  inline uint32_t scTC(int ring, int phi, int layer = 10, int side = 1) {
    return VexScintillatorDetId(0, layer, side * ring, phi, true).rawId();
  }

  // A trigger cell with its id, MIP transverse energy, hardware pt and (pt, eta, phi).
  inline l1t::VexelTriggerCell cell(uint32_t id, double mipPt, int hwPt = 0, double pt = 0., double eta = 2.,
                                    double phi = 0.5) {
    l1t::VexelTriggerCell tc(l1t::VexelTriggerCell::PolarLorentzVector(pt, eta, phi, 0.), hwPt, 0, 0, 0, id);
    tc.setMipPt(mipPt);
    return tc;
  }

}  // namespace conctest

#endif
