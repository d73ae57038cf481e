#ifndef TRIGGER_TESTING_CHAINJOBS_H
#define TRIGGER_TESTING_CHAINJOBS_H

// Job texts of the trigger chain for the job harness (platform/testing/JobHarness.h): synthetic
// digis of showers on the built-in detector through the front end ("vfe") to the concentrator
// ("concentrator"), each from its default block in data/; further modules follow.
//
//   ChainJob j;
//   j.concentratorParameters = R"(, "Method": ["noSelection", "noSelection", "noSelection"])";
//   auto result = edm::test::JobHarness(chainJobText(j)).record<Cells>(kConcentratorTag).run();
//
// Data files are named from the repository root, the harness's default folder.

#include <string>
#include <vector>

namespace trigger_test {

  inline const std::string kFrontEndTag = "vfe:VexelVFEProcessorSums";
  inline const std::string kConcentratorTag = "concentrator:VexelConcentratorProcessorSelection";

  // The event-setup block of the built-in geometries and trigger geometry.
  inline const std::string kBuiltInEventSetup = R"({ "@include": [ "platform/geometry/data/GeometryESProducers.json",
        "trigger/frontend/geometry/data/TriggerGeometryESProducer.json" ] })";

  struct ChainJob {
    int events = 3;
    int seed = 11;
    std::string eventSetup = kBuiltInEventSetup;
    std::string showers =
        R"([ { "eta": 2.1, "phi": 0.5, "energy": 200 }, { "eta": -2.4, "phi": 2.0, "energy": 150 } ])";
    std::string concentratorParameters;  // entries after the default block's, each starting with ','
    std::string modules;                 // further module entries, each starting with ','
    std::vector<std::string> path;       // labels run after the concentrator
  };

  inline std::string chainJobText(const ChainJob& j) {
    std::string path;
    for (const auto& label : j.path)
      path += ", \"" + label + "\"";
    return R"({ "process": "TEST", "maxEvents": )" + std::to_string(j.events) + R"(,
      "services": { "RandomNumberGeneratorService": { "seed": )" +
           std::to_string(j.seed) + R"( } },
      "eventSetup": )" +
           j.eventSetup + R"(,
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer", "showers": )" +
           j.showers + R"(,
                   "EE": { "noiseOccupancy": 0.01 }, "HEfront": { "noiseOccupancy": 0.01 },
                   "HEback": { "noiseOccupancy": 0.01 }, "Prow": { "noiseOccupancy": 0.0 } },
        "vfe": { "@type": "VexelVFEProducer", "eeDigis": "digis:EE", "fhDigis": "digis:HEfront",
                 "bhDigis": "digis:HEback", "ProcessorParameters": {
                   "@include": "trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "concentrator": { "@type": "VexelConcentratorProducer", "InputTriggerCells": ")" +
           kFrontEndTag + R"(",
                 "ProcessorParameters": {
                   "@include": "trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json")" +
           j.concentratorParameters + R"( } })" + j.modules + R"( },
      "path": [ "digis", "vfe", "concentrator")" +
           path + R"( ] })";
  }

}  // namespace trigger_test

#endif
