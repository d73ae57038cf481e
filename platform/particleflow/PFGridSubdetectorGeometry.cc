/*
 * Presents chosen grid layers as one section: the constructor lists the ids of their cells and
 * marks the layers in inSection_, and each lookup by id goes through find(), which accepts a cell
 * only if the grid decodes the id and its layer is marked.
 */
#include "platform/particleflow/PFGridSubdetectorGeometry.h"

PFGridSubdetectorGeometry::PFGridSubdetectorGeometry(const PFGridCalorimeter& grid, std::vector<int> layers)
    : grid_(grid), inSection_(grid.layers().size(), false) {
  for (int l : layers) {
    // at() throws for an index outside the grid before the unchecked access below uses it.
    inSection_.at(l) = true;
    const PFGridLayer& layer = grid.layers()[l];
    for (int side : {-1, 1})
      for (int ring = 0; ring < layer.nEta; ++ring)
        for (int sector = 0; sector < layer.nPhi; ++sector)
          ids_.emplace_back(grid.encode(PFGridCalorimeter::Cell{l, side, ring, sector}));
  }
}

const std::vector<DetId>& PFGridSubdetectorGeometry::getValidDetIds(DetId::Detector, int) const { return ids_; }

bool PFGridSubdetectorGeometry::find(const DetId& id, PFGridCalorimeter::Cell& cell) const {
  // The order of the tests matters: cell.layer is a usable index only once decode() has succeeded.
  return grid_.decode(id.rawId(), cell) && inSection_[cell.layer];
}

bool PFGridSubdetectorGeometry::present(const DetId& id) const {
  PFGridCalorimeter::Cell cell;
  return find(id, cell);
}

GlobalPoint PFGridSubdetectorGeometry::getPosition(const DetId& id) const {
  PFGridCalorimeter::Cell cell;
  return find(id, cell) ? grid_.cellPosition(cell) : GlobalPoint();
}

CaloCellGeometry PFGridSubdetectorGeometry::getGeometry(const DetId& id) const {
  PFGridCalorimeter::Cell cell;
  return find(id, cell) ? grid_.cellGeometry(cell) : CaloCellGeometry();
}
