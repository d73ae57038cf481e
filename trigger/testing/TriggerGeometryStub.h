#ifndef TRIGGER_TESTING_TRIGGERGEOMETRYSTUB_H
#define TRIGGER_TESTING_TRIGGERGEOMETRYSTUB_H

// A base for the small trigger geometries of tests: every query of the trigger geometry has a
// neutral answer, so a test geometry overrides only what its tests exercise.
//   - ids and counts (cells, modules, FPGAs, links, wafers, layers) are 0, sets are empty,
//     positions are the origin;
//   - every cell and trigger cell is valid and no module is disconnected, so that nothing is
//     filtered away unless a test geometry says so;
//   - initialize keeps the section geometries it is given; with a Prow section the geometry
//     reports one.

#include <string>

#include "platform/framework/ParameterSet.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

namespace vexel::test {

  class TriggerGeometryStub : public VexelTriggerGeometryBase {
  public:
    // `name` is the geometry's "TriggerGeometryName".
    explicit TriggerGeometryStub(const std::string& name) : VexelTriggerGeometryBase(config(name)) {}

    static edm::ParameterSet config(const std::string& name) {
      edm::ParameterSet p;
      p.addParameter<std::string>("TriggerGeometryName", name);
      return p;
    }

    void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc) override {
      eeGeometry_ = ee;
      hsiGeometry_ = hsi;
      hscGeometry_ = hsc;
    }
    void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc,
                    const VexelGeometry* prow) override {
      initialize(ee, hsi, hsc);
      prowGeometry_ = prow;
      setWithProw(prow != nullptr);
    }

    unsigned getTriggerCellFromCell(unsigned) const override { return 0; }
    unsigned getModuleFromCell(unsigned) const override { return 0; }
    unsigned getModuleFromTriggerCell(unsigned) const override { return 0; }

    geom_set getCellsFromTriggerCell(unsigned) const override { return {}; }
    geom_set getCellsFromModule(unsigned) const override { return {}; }
    geom_set getTriggerCellsFromModule(unsigned) const override { return {}; }

    // Back-end connectivity.
    geom_set getStage1FpgasFromStage2Fpga(unsigned) const override { return {}; }
    geom_set getStage2FpgasFromStage1Fpga(unsigned) const override { return {}; }
    geom_set getStage1LinksFromStage2Fpga(unsigned) const override { return {}; }
    unsigned getStage1FpgaFromStage1Link(unsigned) const override { return 0; }
    unsigned getStage2FpgaFromStage1Link(unsigned) const override { return 0; }
    geom_set getStage1LinksFromStage1Fpga(unsigned) const override { return {}; }
    geom_set getLpgbtsFromStage1Fpga(unsigned) const override { return {}; }
    unsigned getStage1FpgaFromLpgbt(unsigned) const override { return 0; }
    geom_set getModulesFromLpgbt(unsigned) const override { return {}; }
    geom_set getLpgbtsFromModule(unsigned) const override { return {}; }
    unsigned getStage1FpgaFromModule(unsigned) const override { return 0; }

    geom_ordered_set getOrderedCellsFromModule(unsigned) const override { return {}; }
    geom_ordered_set getOrderedTriggerCellsFromModule(unsigned) const override { return {}; }

    geom_set getNeighborsFromTriggerCell(unsigned) const override { return {}; }

    unsigned getLinksInModule(unsigned) const override { return 0; }
    unsigned getModuleSize(unsigned) const override { return 0; }

    GlobalPoint getTriggerCellPosition(unsigned) const override { return GlobalPoint(); }
    GlobalPoint getModulePosition(unsigned) const override { return GlobalPoint(); }

    bool validCell(unsigned) const override { return true; }
    bool validTriggerCell(unsigned) const override { return true; }
    bool disconnectedModule(unsigned) const override { return false; }
    unsigned lastTriggerLayer() const override { return 0; }
    unsigned triggerLayer(unsigned) const override { return 0; }
  };

}  // namespace vexel::test

#endif
