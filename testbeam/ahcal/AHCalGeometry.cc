/*
 * Computes tile centres and layer positions from the decoded row, column and depth of an id.
 */
#include "testbeam/ahcal/AHCalGeometry.h"

AHCalGeometry::AHCalGeometry(const edm::ParameterSet& p) : ahcal_(std::make_unique<AHCalParameters>(p)) {}

std::pair<double, double> AHCalGeometry::getXY(const AHCalDetId& id) const {
  const int row = id.irow();
  const int col = id.icol();
  const double dx = ahcal_->deltaX(), dy = ahcal_->deltaY();
  // The half-tile shift points towards zero, so columns 2 and -2 land at +1.5 and -1.5 dx.
  const double x = col > 0 ? col * dx - 0.5 * dx : col * dx + 0.5 * dx;
  const double y = row > 0 ? row * dy - 0.5 * dy : row * dy + 0.5 * dy;
  return {x, y};
}

double AHCalGeometry::getZ(const AHCalDetId& id) const {
  return double(id.depth() - 1) * ahcal_->deltaZ() + ahcal_->zFirst();
}
