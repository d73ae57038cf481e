#ifndef RECONSTRUCTION_LOCAL_TEST_TESTSETUP_H
#define RECONSTRUCTION_LOCAL_TEST_TESTSETUP_H

// Shared by the tests of the local reconstruction: the small test detector as event setup, and a
// module to lend its consumes collector to workers built outside a job.

#include <memory>
#include <string>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace localrecotest {

  struct HostModule : edm::ModuleBase {};

  // An empty event, for workers that take one without reading it.
  struct EmptyEvent {
    edm::ProductRegistry registry;
    edm::EventPrincipal principal{&registry, edm::StreamID(0)};
    HostModule module;
    edm::Event event{principal, module};
  };

  inline std::shared_ptr<const VexelDetectorGeometry> testDetector() {
    return VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                           VexelDetectorGeometry::kTestDescription);
  }

  // The four section geometries under their labels and the calorimeter geometry.
  inline std::unique_ptr<edm::EventSetupImpl> makeEventSetup(const std::shared_ptr<const VexelDetectorGeometry>& det) {
    auto es = std::make_unique<edm::EventSetupImpl>();
    for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                              VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel})
      es->put<IdealGeometryRecord, VexelGeometry>(det->geometry(label), label);
    es->put<CaloGeometryRecord, CaloGeometry>(std::shared_ptr<const CaloGeometry>(det, &det->caloGeometry()));
    return es;
  }

}  // namespace localrecotest

#endif
