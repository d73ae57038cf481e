#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELPARAMETERS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELPARAMETERS_H

// The geometry parameter record of one section as its event-setup producer fills it: cell
// corner coordinates of fine and coarse wafers and the per-layer wafer types (the vectors the
// GPU conditions carry to the devices).

#include <string>
#include <vector>

class VexelParameters {
public:
  std::string name_;
  std::vector<double> cellFineX_;
  std::vector<double> cellFineY_;
  std::vector<double> cellCoarseX_;
  std::vector<double> cellCoarseY_;
  std::vector<int> waferTypeL_;
};

#endif
