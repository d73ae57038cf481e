#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_THRESHOLDREADER_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_THRESHOLDREADER_H

// Reads one "thresholdsByDetector" entry: for HCAL_BARREL1 and HCAL_ENDCAP "depths" and two
// vectors of thresholds of the same length ("InvalidGatheringThreshold" otherwise); for any
// other detector two single values at depth 0. Transverse-energy thresholds come back squared.

#include <string>
#include <tuple>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "reconstruction/particleflow/base/LayerKey.h"

namespace pfclustering {

  inline std::tuple<std::vector<int>, std::vector<double>, std::vector<double>> readThresholds(
      const edm::ParameterSet& pset, const std::string& detector, const char* energyName, const char* ptName) {
    std::vector<int> depths;
    std::vector<double> energy, pt;
    if (byDepthDetector(detector)) {
      depths = pset.getParameter<std::vector<int>>("depths");
      energy = pset.getParameter<std::vector<double>>(energyName);
      pt = pset.getParameter<std::vector<double>>(ptName);
      if (depths.size() != energy.size() || depths.size() != pt.size())
        throw vyr::Exception("InvalidGatheringThreshold") << "gatheringThresholds mismatch with the numbers of depths";
    } else {
      depths = {0};
      energy = {pset.getParameter<double>(energyName)};
      pt = {pset.getParameter<double>(ptName)};
    }
    for (double& t : pt)
      t *= t;
    return {std::move(depths), std::move(energy), std::move(pt)};
  }

  [[noreturn]] inline void throwUnknownDetector(const std::string& detector) {
    throw vyr::Exception("InvalidDetectorLayer")
        << "Detector layer : " << detector << " is not in the list of recognized"
        << " detector layers!";
  }

}  // namespace pfclustering

#endif
