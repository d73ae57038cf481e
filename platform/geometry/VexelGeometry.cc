/*
 * Converts between cell ids and points in the detector, finds the neighbours of a cell and lists
 * the valid ids of one section. Positions are worked out on each call from the constants held by
 * the topology; only the id list is stored, filled on first request. For silicon, neighbours
 * combines the two conversions: getPosition gives the cell centre and getClosestCell turns points
 * around it back into ids. Input that cannot be placed gives a default point, a default id or an
 * empty list.
 */
#include "platform/geometry/VexelGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"

VexelGeometry::VexelGeometry(std::shared_ptr<const VexelTopology> topology) : topology_(std::move(topology)) {}

VexelGeometry::~VexelGeometry() = default;

GlobalPoint VexelGeometry::getPosition(const DetId& id) const {
  const VexelBlueprintConstants& c = topology_->dddConstants();
  if (id.det() != c.detector())  // an id of another section
    return GlobalPoint();
  int layer, wu, wv, cu, cv, side;
  switch (id.det()) {
    case DetId::VexelHSc: {
      VexScintillatorDetId t(id);
      if (!c.isScintillator() || !c.layerExists(t.layer()))
        return GlobalPoint();
      auto [x, y] = c.locateCellTrap(t.layer(), t.ring(), t.iphi(), true);
      // waferZ gives the positive side, so zside supplies the sign; x and y are the same on both
      // sides.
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
  // The second true adds the wafer position, giving detector coordinates instead of wafer-frame
  // ones.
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

// The layer is the one nearest in z, however far away, so a point between layers still gets a cell
// if its x and y fall in one. z = 0 counts as the positive side.
DetId VexelGeometry::getClosestCell(const GlobalPoint& p) const {
  const VexelBlueprintConstants& c = topology_->dddConstants();
  const int layer = c.layerFromZ(p.z());
  const int side = p.z() < 0 ? -1 : 1;
  if (c.isScintillator()) {
    const int ring = c.ringFromRadius(std::hypot(double(p.x()), double(p.y())));
    const int phi = c.phiBinFromAzimuth(layer, std::atan2(double(p.y()), double(p.x())));
    if (!c.isValidTrap(layer, ring, phi))
      return DetId();
    return VexScintillatorDetId(c.getTypeTrap(layer), layer, side * ring, phi);
  }
  // A cheap radius test that ends hopeless searches early. Passing it does not prove there is a
  // wafer, so the lookup below still needs its null check.
  if (!c.mayHoldWafer(layer, p.x(), p.y()))
    return DetId();
  auto [wu, wv] = c.waferFromPosition(p.x(), p.y());
  const auto* w = c.wafer(layer, wu, wv);
  if (!w)
    return DetId();
  // The search works in the wafer's frame, hence the subtracted centre, and needs the type because
  // that sets the cell spacing.
  auto [cu, cv] = c.cellFromLocalPosition(w->type, p.x() - w->x, p.y() - w->y);
  if (cu < 0 || !c.isValidCellOf(layer, *w, cu, cv))
    return DetId();
  if (c.isProw())
    return ProwDetId(side, w->type, layer, wu, wv, cu, cv);
  return VexSiliconDetId(c.detector(), side, w->type, layer, wu, wv, cu, cv);
}

// Tiles are stepped by ring and phi number, silicon cells by distance. The corners flag matters
// only for tiles, adding the four diagonal ones after the four side ones.
std::vector<DetId> VexelGeometry::neighbours(const DetId& id, bool corners) const {
  std::vector<DetId> out;
  if (!topology_->valid(id))
    return out;
  const VexelBlueprintConstants& c = topology_->dddConstants();
  if (c.isScintillator()) {
    VexScintillatorDetId t(id);
    const int nPhi = c.getPhiBins(t.layer());
    auto add = [&](int ring, int phi) {
      // Adding nPhi keeps the remainder from going negative: with 360 bins, 0 becomes 360 and 361
      // becomes 1.
      phi = (phi - 1 + nPhi) % nPhi + 1;  // phi bins wrap around
      if (!c.isValidTrap(t.layer(), ring, phi))
        return;
      const DetId n = VexScintillatorDetId(t.type(), t.layer(), t.zside() * ring, phi);
      // With very few bins the wrap can reach one tile from both sides, or return to the starting
      // tile; both cases are dropped.
      if (n != t.geometryId() && std::find(out.begin(), out.end(), n) == out.end())
        out.push_back(n);
    };
    add(t.ring() - 1, t.iphi());
    add(t.ring() + 1, t.iphi());
    add(t.ring(), t.iphi() - 1);
    add(t.ring(), t.iphi() + 1);
    if (corners)
      for (int dr : {-1, 1})
        for (int dp : {-1, 1})
          add(t.ring() + dr, t.iphi() + dp);
    return out;
  }
  const int type = id.det() == DetId::Forward ? ProwDetId(id).type() : VexSiliconDetId(id).type();
  const double a = c.cellSize(type, true);
  const GlobalPoint p = getPosition(id);
  // Neighbour directions of the cell lattice: 30, 90, 150, 210, 270 and 330 degrees.
  for (int k = 0; k < 6; ++k) {
    // Raising u by one moves the centre by a (sqrt(3)/2, 1/2), which is 30 degrees; raising v
    // gives 150, and raising both gives 90.
    const double phi = (30.0 + 60.0 * k) * 3.141592653589793 / 180.0;
    const GlobalPoint q(float(p.x() + a * std::cos(phi)), float(p.y() + a * std::sin(phi)), p.z());
    // Going through the position finds neighbours across a wafer edge too, where cell numbers
    // start afresh and the spacing may differ.
    const DetId n = getClosestCell(q);
    if (!n.null() && n != id && std::find(out.begin(), out.end(), n) == out.end())
      out.push_back(n);
  }
  return out;
}

const std::vector<DetId>& VexelGeometry::getValidDetIds(DetId::Detector, int) const {
  // Filled once even when several threads ask together; later calls return the same list, positive
  // side first. Both arguments are ignored.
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
          const uint32_t base = c.isProw() ? ProwDetId(side, w.type, layer, w.u, w.v, 0, 0).rawId()
                                           : VexSiliconDetId(c.detector(), side, w.type, layer, w.u, w.v, 0, 0).rawId();
          const int n = c.getUVMax(w.type);
          // With N = 8, column 0 holds v = 0 to 7, column 8 holds 0 to 15 and column 15 holds 7 to
          // 15.
          for (int cu = 0; cu < 2 * n; ++cu) {
            // Cells of column u: max(0, u - N) <= v < min(2N, u + N).
            for (int cv = std::max(0, cu - n); cv < std::min(2 * n, cu + n); ++cv) {
              // A full wafer has all its cells in the layer, so the check per cell is skipped.
              if (!w.full && !c.isValidHex8(layer, w.u, w.v, cu, cv))
                continue;
              // The base has zero cell bits, so OR is enough to set them; the largest coordinate,
              // 23 for N = 12, fits in five bits.
              validIds_.emplace_back(base | uint32_t(cu) | (uint32_t(cv) << 5));
            }
          }
        }
      }
    }
  });
  return validIds_;
}
