/*
 * Maps trigger cells to coarse trigger cells and back by clearing or enumerating bits of the id.
 * An id first gets a slot from its layer and thickness, and the slot selects the mask prepared at
 * construction from the configured size. The reverse queries share one walk over the candidates of
 * a coarse id, which drops the cells the geometry calls invalid. That walk needs a geometry, so
 * eventSetup must come first.
 */
#include "trigger/frontend/coarsemapping/VexelCoarseTriggerCellMapping.h"

#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/framework/Exception.h"

namespace {
  // Masks of the coarse code bits kept per coarse size: silicon local code (4 bits) and
  // scintillator (ring - 1, phi - 1) fields (17 bits).
  const std::map<int, uint32_t> kSplit_ = {{1, 0xf}, {2, 0xb}, {4, 0xa}, {8, 0x2}, {16, 0x0}};
  // Each doubling of the size clears one more bit. Size 4 clears bits 0 and 9, merging two phi by
  // two rings; size 16 clears bits 0, 1, 9 and 10, merging four by four.
  const std::map<int, uint32_t> kSplit_Scin_ = {{1, 0x1ffff}, {2, 0x1fffe}, {4, 0x1fdfe}, {8, 0x1fdfc}, {16, 0x1f9fc}};
}  // namespace

VexelCoarseTriggerCellMapping::VexelCoarseTriggerCellMapping(const std::vector<unsigned>& sizes) : sizes_(sizes) {
  if (sizes_.size() != kNSlots)
    throw vyr::Exception("VexTriggerParameterError")
        << "Inconsistent size of coarse trigger cell size vector " << sizes_.size();
  siliconMask_.reserve(kNSlots);
  scintillatorMask_.reserve(kNSlots);
  for (unsigned s : sizes_) {
    // A value too large for int is passed as -1 so that it is rejected instead of being converted
    // to some other number. The check also guarantees that both map lookups below find their key.
    checkSizeValidity(s > unsigned(std::numeric_limits<int>::max()) ? -1 : int(s));
    siliconMask_.push_back(uint8_t(kSplit_.at(int(s))));
    scintillatorMask_.push_back(kSplit_Scin_.at(int(s)));
  }
}

void VexelCoarseTriggerCellMapping::checkSizeValidity(int size) {
  if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16)
    throw vyr::Exception("VexTriggerParameterError") << "Coarse Trigger Cell should be of size 1 or 2 or 4 or 8 or 16";
}

const VexelTriggerGeometryBase& VexelCoarseTriggerCellMapping::triggerGeometry() const {
  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  if (geometry == nullptr)
    throw vyr::Exception("LogicError")
        << "coarse trigger-cell mapping used before eventSetup gave it a trigger geometry";
  return *geometry;
}

// Layer 5 with thickness index 2 gives 5 + 52 x 2 = 109. Callers that index a mask must test
// isCoarseCode first, because kNoSlot is not a valid index.
unsigned VexelCoarseTriggerCellMapping::slotOf(uint32_t id) const {
  const DetId detId(id);
  const unsigned layer = triggerTools_.layerWithOffset(detId);
  // The sum is done in 64 bits so that a very large layer or index cannot wrap around into the
  // valid range.
  const unsigned long long slot = (unsigned long long)layer +
                                  (unsigned long long)kLayerStride * unsigned(triggerTools_.thicknessIndex(detId));
  // An id of an unknown kind has no layer, hence no slot; it has no coarse code either.
  if (layer == VexelTriggerTools::kNoLayer && !isCoarseCode(id))
    return kNoSlot;
  if (layer == VexelTriggerTools::kNoLayer || slot >= sizes_.size()) {
    char text[160];
    if (layer == VexelTriggerTools::kNoLayer)
      std::snprintf(text, sizeof text, "coarse trigger-cell size list: id 0x%08x has no layer", id);
    else
      std::snprintf(text, sizeof text, "coarse trigger-cell size list: id 0x%08x falls in slot %llu of %zu", id, slot,
                    sizes_.size());
    throw std::out_of_range(text);
  }
  return unsigned(slot);
}

// The three regions do not overlap, so the order of the tests does not matter. Cells with u = v up
// to 3 belong to chip 1: (2, 3) is on chip 1, (5, 2) on chip 2, and (0, 4) on none.
int VexelCoarseTriggerCellMapping::readoutChip(int u, int v) {
  if (u >= 0 && u <= 3 && v - u >= 0 && v - u <= 3)
    return 1;
  if (v >= 0 && v <= 3 && u - v >= 1 && u - v <= 4)
    return 2;
  if (u >= 4 && u <= 7 && v >= 4 && v <= 7)
    return 3;
  return 0;
}

uint32_t VexelCoarseTriggerCellMapping::getCoarseTriggerCellId(uint32_t tc) const {
  // The slot is checked first: an id beyond the size list fails whatever its detector.
  const unsigned slot = slotOf(tc);
  if (!isCoarseCode(tc))
    return 0;
  if (triggerTools_.isSilicon(DetId(tc))) {
    // Example with size 4: u = 2, v = 3 is on chip 1 with code 1 | 8 = 9, and mask 0xa leaves 8,
    // so the low byte is 0x18. Cells (2, 2), (3, 3) and (3, 4) get the same id.
    const int u = int(tc & 0xFu), v = int((tc >> 4) & 0xFu);
    const int chip = readoutChip(u, v);
    int code = 0;
    switch (chip) {
      case 1:
        code = (v - u) | (4 * u);
        break;
      case 2:
        code = v | (4 * (u - v - 1));
        break;
      case 3:
        code = (7 - u) | (4 * (v - 4));
        break;
      default:
        code = 0;
    }
    return (tc & 0xFFFFFF00u) | (uint32_t(chip) << 4) | (uint32_t(code) & siliconMask_[slot]);
  }
  const VexScintillatorDetId scin(tc);
  // With size 4, ring 4 and phi 6 give fields 3 and 5, which the mask turns into 2 and 4, shared
  // with ring 3 and phi 5.
  const uint32_t fields = (uint32_t(scin.ring() - 1) << 9) | uint32_t(scin.iphi() - 1);
  return (tc & 0xFFFE0000u) | (fields & scintillatorMask_[slot]);
}

std::vector<uint32_t> VexelCoarseTriggerCellMapping::getConstituentTriggerCells(uint32_t ctcId) const {
  std::vector<uint32_t> cells;
  forEachConstituent(ctcId, [&](uint32_t tc) { cells.push_back(tc); });
  return cells;
}

unsigned VexelCoarseTriggerCellMapping::numberOfConstituents(uint32_t ctcId) const {
  unsigned n = 0;
  forEachConstituent(ctcId, [&](uint32_t) { ++n; });
  return n;
}

uint32_t VexelCoarseTriggerCellMapping::getRepresentativeDetId(uint32_t tc) const {
  const uint32_t ctcId = getCoarseTriggerCellId(tc);
  // A separate flag records success, so the id value itself never has to mean "none". A cell
  // without a coarse code has coarse id 0, whose walk yields nothing, and so ends in the exception
  // below.
  bool found = false;
  uint32_t first = 0;
  forEachConstituent(ctcId, [&](uint32_t c) {
    first = c;
    found = true;
    // Returning false stops the walk at the first valid cell.
    return false;
  });
  if (!found)
    throw std::out_of_range("coarse trigger cell of trigger cell " + std::to_string(tc) +
                            " has no valid trigger cell to represent it");
  return first;
}

GlobalPoint VexelCoarseTriggerCellMapping::getCoarseTriggerCellPosition(uint32_t ctcId) const {
  float x = 0.f, y = 0.f, z = 0.f;
  unsigned n = 0;
  // This callback returns nothing, so the walk visits all valid constituents, each with equal
  // weight in the mean.
  forEachConstituent(ctcId, [&](uint32_t c) {
    const GlobalPoint p = triggerTools_.getTCPosition(DetId(c));
    x += p.x();
    y += p.y();
    z += p.z();
    ++n;
  });
  const float count = float(n);
  return GlobalPoint(x / count, y / count, z / count);
}
