#ifndef PLATFORM_SIMULATION_AHCALPARAMETERS_H
#define PLATFORM_SIMULATION_AHCALPARAMETERS_H

// Dimensions of the scintillator-tile calorimeter prototype: tile sizes in x and y, the spacing
// of the layers in z and the z of the first layer (mm). Read from the parameter set entries
// "TileSizeX", "TileSizeY", "LayerSpacing" and "FirstLayerZ" (doubles, mm); sizes and spacing
// must be positive.

#include "platform/framework/ParameterSet.h"

class AHCalParameters {
public:
  explicit AHCalParameters(const edm::ParameterSet& p);
  AHCalParameters(double dx, double dy, double dz, double z0);

  double deltaX() const { return deltaX_; }
  double deltaY() const { return deltaY_; }
  double deltaZ() const { return deltaZ_; }
  double zFirst() const { return zFirst_; }

private:
  void check() const;
  double deltaX_, deltaY_, deltaZ_, zFirst_;
};

#endif
