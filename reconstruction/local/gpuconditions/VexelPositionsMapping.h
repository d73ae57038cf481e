#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELPOSITIONSMAPPING_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELPOSITIONSMAPPING_H

// The host record from which the GPU cell-position table of the front hadronic silicon is built:
// the detector ids of the cells in table order, the layer z values, the cell counts that locate a
// cell's entry (per layer, per (layer, wafer u), per (layer, wafer u, wafer v)), and the wafer
// constants. It holds no positions: the devices compute them.

#include <cstdint>
#include <vector>

namespace vexel_conditions::positions {

  struct VexelPositionsMapping {
    std::vector<float> zLayer;
    std::vector<int> nCellsLayer;
    std::vector<int> nCellsWaferUChunk;
    std::vector<int> nCellsHexagon;
    std::vector<uint32_t> detid;
    float waferSize = 0;
    float sensorSeparation = 0;
    int firstLayer = 0;
    int lastLayer = 0;
    int waferMax = 0;
    int waferMin = 0;
  };

}  // namespace vexel_conditions::positions

using vexel_conditions::positions::VexelPositionsMapping;

#endif
