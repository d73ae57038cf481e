/*
 * Builds a trigger geometry in three steps: load a detector description, turn a set of options
 * into a parameter set, then have the factory create the geometry and initialise it with the
 * detector's sections. File names are kept relative to the source tree and pass through sourcePath
 * before use. Default options name the test mappings, so a caller working with defaultDetector
 * sets modules and links to the other pair itself, as the tower fixtures do.
 */
#ifndef TRIGGER_TESTING_TRIGGERGEOMETRYFIXTURES_H
#define TRIGGER_TESTING_TRIGGERGEOMETRYFIXTURES_H

// Trigger geometries over the built-in detectors for tests and benchmarks.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

namespace vexel::test {

  inline std::string sourcePath(const std::string& relative) { return std::string(VEXEL_SOURCE_DIR) + "/" + relative; }

  inline const char* kTestModulesMapping = "trigger/frontend/geometry/data/L1TModulesMappingTest.txt";
  inline const char* kTestLinksMapping = "trigger/frontend/geometry/data/L1TLinksMappingTest.txt";
  inline const char* kModulesMapping = "trigger/frontend/geometry/data/L1TModulesMapping.txt";
  inline const char* kLinksMapping = "trigger/frontend/geometry/data/L1TLinksMapping.txt";

  // Defaults are evaluated for each new object, so a test can change one field and keep the rest.
  // The mapping fields hold full paths, because triggerGeometryConfig passes them to FileInPath
  // without adding a prefix.
  struct TriggerGeometryOptions {
    std::string modules = sourcePath(kTestModulesMapping);
    std::string links = sourcePath(kTestLinksMapping);
    unsigned triggerCellSize = 2;
    unsigned moduleSize = 2;
    unsigned linksPerModule = 2;
    // Left empty, these two lists still reach the parameter set, as empty vectors.
    std::vector<unsigned> disconnectedModules;
    std::vector<unsigned> disconnectedLayers;
  };

  inline edm::ParameterSet triggerGeometryConfig(const TriggerGeometryOptions& o = {}) {
    edm::ParameterSet p;
    p.addParameter<std::string>("TriggerGeometryName", "VexelTriggerGeometryV9Imp2");
    p.addParameter<unsigned>("ScintillatorTriggerCellSize", o.triggerCellSize);
    p.addParameter<unsigned>("ScintillatorModuleSize", o.moduleSize);
    p.addParameter<unsigned>("ScintillatorLinksPerModule", o.linksPerModule);
    p.addParameter<edm::FileInPath>("L1TModulesMapping", edm::FileInPath(o.modules));
    p.addParameter<edm::FileInPath>("L1TLinksMapping", edm::FileInPath(o.links));
    p.addParameter<std::vector<unsigned>>("DisconnectedModules", o.disconnectedModules);
    p.addParameter<std::vector<unsigned>>("DisconnectedLayers", o.disconnectedLayers);
    return p;
  }

  inline std::shared_ptr<const VexelDetectorGeometry> testDetector() {
    return VexelDetectorGeometry::fromFile(sourcePath(VexelDetectorGeometry::kTestDescription));
  }
  inline std::shared_ptr<const VexelDetectorGeometry> defaultDetector() {
    return VexelDetectorGeometry::fromFile(sourcePath(VexelDetectorGeometry::kDefaultDescription));
  }

  // Created through the factory and initialised with every section of the detector (Prow too
  // unless `withProw` is false).
  inline std::unique_ptr<VexelTriggerGeometryBase> makeTriggerGeometry(const VexelDetectorGeometry& detector,
                                                                       const edm::ParameterSet& config,
                                                                       bool withProw = true) {
    // This literal selects the implementation, not the TriggerGeometryName inside config, so the
    // two must be changed together.
    auto g = VexelTriggerGeometryFactory::get()->create("VexelTriggerGeometryV9Imp2", config);
    // The sections are passed as raw pointers, which carry no ownership: keep the detector alive
    // for as long as the geometry is used.
    const auto* ee = detector.geometry(VexelDetectorGeometry::kEELabel).get();
    const auto* hsi = detector.geometry(VexelDetectorGeometry::kHSiLabel).get();
    const auto* hsc = detector.geometry(VexelDetectorGeometry::kHScLabel).get();
    // Without Prow, the three-argument overload runs and the detector is never asked for that
    // section.
    if (withProw)
      g->initialize(ee, hsi, hsc, detector.geometry(VexelDetectorGeometry::kProwLabel).get());
    else
      g->initialize(ee, hsi, hsc);
    return g;
  }

}  // namespace vexel::test

#endif
