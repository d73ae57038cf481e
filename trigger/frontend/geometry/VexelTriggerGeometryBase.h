#ifndef TRIGGER_FRONTEND_GEOMETRY_VEXELTRIGGERGEOMETRYBASE_H
#define TRIGGER_FRONTEND_GEOMETRY_VEXELTRIGGERGEOMETRYBASE_H

// The trigger geometry: maps cells to trigger cells, trigger cells to modules and back, counts
// links and wafers of modules, gives positions, validity and disconnection flags, and numbers
// the trigger layers. An event-setup product of CaloGeometryRecord, built by name from
// "VexelTriggerGeometryFactory" and initialised with the section geometries; read-only and
// shared by all streams afterwards. Ids are raw 32-bit DetId values; 0 means "none".

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

class VexelGeometry;

class VexelTriggerGeometryBase {
public:
  using geom_set = std::unordered_set<unsigned>;
  using geom_ordered_set = std::set<unsigned>;

  explicit VexelTriggerGeometryBase(const edm::ParameterSet& conf);
  virtual ~VexelTriggerGeometryBase() = default;

  const std::string& name() const { return name_; }
  bool hasProwGeometry() const { return isWithProw_; }
  const VexelGeometry* eeSectionGeometry() const { return eeGeometry_; }
  const VexelGeometry* hsiSectionGeometry() const { return hsiGeometry_; }
  const VexelGeometry* hscSectionGeometry() const { return hscGeometry_; }
  const VexelGeometry* prowSectionGeometry() const { return prowGeometry_; }

  virtual void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc) = 0;
  virtual void initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc,
                          const VexelGeometry* prow) = 0;
  virtual void reset() {}

  virtual unsigned getTriggerCellFromCell(unsigned cell) const = 0;
  virtual unsigned getModuleFromCell(unsigned cell) const = 0;
  virtual unsigned getModuleFromTriggerCell(unsigned triggerCell) const = 0;

  virtual geom_set getCellsFromTriggerCell(unsigned triggerCell) const = 0;
  virtual geom_set getCellsFromModule(unsigned module) const = 0;
  virtual geom_set getTriggerCellsFromModule(unsigned module) const = 0;

  virtual geom_set getStage1FpgasFromStage2Fpga(unsigned) const = 0;
  virtual geom_set getStage2FpgasFromStage1Fpga(unsigned) const = 0;
  virtual geom_set getStage1LinksFromStage2Fpga(unsigned) const = 0;
  virtual unsigned getStage1FpgaFromStage1Link(unsigned) const = 0;
  virtual unsigned getStage2FpgaFromStage1Link(unsigned) const = 0;
  virtual geom_set getStage1LinksFromStage1Fpga(unsigned) const = 0;
  virtual geom_set getLpgbtsFromStage1Fpga(unsigned) const = 0;
  virtual unsigned getStage1FpgaFromLpgbt(unsigned) const = 0;
  virtual geom_set getModulesFromLpgbt(unsigned) const = 0;
  virtual geom_set getLpgbtsFromModule(unsigned) const = 0;
  virtual unsigned getStage1FpgaFromModule(unsigned) const = 0;

  virtual geom_ordered_set getOrderedCellsFromModule(unsigned module) const = 0;
  virtual geom_ordered_set getOrderedTriggerCellsFromModule(unsigned module) const = 0;

  virtual geom_set getNeighborsFromTriggerCell(unsigned triggerCell) const = 0;

  virtual unsigned getLinksInModule(unsigned module) const = 0;
  virtual unsigned getModuleSize(unsigned module) const = 0;

  virtual GlobalPoint getTriggerCellPosition(unsigned triggerCell) const = 0;
  virtual GlobalPoint getModulePosition(unsigned module) const = 0;

  virtual bool validCell(unsigned cell) const = 0;
  virtual bool validTriggerCell(unsigned triggerCell) const = 0;
  virtual bool disconnectedModule(unsigned module) const = 0;
  virtual unsigned lastTriggerLayer() const = 0;
  virtual unsigned triggerLayer(unsigned id) const = 0;

  // A table that its users derive from this geometry and share across streams (the front end's
  // trigger-cell positions and directions): made on the first request as T(*this), kept as long
  // as the geometry. T must be safe for concurrent use. Meant to be called once per run, not per
  // item: the lookup takes a lock.
  template <class T>
  T& derivedTable() const {
    std::lock_guard<std::mutex> lock(derivedTablesMutex_);
    for (const auto& [type, table] : derivedTables_)
      if (type == std::type_index(typeid(T)))
        return *static_cast<T*>(table.get());
    auto table = std::make_shared<T>(*this);
    derivedTables_.emplace_back(std::type_index(typeid(T)), table);
    return *table;
  }

protected:
  // Set by the four-section initialize of the implementation, when it has a Prow section.
  void setWithProw(bool withProw) { isWithProw_ = withProw; }

  const VexelGeometry* eeGeometry_ = nullptr;
  const VexelGeometry* hsiGeometry_ = nullptr;
  const VexelGeometry* hscGeometry_ = nullptr;
  const VexelGeometry* prowGeometry_ = nullptr;

private:
  const std::string name_;
  bool isWithProw_ = false;
  mutable std::mutex derivedTablesMutex_;
  mutable std::vector<std::pair<std::type_index, std::shared_ptr<void>>> derivedTables_;
};

using VexelTriggerGeometryFactory = edmplugin::PluginFactory<VexelTriggerGeometryBase*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(VexelTriggerGeometryFactory);

#endif
