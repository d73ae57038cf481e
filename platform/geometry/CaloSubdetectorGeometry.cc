/*
 * Supplies the default getGeometry, which asks present before it takes the reference point from
 * getPosition.
 */
#include "platform/geometry/CaloSubdetectorGeometry.h"

CaloSubdetectorGeometry::~CaloSubdetectorGeometry() = default;

CaloCellGeometry CaloSubdetectorGeometry::getGeometry(const DetId& id) const {
  return present(id) ? CaloCellGeometry(getPosition(id)) : CaloCellGeometry();
}
