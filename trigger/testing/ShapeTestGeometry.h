#ifndef TRIGGER_TESTING_SHAPETESTGEOMETRY_H
#define TRIGGER_TESTING_SHAPETESTGEOMETRY_H

// A trigger geometry for the back-end tests over the section geometries of a test detector: it
// answers the trigger layer of an id (by default the trigger cell's layer with offset, EE first;
// tests set other numbers per id) and nothing else. `eventSetupWith` puts it in an event setup,
// for the trigger tools to find.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace shapetest {

  inline std::string testDescription() {
    return std::string(VEXEL_SOURCE_DIR) + "/" + VexelDetectorGeometry::kTestDescription;
  }

  // The test detector with its EE section cut to `eeLayers` layers (written once per count).
  inline std::string descriptionWithEELayers(unsigned eeLayers) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("shape_geometry_ee" + std::to_string(eeLayers) + "_" + std::to_string(::getpid()) + ".json");
    if (!std::filesystem::exists(path)) {
      std::ifstream in(testDescription());
      nlohmann::json d = nlohmann::json::parse(in);
      for (auto& s : d["sections"])
        if (s["name"] == VexelDetectorGeometry::kEELabel) {
          auto& layers = s["layers"];
          layers.erase(layers.begin() + eeLayers, layers.end());
        }
      std::ofstream(path) << d.dump(1);
    }
    return path.string();
  }

  class ShapeTestGeometry : public vexel::test::TriggerGeometryStub {
  public:
    explicit ShapeTestGeometry(const std::string& description = testDescription())
        : TriggerGeometryStub("ShapeTestGeometry"), detector_(VexelDetectorGeometry::fromFile(description)) {
      const auto& d = *detector_;
      eeLayers_ = d.geometry(VexelDetectorGeometry::kEELabel)->topology().dddConstants().layers(true);
      initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                 d.geometry(VexelDetectorGeometry::kHScLabel).get(),
                 d.geometry(VexelDetectorGeometry::kProwLabel).get());
    }

    // Trigger layers set by the tests, by id.
    std::unordered_map<unsigned, unsigned> triggerLayers;

    unsigned triggerLayer(unsigned id) const override {
      const auto it = triggerLayers.find(id);
      if (it != triggerLayers.end())
        return it->second;
      const VexelTriggerDetId t(id);
      if (DetId(id).det() != DetId::VexelTrigger)
        return 0;
      return t.isEE() || t.isProw() ? t.layer() : t.layer() + eeLayers_;
    }

    unsigned getLinksInModule(unsigned) const override { return 1; }
    unsigned getModuleSize(unsigned) const override { return 1; }

  private:
    std::shared_ptr<const VexelDetectorGeometry> detector_;
    unsigned eeLayers_ = 0;
  };

  // An event setup holding the geometry in CaloGeometryRecord (the geometry must outlive it).
  inline std::unique_ptr<edm::EventSetupImpl> eventSetupWith(const VexelTriggerGeometryBase& geometry) {
    auto impl = std::make_unique<edm::EventSetupImpl>();
    impl->put<CaloGeometryRecord, VexelTriggerGeometryBase>(
        std::shared_ptr<const VexelTriggerGeometryBase>(&geometry, [](const VexelTriggerGeometryBase*) {}));
    return impl;
  }

  // EE (subdetector 1) or HSi (2) trigger cell of the positive side; `n` tells cells apart.
  inline unsigned triggerCellId(int subdet, int layer, int n) {
    return VexelTriggerDetId(subdet, 1, 1, layer, n / 4, 0, n % 4, 0).rawId();
  }
  inline unsigned prowTriggerCellId(int layer, int n) {
    return ProwTriggerDetId(1, 1, layer, n / 4, 0, n % 4, 0).rawId();
  }

}  // namespace shapetest

#endif
