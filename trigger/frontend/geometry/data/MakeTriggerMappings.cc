// Writes the trigger mapping files of a detector description:
//
//   vexel-trigger-mapping-maker DESCRIPTION.json MODULES.txt LINKS.txt          write both files
//   vexel-trigger-mapping-maker --check DESCRIPTION.json MODULES.txt LINKS.txt  compare, exit 1 on a difference
//
// "L1TModulesMapping" records: layer with offset (EE layers first), wafer u, wafer v, module.
// "L1TLinksMapping" records: layer with offset, module, number of links.
//
// Modules. A layer's wafer lattice is symmetric under turns of 120 degrees about the beam,
// (u, v) -> (-v, u - v), so each layer splits into three sectors; sector 0 holds the wafers with
// u >= 1 and v >= 0. In sector 0, the wafers (2k + 1, v) and (2k + 2, v) form one module; the
// modules of a layer are numbered 1, 2, ... in (k, v) order, and the module of sector s has the
// number 128 s + its number in sector 0. So the module number within the sector is the number
// AND 0x7f, and the links file lists the modules of sector 0 only.
//
// Links: 2 per fine wafer (thickness type 0) and 1 per coarse wafer of the module, at most 4.
//
// Every wafer that holds a cell of its layer (EE and silicon hadronic sections) is in a module.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/framework/FileMaker.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  struct Sector0Image {
    int sector, u, v;
  };

  // The sector of a wafer and its image in sector 0 (turned back by 120 degrees per sector).
  Sector0Image toSector0(int u, int v) {
    for (int s = 0; s < 3; ++s) {
      if (u >= 1 && v >= 0)
        return {s, u, v};
      const int nu = v - u, nv = -u;  // turn by -120 degrees
      u = nu;
      v = nv;
    }
    return {-1, 0, 0};  // the central wafer (0, 0) belongs to no sector
  }

  struct Tables {
    std::string modules, links;
  };

  Tables make(const VexelDetectorGeometry& detector) {
    std::ostringstream modules, links;
    const auto ee = detector.constants(VexelDetectorGeometry::kEELabel);
    const auto hsi = detector.constants(VexelDetectorGeometry::kHSiLabel);
    if (!ee || !hsi)
      throw std::runtime_error("the description has no EE or no silicon hadronic section");
    const int eeLayers = int(ee->layers(true));
    for (const auto& [constants, offset] : {std::pair{ee, 0}, std::pair{hsi, eeLayers}}) {
      for (int layer : constants->layerNumbers()) {
        const int layerWithOffset = offset + layer;
        // Module groups of sector 0, (k, v), over the images of every wafer of the layer.
        std::set<std::pair<int, int>> groups;
        std::vector<std::tuple<int, int, Sector0Image>> wafers;
        for (const auto& w : constants->wafers(layer)) {
          const Sector0Image image = toSector0(w.u, w.v);
          if (image.sector < 0)
            throw std::runtime_error("layer " + std::to_string(layerWithOffset) +
                                     " has the central wafer, which belongs to no sector");
          groups.emplace((image.u - 1) / 2, image.v);
          wafers.emplace_back(w.u, w.v, image);
        }
        if (groups.size() > 127)
          throw std::runtime_error("layer " + std::to_string(layerWithOffset) + " has more than 127 modules a sector");
        std::map<std::pair<int, int>, int> number;
        for (const auto& g : groups)
          number.emplace(g, int(number.size()) + 1);
        std::map<int, int> linkCount;  // sector-0 module -> links
        std::sort(wafers.begin(), wafers.end(), [](const auto& a, const auto& b) {
          return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        for (const auto& [u, v, image] : wafers) {
          const int inSector = number.at({(image.u - 1) / 2, image.v});
          modules << layerWithOffset << ' ' << u << ' ' << v << ' ' << 128 * image.sector + inSector << '\n';
          if (image.sector == 0)
            linkCount[inSector] = std::min(4, linkCount[inSector] + (constants->getTypeHex(layer, u, v) == 0 ? 2 : 1));
        }
        for (const auto& [g, n] : number) {
          if (!linkCount.count(n))
            throw std::runtime_error("layer " + std::to_string(layerWithOffset) + ": module " + std::to_string(n) +
                                     " has wafers outside sector 0 only; the layer is not symmetric");
          links << layerWithOffset << ' ' << n << ' ' << linkCount[n] << '\n';
        }
      }
    }
    return {modules.str(), links.str()};
  }

}  // namespace

int main(int argc, char** argv) {
  return edm::runFileMaker(argc, argv, "DESCRIPTION.json MODULES.txt LINKS.txt", 3, [](const auto& args) {
    const Tables t = make(*VexelDetectorGeometry::fromFile(args[0]));
    return std::vector<edm::MadeFile>{{args[1], t.modules}, {args[2], t.links}};
  });
}
