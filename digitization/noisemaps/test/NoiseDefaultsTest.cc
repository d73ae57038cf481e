// The committed noise blocks load, and give plausible operating points on the built-in detector.

#include <gtest/gtest.h>

#include <string>

#include "digitization/noisemaps/VexelSciNoiseMap.h"
#include "digitization/noisemaps/VexelSiNoiseMap.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/ParameterSet.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  edm::ParameterSet block(const std::string& name) {
    return edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/digitization/noisemaps/data/" + name);
  }
}  // namespace

// Feeds each silicon block through the setters and checks sampled cells against broad physical
// bounds. The detector is created outside the loop so that it outlives the maps, which keep a
// plain pointer to its geometry.
TEST(NoiseDefaults, SiliconBlocksGiveEfficientQuietCells) {
  const auto detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                        VexelDetectorGeometry::kDefaultDescription);
  for (const auto& [name, label] : {std::pair{"VexEE_noise.json", VexelDetectorGeometry::kEELabel},
                                    std::pair{"VexHEF_noise.json", VexelDetectorGeometry::kHSiLabel}}) {
    const auto ps = block(name);
    const auto noise = ps.getParameter<edm::ParameterSet>("noise_fC");
    EXPECT_EQ(noise.getParameter<std::vector<double>>("values").size(), 3u);
    EXPECT_TRUE(noise.getParameter<bool>("scaleByDose"));
    const auto cce = ps.getParameter<edm::ParameterSet>("cceParams");
    VexelSiNoiseMap<VexSiliconDetId> map;
    // The dose map file and the algorithm bits both come from the block, so the test follows the
    // committed configuration.
    map.setDoseMap(noise.getParameter<std::string>("doseMap"), noise.getParameter<unsigned>("scaleByDoseAlgo"));
    map.setIleakParam(ps.getParameter<edm::ParameterSet>("ileakParam").getParameter<std::vector<double>>("ileakParam"));
    map.setCceParam(cce.getParameter<std::vector<double>>("cceParamFine"),
                    cce.getParameter<std::vector<double>>("cceParamThin"),
                    cce.getParameter<std::vector<double>>("cceParamThick"));
    const auto* geometry = detector->geometry(label).get();
    map.setGeometry(geometry);
    const auto& ids = geometry->getValidDetIds();
    // Evaluating one cell in 97 shortens the run while still reaching through the whole id list.
    for (std::size_t i = 0; i < ids.size(); i += 97) {
      const DetId id = ids[i];
      const auto op = map.getSiCellOpCharacteristics(VexSiliconDetId(id));
      // Assertions rather than expectations: the first bad cell ends the test instead of repeating
      // the message for thousands of others.
      ASSERT_GT(op.core.cce, 0.5f) << name << " " << std::hex << id.rawId();
      ASSERT_LE(op.core.cce, 1.f);
      // 0.2 fC is about 1248 electrons. Series noise alone exceeds that for every pairing of cell
      // capacitance and gain range; the lowest, 45 pF at 80 fC, is about 1404 electrons.
      ASSERT_GT(op.core.noise, 0.2f);  // fC
      ASSERT_LT(op.core.noise, 1.0f);
      // mipCharge already includes the CCE loss, so this is the ratio after irradiation. A 120 um
      // cell at full CCE has 1.288 fC and would need noise below 0.515 fC.
      ASSERT_GT(op.mipCharge / op.core.noise, 2.5) << "a MIP stands out of the noise";
    }
  }
}

TEST(NoiseDefaults, ScintillatorBlockLoadsItsMaps) {
  const auto noise = block("VexHEB_noise.json").getParameter<edm::ParameterSet>("noise");
  VexelSciNoiseMap map;
  map.setDoseMap(noise.getParameter<std::string>("doseMap"), noise.getParameter<unsigned>("scaleByDoseAlgo"));
  map.setReferenceDarkCurrent(noise.getParameter<double>("referenceIdark"));
  map.setSipmMap(noise.getParameter<std::string>("sipmMap"));
  EXPECT_TRUE(map.flag(VexelSciNoiseMap::kOverrideSipmArea));
  // One tile is evaluated at a radius of 150; the checks below ask for a usable signal that still
  // exceeds the noise at the mapped exposure.
  const auto op = map.scaleByDose(VexScintillatorDetId(0, 12, 40, 3), 150.);
  EXPECT_GT(op.signal, 5.f);
  EXPECT_GT(op.signal, op.noise);
}
