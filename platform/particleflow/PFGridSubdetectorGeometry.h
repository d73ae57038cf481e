#ifndef PLATFORM_PARTICLEFLOW_PFGRIDSUBDETECTORGEOMETRY_H
#define PLATFORM_PARTICLEFLOW_PFGRIDSUBDETECTORGEOMETRY_H

// One section of the grid calorimeter (some of its layers) seen as a calorimeter section
// geometry: the cells of those layers, found from their ids in O(1) through the grid's id
// decoding. Crystal cells are truncated pyramids.

#include <vector>

#include "platform/geometry/CaloSubdetectorGeometry.h"
#include "platform/particleflow/PFGridCalorimeter.h"

class PFGridSubdetectorGeometry : public CaloSubdetectorGeometry {
public:
  // The grid must outlive the section; `layers` are indices into grid.layers().
  PFGridSubdetectorGeometry(const PFGridCalorimeter& grid, std::vector<int> layers);

  const std::vector<DetId>& getValidDetIds(DetId::Detector det = DetId::Detector(0), int subdet = 0) const override;
  GlobalPoint getPosition(const DetId& id) const override;
  bool present(const DetId& id) const override;
  CaloCellGeometry getGeometry(const DetId& id) const override;

private:
  bool find(const DetId& id, PFGridCalorimeter::Cell& cell) const;
  const PFGridCalorimeter& grid_;
  std::vector<bool> inSection_;  // per grid layer
  std::vector<DetId> ids_;
};

#endif
