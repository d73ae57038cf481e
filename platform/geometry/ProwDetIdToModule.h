#ifndef PLATFORM_GEOMETRY_PROWDETIDTOMODULE_H
#define PLATFORM_GEOMETRY_PROWDETIDTOMODULE_H

// Prow modules are wafers: a module id is the ProwDetId of the wafer with both cell coordinates 0.
// The lists hold every cell (trigger cell) of a full wafer of the module's type; whether a cell
// lies in its layer is the geometry's validity test.

#include <vector>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"

class ProwDetIdToModule {
public:
  ProwDetIdToModule() = default;

  ProwDetId getModule(const ProwDetId& cell) const { return cell.moduleId(); }
  std::vector<ProwDetId> getDetIds(const ProwDetId& module) const;
  std::vector<ProwTriggerDetId> getTriggerDetIds(const ProwDetId& module) const;
};

#endif
