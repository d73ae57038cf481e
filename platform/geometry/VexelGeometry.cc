#include "platform/geometry/VexelGeometry.h"

#include <algorithm>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"

VexelGeometry::VexelGeometry(std::shared_ptr<const VexelTopology> topology) : topology_(std::move(topology)) {}

VexelGeometry::~VexelGeometry() = default;

GlobalPoint VexelGeometry::getPosition(const DetId& id) const {
  const VexelBlueprintConstants& c = topology_->dddConstants();
  int layer, wu, wv, cu, cv, side;
  switch (id.det()) {
    case DetId::VexelHSc: {
      VexScintillatorDetId t(id);
      if (!c.isScintillator() || !c.layerExists(t.layer()))
        return GlobalPoint();
      auto [x, y] = c.locateCellTrap(t.layer(), t.ring(), t.iphi(), true);
      return GlobalPoint(x, y, float(t.zside() * c.waferZ(t.layer(), true)));
    }
    case DetId::VexelEE:
    case DetId::VexelHSi: {
      VexSiliconDetId s(id);
      layer = s.layer(), wu = s.waferU(), wv = s.waferV(), cu = s.cellU(), cv = s.cellV(), side = s.zside();
      break;
    }
    case DetId::Forward: {
      if (id.subdetId() != ForwardSubdetector::Prow)
        return GlobalPoint();
      ProwDetId p(id);
      layer = p.layer(), wu = p.waferU(), wv = p.waferV(), cu = p.cellU(), cv = p.cellV(), side = p.zside();
      break;
    }
    default:
      return GlobalPoint();
  }
  if (c.isScintillator() || !c.layerExists(layer))
    return GlobalPoint();
  auto [x, y] = c.locateCell(layer, wu, wv, cu, cv, true, true);
  return GlobalPoint(x, y, float(side * c.waferZ(layer, true)));
}

GlobalPoint VexelGeometry::getWaferPosition(const DetId& id) const {
  const VexelBlueprintConstants& c = topology_->dddConstants();
  if (c.isScintillator())
    return GlobalPoint();
  int layer, wu, wv, side;
  if (id.det() == DetId::Forward) {
    ProwDetId p(id);
    layer = p.layer(), wu = p.waferU(), wv = p.waferV(), side = p.zside();
  } else {
    VexSiliconDetId s(id);
    layer = s.layer(), wu = s.waferU(), wv = s.waferV(), side = s.zside();
  }
  if (!c.layerExists(layer))
    return GlobalPoint();
  auto [x, y] = c.waferPosition(wu, wv, true);
  return GlobalPoint(float(x), float(y), float(side * c.waferZ(layer, true)));
}

const std::vector<DetId>& VexelGeometry::getValidDetIds(DetId::Detector, int) const {
  std::call_once(validOnce_, [this] {
    const VexelBlueprintConstants& c = topology_->dddConstants();
    validIds_.reserve(numberOfCells());
    for (int side : {1, -1}) {
      for (int layer : c.layerNumbers()) {
        if (c.isScintillator()) {
          auto [first, last] = c.getREtaRange(layer);
          const int type = c.getTypeTrap(layer);
          const int nPhi = c.getPhiBins(layer);
          for (int ring = first; ring <= last; ++ring)
            for (int phi = 1; phi <= nPhi; ++phi)
              validIds_.emplace_back(VexScintillatorDetId(type, layer, side * ring, phi));
          continue;
        }
        for (const auto& w : c.wafers(layer)) {
          // The wafer's id with cell (0, 0); cell u and v occupy bits 0-4 and 5-9 of both id kinds.
          const uint32_t base = c.isProw()
                                    ? ProwDetId(side, w.type, layer, w.u, w.v, 0, 0).rawId()
                                    : VexSiliconDetId(c.detector(), side, w.type, layer, w.u, w.v, 0, 0).rawId();
          const int n = c.getUVMax(w.type);
          for (int cu = 0; cu < 2 * n; ++cu) {
            // Cells of column u: max(0, u - N) <= v < min(2N, u + N).
            for (int cv = std::max(0, cu - n); cv < std::min(2 * n, cu + n); ++cv) {
              if (!w.full && !c.isValidHex8(layer, w.u, w.v, cu, cv))
                continue;
              validIds_.emplace_back(base | uint32_t(cu) | (uint32_t(cv) << 5));
            }
          }
        }
      }
    }
  });
  return validIds_;
}
