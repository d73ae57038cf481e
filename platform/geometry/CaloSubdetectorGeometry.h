#ifndef PLATFORM_GEOMETRY_CALOSUBDETECTORGEOMETRY_H
#define PLATFORM_GEOMETRY_CALOSUBDETECTORGEOMETRY_H

// The geometry of one calorimeter section: its cells and their positions.

#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/geometry/CaloCellGeometry.h"

class CaloSubdetectorGeometry {
public:
  virtual ~CaloSubdetectorGeometry();

  // Every cell of the section (the arguments are accepted for callers that name the section).
  virtual const std::vector<DetId>& getValidDetIds(DetId::Detector det = DetId::Detector(0), int subdet = 0) const = 0;
  // Reference position of a cell, cm.
  virtual GlobalPoint getPosition(const DetId& id) const = 0;
  // Whether the id is a cell of the section.
  virtual bool present(const DetId& id) const = 0;
  // The cell's geometry; not valid() for an id the section does not hold.
  virtual CaloCellGeometry getGeometry(const DetId& id) const;
};

#endif
