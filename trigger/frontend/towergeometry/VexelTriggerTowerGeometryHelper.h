#ifndef TRIGGER_FRONTEND_TOWERGEOMETRY_VEXELTRIGGERTOWERGEOMETRYHELPER_H
#define TRIGGER_FRONTEND_TOWERGEOMETRY_VEXELTRIGGERTOWERGEOMETRYHELPER_H

// The grid of trigger towers: bins in |eta| and in phi, repeated on both endcap sides, and the
// assignment of trigger cells, module sums and directions to its towers.
//
//   "L1TTriggerTowerConfig": { "doProw": false, "minEta": 1.5, "maxEta": 3.0, "minPhi": -3.14159265,
//                              "maxPhi": 3.14159265, "nBinsEta": 18, "nBinsPhi": 72,
//                              "binsEta": [], "binsPhi": [], "readMappingFile": false }
//
// Empty "binsEta"/"binsPhi" give uniform bins between the min and max values; explicit edges must
// be ascending and number nBins + 1. With "readMappingFile" the file "L1TTriggerTowerMapping"
// (records: trigger-cell id, eta index, phi index) places listed trigger cells in a given tower;
// other cells and every module sum are placed by the direction of their position.
//
// Tower ids (l1t::VexelTowerID): phi bin in bits 0-6, eta bin in bits 7-13, bit 15 on the positive
// side (eta >= 0). A direction at or below the first edge goes to the first bin; an |eta| at or
// above maxEta (beyond the last edge) gets the bin nBinsEta, an id that no tower has, so that its
// energy is not put into a real tower; a phi at or above maxPhi wraps to bin 0. So that the
// over-range bin stays distinct from the real ones, at most 127 bins are allowed each way.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTowerCoord.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

namespace l1t {
  class VexelTriggerCell;
  class VexelTriggerSums;
}  // namespace l1t

class VexelTriggerTowerGeometryHelper {
public:
  // Largest number of bins in eta or phi: 7 bits per index, one value kept for the over-range bin.
  static constexpr int kMaxBins = 127;

  explicit VexelTriggerTowerGeometryHelper(const edm::ParameterSet& conf);

  const std::vector<l1t::VexelTowerCoord>& getTowerCoordinates() const { return tower_coords_; }

  // Tower of a direction: signed eta, phi in radians.
  unsigned short getTriggerTowerFromEtaPhi(const float& eta, const float& phi) const;
  // The mapping-file tower of the cell when it has one, else the tower of its position.
  unsigned short getTriggerTower(const l1t::VexelTriggerCell& triggerCell) const;
  // Always the tower of the sum's position.
  unsigned short getTriggerTower(const l1t::VexelTriggerSums& triggerSum) const;

  bool doProw() const { return doProw_; }
  int nBinsEta() const { return nBinsEta_; }
  int nBinsPhi() const { return nBinsPhi_; }
  const std::vector<double>& binsEta() const { return binsEta_; }
  const std::vector<double>& binsPhi() const { return binsPhi_; }
  // Number of trigger cells placed by the mapping file.
  std::size_t mappedCells() const { return cells_to_trigger_towers_.size(); }

private:
  // Index of the first edge not below v (edges.size() when none), found from the uniform spacing
  // and corrected against the edges themselves, so that it equals a binary search's answer.
  static std::size_t firstEdgeNotBelow(const std::vector<double>& edges, bool uniform, double v);
  unsigned short towerOfPosition(float x, float y, float z) const;
  void readMappingFile(const edm::ParameterSet& conf);

  std::vector<l1t::VexelTowerCoord> tower_coords_;
  std::unordered_map<std::uint32_t, unsigned short> cells_to_trigger_towers_;

  bool doProw_;
  double minEta_;
  double maxEta_;
  double minPhi_;
  double maxPhi_;
  int nBinsEta_;
  int nBinsPhi_;

  std::vector<double> binsEta_;
  std::vector<double> binsPhi_;
  bool uniformEta_;
  bool uniformPhi_;

  VexelTriggerTools triggerTools_;
};

#endif
