#ifndef TRIGGER_TESTING_BACKENDJOBS_H
#define TRIGGER_TESTING_BACKENDJOBS_H

// Job texts of the back-end producer tests for the job harness: trigger cells from a test source
// module "cells" (its type registered by the test, with an "empty" switch) through the layer-1
// producer "layer1" and further modules.
//
//   auto text = cellJobText("TestTriggerCellSource", false, layer1Module(5.0, 3.0), {"layer1"});

#include <string>
#include <vector>

namespace trigger_test {

  inline const std::string kLayer1Tag = "layer1:VexelBackendLayer1Processor2DClustering";
  inline const std::string kLayer2Tag = "layer2:VexelBackendLayer2Processor3DClustering";

  // The layer-1 producer's entry, with the distance clustering at these silicon seeding threshold and
  // distance.
  inline std::string layer1Module(double seedingSilicon, double dR,
                                  const std::string& processor = "VexelBackendLayer1Processor2DClustering") {
    return R"("layer1": { "@type": "VexelBackendLayer1Producer", "InputTriggerCells": "cells",
          "ProcessorParameters": { "ProcessorName": ")" +
           processor + R"(",
            "C2d_parameters": { "seeding_threshold_silicon": )" +
           std::to_string(seedingSilicon) + R"(,
              "clustering_threshold_silicon": 2.0, "seeding_threshold_scintillator": 5.0,
              "clustering_threshold_scintillator": 2.0, "dR_cluster": )" +
           std::to_string(dR) + R"(,
              "clusterType": "dRC2d", "calibSF_cluster": 1.0, "layerWeights": [],
              "applyLayerCalibration": false } } })";
  }

  // `modules`: module entries after "cells", comma-separated; `path`: the labels after "cells".
  inline std::string cellJobText(const std::string& sourceType, bool empty, const std::string& modules,
                                 const std::vector<std::string>& path, int events = 4) {
    std::string labels;
    for (const auto& label : path)
      labels += ", \"" + label + "\"";
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) + R"(,
      "modules": { "cells": { "@type": ")" +
           sourceType + R"(", "empty": )" + (empty ? "true" : "false") + " }, " + modules + R"( },
      "path": [ "cells")" +
           labels + R"( ] })";
  }

}  // namespace trigger_test

#endif
