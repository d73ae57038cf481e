#ifndef TRIGGER_FRONTEND_GEOMETRY_VEXELTRIGGERGEOMETRYV9IMP2_H
#define TRIGGER_FRONTEND_GEOMETRY_VEXELTRIGGERGEOMETRYV9IMP2_H

// The trigger geometry of the built-in detector. Cells fold into trigger cells by arithmetic on
// their coordinates; silicon trigger cells belong to modules through the wafer-to-module table
// read from "L1TModulesMapping"; the links of a module come from "L1TLinksMapping"; scintillator
// trigger cells and modules group tile rings and phi steps by the configured sizes; a Prow module
// is its wafer.
//
// Every table is keyed by a packed 32-bit key, so each per-item query is a few bit operations and
// at most one hash lookup. After initialize the object is read-only except for the concurrent set
// of wafers already warned about and the caches of module positions (a module position is the mean
// of hundreds of cell positions: flat tables of silicon and scintillator modules, a concurrent map
// of the others),
// so all queries may run from many streams at once.

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_unordered_set.h>

#include "platform/framework/FileInPath.h"
#include "platform/geometry/ProwDetIdToModule.h"
#include "platform/geometry/VexSiliconDetIdToROC.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelTriggerGeometryV9Imp2 : public VexelTriggerGeometryBase {
public:
  explicit VexelTriggerGeometryV9Imp2(const edm::ParameterSet& conf);
  ~VexelTriggerGeometryV9Imp2() override = default;

  void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc) override;
  void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc,
                  const VexelGeometry* prow) override;
  void reset() override;

  unsigned getTriggerCellFromCell(unsigned cell) const override;
  unsigned getModuleFromCell(unsigned cell) const override;
  unsigned getModuleFromTriggerCell(unsigned triggerCell) const override;

  geom_set getCellsFromTriggerCell(unsigned triggerCell) const override;
  geom_set getCellsFromModule(unsigned module) const override;
  geom_set getTriggerCellsFromModule(unsigned module) const override;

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

  geom_ordered_set getOrderedCellsFromModule(unsigned module) const override;
  geom_ordered_set getOrderedTriggerCellsFromModule(unsigned module) const override;

  geom_set getNeighborsFromTriggerCell(unsigned triggerCell) const override;

  unsigned getLinksInModule(unsigned module) const override;
  unsigned getModuleSize(unsigned module) const override;

  GlobalPoint getTriggerCellPosition(unsigned triggerCell) const override;
  GlobalPoint getModulePosition(unsigned module) const override;

  bool validCell(unsigned cell) const override;
  bool validTriggerCell(unsigned triggerCell) const override;
  bool disconnectedModule(unsigned module) const override;
  unsigned lastTriggerLayer() const override { return lastTriggerLayer_; }
  unsigned triggerLayer(unsigned id) const override;

  // Packed keys of the tables. `layer` is a layer with offset (EE layers first).
  static unsigned packWaferId(int waferU, int waferV);
  static std::pair<int, int> unpackWaferId(unsigned wafer);
  unsigned packLayerWaferId(unsigned layer, int waferU, int waferV) const;
  unsigned packLayerModuleId(unsigned layer, unsigned module) const;

  // Read-only views for tests and tools.
  unsigned scintillatorWaferEquivalent() const { return hSc_wafers_per_module_; }
  unsigned sector0Mask() const { return sector0_mask_; }
  const std::vector<unsigned>& triggerLayers() const { return trigger_layers_; }
  const std::vector<unsigned>& prowTriggerLayers() const { return prow_trigger_layers_; }
  std::size_t numberOfWafersInModules() const { return wafer_to_module_.size(); }
  std::size_t numberOfModuleWaferEntries() const { return module_to_wafers_.size(); }
  std::size_t numberOfLinkEntries() const { return links_per_module_.size(); }
  std::size_t numberOfWafersWarnedAbout() const { return cache_missing_wafers_.size(); }

  // The largest module number a mapping file may name: the module key holds 10 bits.
  static constexpr unsigned kMaxModule = 1023;

private:
  unsigned layerWithOffset(unsigned id) const;
  bool validCellId(unsigned det, unsigned cell) const;
  int detIdWaferType(unsigned det, int layer, int waferU, int waferV) const;
  bool validTriggerCellFromCells(unsigned triggerCell) const;
  void fillMaps();
  void buildTriggerLayers();

  const VexelGeometry* sectionOfDetector(unsigned det) const;
  // Calls f(cell) for every cell of a trigger cell, as getCellsFromTriggerCell lists them,
  // without building a set.
  template <typename F>
  void forEachCellOfTriggerCell(unsigned triggerCell, F&& f) const;
  // Calls f(trigger cell) for every candidate trigger cell of a module; `ordered` selects the
  // candidates of the ordered list (no first-ring offset for tiles, no validity test for silicon).
  template <typename F>
  void forEachTriggerCellOfModule(unsigned module, bool ordered, F&& f) const;

  unsigned hSc_triggercell_size_;
  unsigned hSc_module_size_;
  unsigned hSc_links_per_module_;
  unsigned hSc_wafers_per_module_;
  unsigned sector0_mask_ = 0x7f;

  edm::FileInPath l1tModulesMapping_;
  edm::FileInPath l1tLinksMapping_;

  std::unordered_map<unsigned, unsigned> wafer_to_module_;
  // The same map as a flat table indexed by section, layer and wafer (the lookup of every cell
  // and trigger cell); kNoModule where the file lists no module.
  static constexpr unsigned kNoModule = ~0u;
  static unsigned denseWaferIndex(unsigned layerWaferKey) {
    return ((((layerWaferKey >> 25) & 0x7) - 3u) & 0x1) << 15 | ((layerWaferKey >> 20) & 0x1F) << 10 |
           ((layerWaferKey >> 10) & 0x3FF);
  }
  std::vector<unsigned> wafer_to_module_dense_;
  std::unordered_multimap<unsigned, unsigned> module_to_wafers_;
  std::unordered_map<unsigned, unsigned> links_per_module_;
  mutable tbb::concurrent_unordered_set<unsigned> cache_missing_wafers_;
  // Module ids keep their low bits for cells, so they are mixed before bucketing: the concurrent
  // map takes the low bits of the hash as bucket index.
  struct MixedIdHash {
    std::size_t operator()(unsigned id) const { return std::size_t((id * 0x9E3779B97F4A7C15ull) >> 32); }
  };
  mutable tbb::concurrent_unordered_map<unsigned, GlobalPoint, MixedIdHash> cache_module_positions_;
  // Positions of the silicon modules, by side, section, layer and module number; a slot is written
  // once, by the first caller that claims it, and read once marked ready.
  struct ModulePositionSlot {
    static constexpr int kEmpty = 0, kWriting = 1, kReady = 2;
    std::atomic<int> state{kEmpty};
    GlobalPoint position;
  };
  static constexpr std::size_t kSiliconModuleSlots = std::size_t(1) << 17;
  static int siliconModuleSlot(unsigned module);
  GlobalPoint computeModulePosition(unsigned module) const;
  std::unique_ptr<ModulePositionSlot[]> silicon_module_positions_{new ModulePositionSlot[kSiliconModuleSlots]};
  // Positions of the scintillator modules, kept the same way: a row per side and layer over the
  // module rings and phi indices the section's tiles reach (found at initialize).
  struct ScintillatorModuleRow {
    unsigned first = 0, rings = 0, phis = 0;
    int type = -1;  // -1: no row (or tiles of several types)
  };
  std::vector<ScintillatorModuleRow> scintillator_module_rows_;
  std::unique_ptr<ModulePositionSlot[]> scintillator_module_positions_;
  std::size_t scintillatorModuleSlots_ = 0;
  void buildScintillatorModuleRows();
  int scintillatorModuleSlot(unsigned module) const;

  std::unordered_set<unsigned> disconnected_modules_;
  std::unordered_set<unsigned> disconnected_layers_;
  std::vector<unsigned> trigger_layers_;
  std::vector<unsigned> prow_trigger_layers_;
  unsigned lastTriggerLayer_ = 0;
  unsigned totalLayers_ = 0;
  unsigned eeLayers_ = 0;
  unsigned prowLayers_ = 0;

  VexSiliconDetIdToROC rocMapping_;
  ProwDetIdToModule prowModuleMapping_;
};

#endif
