#ifndef PLATFORM_GEOMETRY_VEXELGEOMETRY_H
#define PLATFORM_GEOMETRY_VEXELGEOMETRY_H

// The geometry of one section of the Vexel calorimeter or of the Prow detector. Positions are
// computed from the section constants on request (no per-cell storage); the list of every valid
// id is built on its first request, once, and shared by all callers.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/geometry/CaloSubdetectorGeometry.h"
#include "platform/geometry/VexelTopology.h"

class VexelGeometry final : public CaloSubdetectorGeometry {
public:
  explicit VexelGeometry(std::shared_ptr<const VexelTopology> topology);
  ~VexelGeometry() override;

  const VexelTopology& topology() const { return *topology_; }
  std::shared_ptr<const VexelTopology> topologyPtr() const { return topology_; }

  // Cell centre, cm. For an id of another section or on a layer the section does not have, the origin.
  GlobalPoint getPosition(const DetId& id) const override;
  bool present(const DetId& id) const override { return topology_->valid(id); }
  // All valid ids: for each side (positive first), layer, wafer and cell (or ring and phi).
  const std::vector<DetId>& getValidDetIds(DetId::Detector det = DetId::Detector(0), int subdet = 0) const override;
  // The cell holding a point: layer of the nearest z, then the wafer and cell (ring and phi bin)
  // holding (x, y). A null id when the point lies in no cell of that layer.
  DetId getClosestCell(const GlobalPoint& p) const;
  // Valid cells of the same layer and side that share a side with the cell: for silicon the
  // cells one cell pitch away in the six lattice directions (across wafer borders too), for a
  // tile the tiles of the next rings and phi bins; with `corners` also the four diagonal tiles.
  std::vector<DetId> neighbours(const DetId& id, bool corners = false) const;
  // Centre of the wafer of a silicon or Prow id, at its layer's z.
  GlobalPoint getWaferPosition(const DetId& id) const;
  // Number of valid ids (both sides), known without building the list.
  uint64_t numberOfCells() const { return 2 * topology_->dddConstants().numberCells(); }

private:
  std::shared_ptr<const VexelTopology> topology_;
  mutable std::once_flag validOnce_;
  mutable std::vector<DetId> validIds_;
};

#endif
