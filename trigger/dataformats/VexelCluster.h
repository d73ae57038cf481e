#ifndef TRIGGER_DATAFORMATS_VEXELCLUSTER_H
#define TRIGGER_DATAFORMATS_VEXELCLUSTER_H

// The 2D trigger cluster: trigger cells of one layer of one endcap, made by the layer-1
// clusterings. As a constituent of a 3D cluster it is known by its seed id and placed at its
// centre.

#include <cstdint>

#include "trigger/dataformats/VexelClusterT.h"
#include "trigger/dataformats/VexelTriggerCell.h"

namespace l1t {

  class VexelCluster : public VexelClusterT<VexelTriggerCell> {
  public:
    VexelCluster() = default;
    // Seeded by one trigger cell, with its whole energy.
    explicit VexelCluster(const edm::Ptr<VexelTriggerCell>& cell) : VexelClusterT<VexelTriggerCell>(cell, 1.f) {}
    ~VexelCluster() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelCluster(const VexelCluster&) = default;
    VexelCluster(VexelCluster&&) noexcept = default;
    VexelCluster& operator=(const VexelCluster&) = default;
    VexelCluster& operator=(VexelCluster&&) noexcept = default;
  };

  // What a 2D cluster gives a 3D cluster it belongs to.
  inline std::uint32_t clusterConstituentId(const VexelCluster& c) { return c.seedDetId(); }
  inline const GlobalPoint& clusterConstituentPosition(const VexelCluster& c) { return c.centre(); }

}  // namespace l1t

#endif
