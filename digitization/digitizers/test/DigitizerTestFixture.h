/*
 * Loads the test detector once and hands its sections, cell ids and JSON parameter sets to the
 * digitizer tests.
 */
#ifndef DIGITIZATION_DIGITIZERS_TEST_DIGITIZERTESTFIXTURE_H
#define DIGITIZATION_DIGITIZERS_TEST_DIGITIZERTESTFIXTURE_H

// The small test detector and parameter sets for the digitizer tests.

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace digitest {

  // The function-local static is built on the first call and lives until exit, so references into
  // the detector stay valid from one test to the next.
  inline const VexelDetectorGeometry& detector() {
    static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                          VexelDetectorGeometry::kTestDescription);
    return *d;
  }

  inline const VexelGeometry& section(const char* label) { return *detector().geometry(label); }

  // The first n valid ids of a section.
  inline std::unordered_set<DetId> firstIds(const char* label, std::size_t n) {
    const auto& all = section(label).getValidDetIds();
    // A section with fewer than n ids gives the ids it has.
    return std::unordered_set<DetId>(all.begin(), all.begin() + std::min(n, all.size()));
  }

  inline edm::ParameterSet config(const std::string& text) {
    return edm::ParameterSet::fromJsonText(text, "test.json", std::string(VEXEL_SOURCE_DIR) + "/digitization/fe/data");
  }

}  // namespace digitest

#endif
