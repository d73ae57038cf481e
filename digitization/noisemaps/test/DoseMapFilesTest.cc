// The committed dose map covers every layer of the built-in detector with a plausible profile.

#include <gtest/gtest.h>

#include <string>

#include "digitization/noisemaps/VexelRadiationMap.h"
#include "platform/geometry/VexelGeometryDescription.h"

TEST(DoseMapFiles, EveryLayerHasAFallingProfile) {
  for (const std::string variant : {"", "Test"}) {
    const auto description = VexelGeometryDescription::read(
        std::string(VEXEL_SOURCE_DIR) + "/platform/geometry/data/VexelGeometry" + variant + ".json");
    VexelRadiationMap map;
    map.setDoseMap("digitization/noisemaps/data/VexelDoseMap" + variant + ".txt", 0);
    for (const auto& section : description.sections) {
      const int subdet = section.detector;
      for (const auto& layer : section.layers) {
        ASSERT_EQ(map.getDoseMap().count({subdet, layer.layer}), 1u) << variant << " " << subdet << " " << layer.layer;
        // Start values above any real dose or fluence, so the first radius passes the comparison.
        double previousDose = 1e300, previousFluence = 1e300;
        // Samples 20 to 270 cm. The profile written by MakeDoseMaps.cc has its dose minimum 0.022
        // / (2 * 4.0e-5) = 275 cm beyond the reference radius of 30 or 40 cm, so both curves must
        // still be falling at the last point.
        for (double r = 20.; r < 280.; r += 10.) {
          const double dose = map.getDoseValue(subdet, layer.layer, r);
          const double fluence = map.getFluenceValue(subdet, layer.layer, r);
          EXPECT_LT(dose, previousDose) << subdet << " " << layer.layer << " r " << r;
          EXPECT_LT(fluence, previousFluence) << subdet << " " << layer.layer << " r " << r;
          // The default linear value is tested here, not its logarithm. The profile formulas give
          // roughly 3e12 to 3e16 over these radii.
          EXPECT_GT(fluence, 1e12);
          EXPECT_LT(fluence, 1e17);
          previousDose = dose;
          previousFluence = fluence;
        }
      }
      // Deeper layers see more.
      const int first = section.layers.front().layer, last = section.layers.back().layer;
      // A section with a single layer would be compared with itself and fail the strict
      // inequality.
      if (first != last) {
        EXPECT_LT(map.getFluenceValue(subdet, first, 60.), map.getFluenceValue(subdet, last, 60.)) << subdet;
      }
    }
  }
}
