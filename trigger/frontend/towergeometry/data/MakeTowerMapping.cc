// Writes the trigger-cell-to-tower mapping file ("L1TTriggerTowerMapping") of a detector:
//
//   vexel-tower-mapping-maker DESCRIPTION.json MODULES.txt LINKS.txt GRID.json MAPPING.txt
//   vexel-tower-mapping-maker --check DESCRIPTION.json MODULES.txt LINKS.txt GRID.json MAPPING.txt
//
// GRID.json is the tower grid ("L1TTriggerTowerConfig"; its mapping-file entries are ignored).
// The trigger cells of the EE and hadronic sections (silicon and scintillator) are taken with the
// direction that the trigger tools give from the trigger geometry's trigger-cell position. A cell
// whose |eta| lies beyond the grid's last edge would be placed in the over-range bin, a tower
// that no map holds, and its energy lost; the file puts each such cell into the last eta bin at
// its phi bin. Every other cell is placed by its direction (below the grid: the first eta bin), so
// the file lists only the cells beyond the grid, and every trigger cell reaches a tower.
//
// Records: trigger-cell id, eta bin, phi bin; sorted by id. With --check the file is compared
// with what would be written (exit status 1 on a difference).

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/FileMaker.h"
#include "platform/framework/ParameterSet.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

namespace {

  std::string make(const std::string& description, const std::string& modules, const std::string& links,
                   const std::string& gridFile) {
    const auto detector = VexelDetectorGeometry::fromFile(description);

    edm::ParameterSet conf;
    conf.addParameter<std::string>("TriggerGeometryName", "VexelTriggerGeometryV9Imp2");
    conf.addParameter<unsigned>("ScintillatorTriggerCellSize", 2);
    conf.addParameter<unsigned>("ScintillatorModuleSize", 2);
    conf.addParameter<unsigned>("ScintillatorLinksPerModule", 2);
    conf.addParameter<edm::FileInPath>("L1TModulesMapping", edm::FileInPath(modules));
    conf.addParameter<edm::FileInPath>("L1TLinksMapping", edm::FileInPath(links));
    conf.addParameter<std::vector<unsigned>>("DisconnectedModules", {});
    conf.addParameter<std::vector<unsigned>>("DisconnectedLayers", {});
    auto geometry = VexelTriggerGeometryFactory::get()->create("VexelTriggerGeometryV9Imp2", conf);
    const VexelGeometry* ee = detector->geometry(VexelDetectorGeometry::kEELabel).get();
    const VexelGeometry* hsi = detector->geometry(VexelDetectorGeometry::kHSiLabel).get();
    const VexelGeometry* hsc = detector->geometry(VexelDetectorGeometry::kHScLabel).get();
    geometry->initialize(ee, hsi, hsc);
    VexelTriggerTools tools;
    tools.setGeometry(geometry.get());

    edm::ParameterSet grid = edm::ParameterSet::fromFile(gridFile);
    grid.eraseParameter("readMappingFile");
    grid.addParameter<bool>("readMappingFile", false);
    const VexelTriggerTowerGeometryHelper helper(grid);

    std::unordered_set<unsigned> seen;
    std::vector<unsigned> cells;
    for (const VexelGeometry* section : {ee, hsi, hsc})
      for (const DetId& cell : section->getValidDetIds()) {
        const unsigned tc = geometry->getTriggerCellFromCell(cell.rawId());
        if (tc != 0 && seen.insert(tc).second)
          cells.push_back(tc);
      }
    std::sort(cells.begin(), cells.end());

    std::ostringstream out;
    std::size_t placed = 0, mapped = 0;
    for (unsigned tc : cells) {
      const float eta = tools.getTCEta(DetId(tc));
      const float phi = tools.getTCPhi(DetId(tc));
      // Cells inside the grid, or below it (which the helper puts into the first eta bin), are
      // placed by their direction: only the cells beyond the last edge need a record.
      if (std::fabs(eta) <= helper.binsEta().back()) {
        ++placed;
        continue;
      }
      const l1t::VexelTowerID tower(helper.getTriggerTowerFromEtaPhi(eta, phi));
      out << tc << ' ' << helper.nBinsEta() - 1 << ' ' << tower.iPhi() << '\n';
      ++mapped;
    }
    std::cerr << cells.size() << " trigger cells: " << placed << " placed by their direction, " << mapped
              << " beyond the grid mapped to its last eta bin\n";
    // Module sums are always placed by their direction: say how many modules lie beyond the grid.
    std::unordered_set<unsigned> moduleIds;
    std::size_t modulesBeyond = 0;
    float maxModuleEta = 0;
    for (unsigned tc : cells) {
      const unsigned module = geometry->getModuleFromTriggerCell(tc);
      if (module == 0 || !moduleIds.insert(module).second)
        continue;
      const float eta = std::fabs(tools.getEta(geometry->getModulePosition(module)));
      maxModuleEta = std::max(maxModuleEta, eta);
      if (eta > helper.binsEta().back())
        ++modulesBeyond;
    }
    std::cerr << moduleIds.size() << " modules, " << modulesBeyond << " beyond the grid; largest |eta| " << maxModuleEta
              << "\n";
    return out.str();
  }

}  // namespace

int main(int argc, char** argv) {
  return edm::runFileMaker(argc, argv, "DESCRIPTION.json MODULES.txt LINKS.txt GRID.json MAPPING.txt", 5,
                           [](const auto& args) {
                             return std::vector<edm::MadeFile>{{args[4], make(args[0], args[1], args[2], args[3])}};
                           });
}
