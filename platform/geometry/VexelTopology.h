#ifndef PLATFORM_GEOMETRY_VEXELTOPOLOGY_H
#define PLATFORM_GEOMETRY_VEXELTOPOLOGY_H

// Which ids a section holds, and a dense index of them. Both are O(1): a few bit operations,
// one table lookup and, for a cell of a wafer cut by the layer's edge, one radius test.

#include <cstdint>
#include <memory>

#include "platform/dataformats/DetId.h"
#include "platform/geometry/VexelBlueprintConstants.h"

class VexelTopology {
public:
  explicit VexelTopology(std::shared_ptr<const VexelBlueprintConstants> constants);

  const VexelBlueprintConstants& dddConstants() const { return *constants_; }
  std::shared_ptr<const VexelBlueprintConstants> constantsPtr() const { return constants_; }

  // Whether the id is a cell (tile) of this section. A scintillator id must have its trigger-cell
  // flag clear; its SiPM flag is not looked at.
  bool valid(const DetId& id) const;

  DetId::Detector detector() const { return constants_->detector(); }
  // Sub-detector code of the section's ids: Prow for the Prow section, ForwardEmpty otherwise.
  ForwardSubdetector subDetector() const { return constants_->isProw() ? Prow : ForwardEmpty; }
  bool isProw() const { return constants_->isProw(); }
  bool tileTrapezoid() const { return constants_->isScintillator(); }
  bool waferHexagon8() const { return !constants_->isScintillator(); }
  VexelGeometryMode::GeometryMode geomMode() const { return constants_->geomMode(); }

  // A dense index of the section's ids, unique for every valid id and below totalDenseIds().
  // Ids outside the section's layers get kInvalidDenseId.
  static constexpr uint32_t kInvalidDenseId = 0xFFFFFFFF;
  uint32_t detId2denseId(const DetId& id) const;
  uint32_t totalDenseIds() const { return denseSize_; }

private:
  std::shared_ptr<const VexelBlueprintConstants> constants_;
  uint32_t layers_;
  uint32_t denseSize_;
};

#endif
