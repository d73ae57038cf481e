#ifndef TESTBEAM_AHCAL_AHCALGEOMETRY_H
#define TESTBEAM_AHCAL_AHCALGEOMETRY_H

// Positions of the tiles of the scintillator-tile calorimeter prototype: the centre of a tile in
// x and y and the z of its layer, from the tile sizes and layer spacing of AHCalParameters (built
// from the same parameter set, units as given there).

#include <memory>
#include <utility>

#include "platform/framework/ParameterSet.h"
#include "platform/simulation/AHCalParameters.h"
#include "testbeam/ahcal/AHCalDetId.h"

class AHCalGeometry {
public:
  explicit AHCalGeometry(const edm::ParameterSet& p);

  // Columns 1, 2, ... are centred at 0.5, 1.5, ... tile sizes; columns 0, -1, -2 ... at 0.5,
  // -0.5, -1.5 ...; rows likewise.
  std::pair<double, double> getXY(const AHCalDetId& id) const;
  // (depth - 1) * layer spacing + z of the first layer.
  double getZ(const AHCalDetId& id) const;

private:
  std::unique_ptr<AHCalParameters> ahcal_;
};

#endif
