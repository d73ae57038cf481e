#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_LAYERKEY_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_LAYERKEY_H

// The detector names of threshold configurations with their layer codes, and the layer key of
// a hit: its layer code, except that a hit of the second hadronic barrel layer whose cell lies
// beyond |η| 0.34 takes the key of that layer's outer ring (200 here; seed finders use 19).

#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/framework/Exception.h"
#include "platform/particleflow/PFRecHit.h"

namespace pfclustering {

  constexpr int kOuterRingKey = 200;

  // The twelve names ("PS2" ... "VEXEL"); without the "VEXEL" row when withVexel is false, and
  // with "HCAL_BARREL2_RING1" standing for ring1Key.
  inline std::unordered_map<std::string, int> layerNameTable(bool withVexel = true, int ring1Key = kOuterRingKey) {
    std::unordered_map<std::string, int> t{{"PS2", -12},
                                           {"PS1", -11},
                                           {"ECAL_ENDCAP", -2},
                                           {"ECAL_BARREL", -1},
                                           {"NONE", 0},
                                           {"HCAL_BARREL1", 1},
                                           {"HCAL_BARREL2_RING0", 2},
                                           {"HCAL_BARREL2_RING1", ring1Key},
                                           {"HCAL_ENDCAP", 3},
                                           {"HF_EM", 11},
                                           {"HF_HAD", 12}};
    if (withVexel)
      t.emplace("VEXEL", 13);
    return t;
  }

  // The cell's single-precision |η| compared as a double: 0.34f (0.3400000035762787) is beyond.
  inline bool inOuterRing(const reco::PFRecHit& hit) {
    return hit.layer() == PFLayer::HCAL_BARREL2 && std::fabs(double(hit.caloCell().etaPos())) > 0.34;
  }

  inline int layerKey(const reco::PFRecHit& hit, int ring1Key = kOuterRingKey) {
    return inOuterRing(hit) ? ring1Key : int(hit.layer());
  }

  // A neighbour index must lie inside the hit collection (hits read back from a file may not).
  inline void checkNeighbour(unsigned index, std::size_t size, const reco::PFRecHit& hit) {
    if (index >= size)
      throw vyr::Exception("InvalidNeighbour")
          << "hit " << hit.detId() << " lists neighbour " << index << " in a collection of " << size << " hits";
  }

  // Layers whose thresholds and norms are given per depth.
  inline bool byDepth(int key) { return key == PFLayer::HCAL_BARREL1 || key == PFLayer::HCAL_ENDCAP; }
  inline bool byDepthDetector(const std::string& name) { return name == "HCAL_BARREL1" || name == "HCAL_ENDCAP"; }

}  // namespace pfclustering

#endif
