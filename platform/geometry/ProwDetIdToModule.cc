/*
 * Lists the ids of a module's cells or trigger cells by scanning the square of possible (u, v) and
 * keeping the pairs inside the wafer, each with the module's side, type, layer and wafer
 * coordinates.
 */
#include "platform/geometry/ProwDetIdToModule.h"

#include "platform/geometry/VexelBlueprintConstants.h"

std::vector<ProwDetId> ProwDetIdToModule::getDetIds(const ProwDetId& module) const {
  std::vector<ProwDetId> out;
  const int type = module.type();
  const int n = module.nCells();
  // The wafer fills three quarters of the scanned square: 432 of 576 pairs for n = 12.
  out.reserve(3 * n * n);
  for (int u = 0; u < 2 * n; ++u)
    for (int v = 0; v < 2 * n; ++v)
      if (VexelBlueprintConstants::cellInWafer(type, u, v))
        out.emplace_back(module.zside(), type, module.layer(), module.waferU(), module.waferV(), u, v);
  return out;
}

std::vector<ProwTriggerDetId> ProwDetIdToModule::getTriggerDetIds(const ProwDetId& module) const {
  std::vector<ProwTriggerDetId> out;
  const int side = 2 * VexelTriggerDetId::kTriggerCellsPerSide;
  out.reserve(48);
  for (int u = 0; u < side; ++u)
    for (int v = 0; v < side; ++v)
      if (!VexelTriggerDetId::cellsOfTriggerCell(u, v, module.type()).empty())
        out.emplace_back(module.zside(), module.type(), module.layer(), module.waferU(), module.waferV(), u, v);
  return out;
}
