/*
 * Checks the committed mapping file against the committed tower grid and the built-in detector.
 * The first test follows the grid configuration to the file and compares the helper's cell count
 * with the records read here. The second builds two helpers from the same grid, one with the file
 * and one without, and sends each listed cell through both: direction alone must lead outside the
 * tower map, and the file must lead back inside it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {

  const char* kGridFile = "trigger/frontend/towergeometry/data/L1TTriggerTowerConfig.json";
  const char* kMappingFile = "trigger/frontend/towergeometry/data/L1TTriggerTowerMapping.txt";

  struct Record {
    unsigned id, eta, phi;
  };
  // Reading stops at the first token that cannot be read as a number, so a broken file gives a
  // shorter list, not an error.
  std::vector<Record> readRecords(const std::string& path) {
    std::vector<Record> r;
    std::ifstream in(path);
    Record x;
    while (in >> x.id >> x.eta >> x.phi)
      r.push_back(x);
    return r;
  }

  TEST(TowerMappingFile, TheDefaultGridReadsTheCommittedFileByItsRelativePath) {
    const edm::ParameterSet grid = edm::ParameterSet::fromFile(vexel::test::sourcePath(kGridFile));
    const edm::FileInPath file = grid.getParameter<edm::FileInPath>("L1TTriggerTowerMapping");
    EXPECT_EQ(file.relativePath(), kMappingFile);
    EXPECT_EQ(file.fullPath(), edm::FileInPath(vexel::test::sourcePath(kMappingFile)).fullPath());
    const VexelTriggerTowerGeometryHelper helper(grid);
    const auto records = readRecords(file.fullPath());
    // Without this, an empty file would pass the count check below as 0 == 0.
    ASSERT_FALSE(records.empty());
    // The helper keeps its mapped cells by id, so equal counts also show that no id is listed
    // twice.
    EXPECT_EQ(helper.mappedCells(), records.size());
  }

  TEST(TowerMappingFile, EveryMappedCellOfTheBuiltInDetectorReachesATowerOfTheGrid) {
    const auto detector = vexel::test::defaultDetector();
    vexel::test::TriggerGeometryOptions o;
    o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
    o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
    const auto geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(o));
    VexelTriggerTools tools;
    tools.setGeometry(geometry.get());

    const edm::ParameterSet grid = edm::ParameterSet::fromFile(vexel::test::sourcePath(kGridFile));
    const VexelTriggerTowerGeometryHelper mapped(grid);
    edm::ParameterSet unmappedGrid = grid;
    unmappedGrid.eraseParameter("readMappingFile");
    unmappedGrid.addParameter<bool>("readMappingFile", false);
    const VexelTriggerTowerGeometryHelper byDirection(unmappedGrid);
    const l1t::VexelTowerMap map(mapped.getTowerCoordinates(), 1);

    for (const Record& r : readRecords(vexel::test::sourcePath(kMappingFile))) {
      ASSERT_TRUE(geometry->validTriggerCell(r.id)) << r.id;
      l1t::VexelTriggerCell cell;
      cell.setDetId(r.id);
      cell.setPosition(tools.getTCPosition(DetId(r.id)));
      // By its direction the cell lies beyond the grid, in a tower no map holds...
      const auto outside = byDirection.getTriggerTower(cell);
      // Real bins run from 0 to nBinsEta - 1, so with 18 bins the index 18 marks the over-range
      // bin.
      EXPECT_EQ(l1t::VexelTowerID(outside).iEta(), unsigned(grid.getParameter<int>("nBinsEta"))) << r.id;
      EXPECT_EQ(map.tower(outside), nullptr);
      // ...while the file puts it into the last eta bin at its own phi bin and side.
      const auto tower = mapped.getTriggerTower(cell);
      ASSERT_NE(map.tower(tower), nullptr) << r.id;
      // A record has no side field, so the expected side comes from the cell id.
      EXPECT_EQ(tower, l1t::VexelTowerID(tools.zside(DetId(r.id)), r.eta, r.phi).rawId());
      EXPECT_EQ(l1t::VexelTowerID(tower).iPhi(), l1t::VexelTowerID(outside).iPhi());
      EXPECT_EQ(l1t::VexelTowerID(tower).zside(), l1t::VexelTowerID(outside).zside());
    }
  }

}  // namespace
