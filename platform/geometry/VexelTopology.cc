/*
 * Tests whether an id belongs to a section and packs ids into a dense index, both driven by the
 * shared constants. The section's detector selects the id class that decodes the bits.
 * detId2denseId() checks only the layer, so getting an index does not show that valid() would
 * accept the id.
 */
#include "platform/geometry/VexelTopology.h"

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"

namespace {
  constexpr uint32_t kCellSlots = 32 * 32;  // cell u, v of 5 bits
  constexpr uint32_t kWaferSlots = VexelBlueprintConstants::kWaferSlots * VexelBlueprintConstants::kWaferSlots;
  constexpr uint32_t kTileSlots = 256 * 512;  // ring, phi
}  // namespace

VexelTopology::VexelTopology(std::shared_ptr<const VexelBlueprintConstants> constants)
    : constants_(std::move(constants)), layers_(constants_->layers(true)) {
  // Two sides times the layers times the slots of one layer, the same factors that detId2denseId()
  // multiplies by.
  denseSize_ = 2 * layers_ * (constants_->isScintillator() ? kTileSlots : kWaferSlots * kCellSlots);
}

bool VexelTopology::valid(const DetId& id) const {
  const VexelBlueprintConstants& c = *constants_;
  switch (c.detector()) {
    case DetId::VexelEE:
    case DetId::VexelHSi: {
      if (id.det() != c.detector())
        return false;
      VexSiliconDetId s(id);
      const auto* w = c.wafer(s.layer(), s.waferU(), s.waferV());
      // The null test comes first because w is read next; the id's type must also match that of
      // the wafer.
      return w && w->type == s.type() && c.isValidHex8(s.layer(), s.waferU(), s.waferV(), s.cellU(), s.cellV());
    }
    case DetId::Forward: {
      if (id.det() != DetId::Forward || id.subdetId() != ForwardSubdetector::Prow)
        return false;
      ProwDetId p(id);
      const auto* w = c.wafer(p.layer(), p.waferU(), p.waferV());
      return w && w->type == p.type() && c.isValidHex8(p.layer(), p.waferU(), p.waferV(), p.cellU(), p.cellV());
    }
    case DetId::VexelHSc: {
      if (id.det() != DetId::VexelHSc)
        return false;
      VexScintillatorDetId t(id);
      return !t.trigger() && t.type() == c.getTypeTrap(t.layer()) && c.isValidTrap(t.layer(), t.ring(), t.iphi());
    }
    default:
      return false;
  }
}

uint32_t VexelTopology::detId2denseId(const DetId& id) const {
  const VexelBlueprintConstants& c = *constants_;
  if (c.isScintillator()) {
    VexScintillatorDetId t(id);
    const int li = c.layerIndex(t.layer());
    if (li < 0)
      return kInvalidDenseId;
    const uint32_t side = t.zside() > 0 ? 1 : 0;
    // Side is the outermost factor, so the negative side fills the lower half. With 14 layers,
    // positive side, layer index 2, ring 12 and phi 5: ((14 + 2) * 256 + 12) * 512 + 5 = 2103301.
    return ((side * layers_ + li) * 256 + t.ring()) * 512 + t.iphi();
  }
  int layer, wu, wv, cu, cv, side;
  if (c.isProw()) {
    ProwDetId p(id);
    layer = p.layer(), wu = p.waferU(), wv = p.waferV(), cu = p.cellU(), cv = p.cellV(), side = p.zside();
  } else {
    VexSiliconDetId s(id);
    layer = s.layer(), wu = s.waferU(), wv = s.waferV(), cu = s.cellU(), cv = s.cellV(), side = s.zside();
  }
  const int li = c.layerIndex(layer);
  if (li < 0)
    return kInvalidDenseId;
  const uint32_t wslot = uint32_t(VexelBlueprintConstants::olderWaferNumber(wu, wv));
  // Cell u and v take the lowest ten bits: u 3 and v 7 add 3 * 32 + 7 = 103.
  return (((side > 0 ? 1u : 0u) * layers_ + li) * kWaferSlots + wslot) * kCellSlots + uint32_t(cu) * 32 + uint32_t(cv);
}
