#ifndef TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP3DIMPL_H
#define TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP3DIMPL_H

// Trigger towers from the per-layer tower maps of one event: the maps are summed tower by tower
// over all layers, and every tower with positive transverse momentum is appended at crossing 0.

#include <vector>

#include "platform/dataformats/Ptr.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerMap.h"

class VexelTowerMap3DImpl {
public:
  VexelTowerMap3DImpl() = default;

  // Appends (does not clear first) the summed towers to crossing 0 of the output; an empty list
  // writes nothing.
  void buildTowerMap3D(const std::vector<edm::Ptr<l1t::VexelTowerMap>>& towerMapsPtrs,
                       BXVector<l1t::VexelTower>& towers);

private:
  // The running sum, reused from one call to the next so that summing allocates nothing.
  l1t::VexelTowerMap sum_;
};

#endif
