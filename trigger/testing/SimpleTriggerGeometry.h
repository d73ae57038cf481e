#ifndef TRIGGER_TESTING_SIMPLETRIGGERGEOMETRY_H
#define TRIGGER_TESTING_SIMPLETRIGGERGEOMETRY_H

// A small trigger geometry for the front-end tests, over the section geometries of a detector
// (the test detector unless told otherwise). Silicon and Prow cells fold onto trigger cells of
// their wafer (3 x 3 cells in fine wafers, 2 x 2 otherwise); tiles onto 2 x 2 groups of rings and
// phi bins. A cell's module is its wafer (its id with the cell coordinates cleared); tests mark
// modules disconnected and cells invalid at will. A trigger cell sits at the position of its
// first cell.

#include <memory>
#include <string>
#include <unordered_set>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace vfetest {

  inline std::shared_ptr<const VexelDetectorGeometry> testDetector() {
    static auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                    VexelDetectorGeometry::kTestDescription);
    return d;
  }

  class SimpleTriggerGeometry : public vexel::test::TriggerGeometryStub {
  public:
    explicit SimpleTriggerGeometry(std::shared_ptr<const VexelDetectorGeometry> detector = testDetector())
        : TriggerGeometryStub("SimpleTriggerGeometry"), detector_(std::move(detector)) {
      const auto& d = *detector_;
      initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                 d.geometry(VexelDetectorGeometry::kHScLabel).get(),
                 d.geometry(VexelDetectorGeometry::kProwLabel).get());
    }

    std::unordered_set<unsigned> disconnected;
    std::unordered_set<unsigned> invalid;

    static unsigned moduleOf(unsigned cell) {
      const DetId id(cell);
      if (id.det() == DetId::VexelHSc) {
        const VexScintillatorDetId t(cell);
        return VexScintillatorDetId(t.type(), t.layer(), t.zside() * ((t.ring() - 1) / 8 + 1), 1).rawId();
      }
      return cell & ~0x3FFu;  // cell u and v in bits 0-9 of silicon and Prow ids
    }

    unsigned getTriggerCellFromCell(unsigned cell) const override {
      const DetId id(cell);
      if (id.det() == DetId::VexelHSc) {
        const VexScintillatorDetId t(cell);
        return VexScintillatorDetId(t.type(), t.layer(), t.zside() * ((t.ring() + 1) / 2), (t.iphi() + 1) / 2, true)
            .rawId();
      }
      if (id.det() == DetId::Forward) {
        const ProwDetId c(cell);
        const int f = VexelTriggerDetId::foldDivisor(c.type());
        return ProwTriggerDetId(c.zside(), c.type(), c.layer(), c.waferU(), c.waferV(), c.cellU() / f, c.cellV() / f)
            .rawId();
      }
      const VexSiliconDetId c(cell);
      const int f = VexelTriggerDetId::foldDivisor(c.type());
      return VexelTriggerDetId(c.isEE() ? VexelEETrigger : VexelHSiTrigger, c.zside(), c.type(), c.layer(), c.waferU(),
                               c.waferV(), c.cellU() / f, c.cellV() / f)
          .rawId();
    }
    unsigned getModuleFromCell(unsigned cell) const override { return moduleOf(cell); }
    unsigned getLinksInModule(unsigned) const override { return 1; }
    unsigned getModuleSize(unsigned) const override { return 1; }

    GlobalPoint getTriggerCellPosition(unsigned tc) const override {
      const DetId id(tc);
      if (id.det() == DetId::VexelHSc) {
        const VexScintillatorDetId t(tc);
        return hscGeometry_->getPosition(
            VexScintillatorDetId(t.type(), t.layer(), t.zside() * (2 * t.ring() - 1), 2 * t.iphi() - 1));
      }
      const VexelTriggerDetId t(tc);
      const int f = VexelTriggerDetId::foldDivisor(t.type());
      if (t.isProw())
        return prowGeometry_->getPosition(ProwDetId(t.zside(), t.type(), t.layer(), t.waferU(), t.waferV(),
                                                    f * t.triggerCellU(), f * t.triggerCellV()));
      const VexelGeometry* g = t.isEE() ? eeGeometry_ : hsiGeometry_;
      return g->getPosition(VexSiliconDetId(t.isEE() ? DetId::VexelEE : DetId::VexelHSi, t.zside(), t.type(), t.layer(),
                                            t.waferU(), t.waferV(), f * t.triggerCellU(), f * t.triggerCellV()));
    }

    bool validCell(unsigned cell) const override {
      if (invalid.count(cell))
        return false;
      const DetId id(cell);
      switch (id.det()) {
        case DetId::VexelEE:
          return eeGeometry_->present(id);
        case DetId::VexelHSi:
          return hsiGeometry_->present(id);
        case DetId::VexelHSc:
          return hscGeometry_->present(id);
        case DetId::Forward:
          return prowGeometry_->present(id);
        default:
          return true;  // lets ids of other detectors reach the later tests
      }
    }
    bool disconnectedModule(unsigned module) const override { return disconnected.count(module) > 0; }
    unsigned lastTriggerLayer() const override { return 14; }

    std::shared_ptr<const VexelDetectorGeometry> detector_;
  };

}  // namespace vfetest

#endif
