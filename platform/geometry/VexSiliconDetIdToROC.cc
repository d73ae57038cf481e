/*
 * Maps trigger cells to readout chips and back through two pairs of tables, fine and coarse, that
 * the constructor fills in one pass. Both directions come from the same assignment and so agree,
 * and queries only read them. A silicon cell is first folded to its trigger cell.
 */
#include "platform/geometry/VexSiliconDetIdToROC.h"

namespace {
  constexpr int kN = VexelTriggerDetId::kTriggerCellsPerSide;

  bool inDomain(int u, int v) { return u >= 0 && v >= 0 && u < 2 * kN && v < 2 * kN && v - u < kN && u - v <= kN; }
  // Turn by 120 degrees about the wafer centre, in trigger-cell coordinates.
  std::pair<int, int> turn(int u, int v) { return {2 * kN - 1 - v, u - v + kN - 1}; }

  // Rhombus (0 = A, 1 = B, 2 = C) and the trigger cell's image in rhombus A.
  std::pair<int, std::pair<int, int>> rhombus(int u, int v) {
    if (u < kN && v < kN)
      return {0, {u, v}};
    if (u >= kN && v < u) {
      // B needs two turns to land on A, C needs one: (4, 0) goes to (7, 7) and then to (0, 3).
      auto a = turn(u, v);
      return {1, turn(a.first, a.second)};
    }
    return {2, turn(u, v)};
  }
}  // namespace

VexSiliconDetIdToROC::VexSiliconDetIdToROC() {
  // Zero is the answer for coordinates inside the 8 by 8 square but outside the wafer, which the
  // loop skips.
  for (auto& t : roc_)
    t.fill(0);
  for (int u = 0; u < kSide; ++u)
    for (int v = 0; v < kSide; ++v) {
      if (!inDomain(u, v))
        continue;
      auto [r, a] = rhombus(u, v);
      // The split is made on the image in A, so the halves keep the same shape in each rhombus.
      // Trigger cell (4, 0) has r = 1 and image u = 0, giving fine chip 3 and coarse chip 2.
      const int fine = 2 * r + (a.first < kN / 2 ? 1 : 2);
      const int coarse = r + 1;
      roc_[0][u * kSide + v] = fine;
      roc_[1][u * kSide + v] = coarse;
      cells_[0][fine].emplace_back(u, v);
      cells_[1][coarse].emplace_back(u, v);
    }
}

int VexSiliconDetIdToROC::getROCNumber(int u, int v, int type) const {
  if (u < 0 || v < 0 || u >= kSide || v >= kSide)
    return 0;
  return roc_[type == 0 ? 0 : 1][u * kSide + v];
}

int VexSiliconDetIdToROC::getROCNumber(const VexSiliconDetId& id) const {
  auto [u, v] = VexelTriggerDetId::foldCell(id.cellU(), id.cellV(), id.type());
  return getROCNumber(u, v, id.type());
}

const std::vector<std::pair<int, int>>& VexSiliconDetIdToROC::getTriggerId(int roc, int type) const {
  static const std::vector<std::pair<int, int>> none;
  // Chip numbers start at 1, so entry 0 of the list stays empty.
  if (roc < 1 || roc > maxROC(type))
    return none;
  return cells_[type == 0 ? 0 : 1][roc];
}
