/*
 * Holds the layout of one section and answers where a cell lies, whether it exists and which cell
 * is near a point. The constructor copies the layers, then fills either ring and azimuth tables
 * for scintillator or wafer lists and cell lattices for silicon, and the methods afterwards only
 * read these. Lengths are kept in cm, and the reco flag set to false multiplies results by 10 for
 * mm. Lookups by layer number go through layerIndex_, and an unknown layer gives a neutral answer
 * such as 0, null or an empty range.
 */
#include "platform/geometry/VexelBlueprintConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/Exception.h"

namespace {
  constexpr double kSqrt3 = 1.7320508075688772;
  constexpr double kTwoPi = 6.283185307179586;
  // Flat normals of a wafer: 0, 60 and 120 degrees.
  constexpr double kNormals[3][2] = {{1.0, 0.0}, {0.5, kSqrt3 / 2}, {-0.5, kSqrt3 / 2}};
}  // namespace

VexelBlueprintConstants::VexelBlueprintConstants(const VexelSectionDescription& s, const std::string& file)
    : name_(s.name), detector_(DetId::Detector(s.detector)) {
  // An entry is the position of a layer number in layers_, with -1 for a number the section lacks.
  layerIndex_.fill(-1);
  // lastLayer and layerFromZ read the last layer without a test, and this check is what allows
  // that.
  if (s.layers.empty())
    throw vyr::Exception("BadGeometryFile")
        << "geometry description '" << file << "': section '" << s.name << "' has no layers";
  layers_.reserve(s.layers.size());
  for (const auto& d : s.layers) {
    Layer l{};
    l.layer = d.layer;
    l.z = d.z;
    l.rMin = d.rMin;
    l.rMax = d.rMax;
    l.firstRing = d.firstRing;
    l.lastRing = d.lastRing;
    l.nPhi = d.nPhi;
    l.type = d.type;
    l.sipmRadius = d.sipmRadius;
    l.slot.fill(-1);
    layerIndex_[d.layer] = int(layers_.size());
    layers_.push_back(std::move(l));
  }
  if (s.isScintillator()) {
    mode_ = VexelGeometryMode::Trapezoid;
    buildScintillator(s);
  } else {
    mode_ = VexelGeometryMode::Hexagon8Full;
    buildSilicon(s, file);
  }
  // layerFromZ does a binary search in this list, so the description must give its layers in order
  // of increasing z.
  layerZ_.reserve(layers_.size());
  for (const Layer& l : layers_)
    layerZ_.push_back(l.z);
}

void VexelBlueprintConstants::buildScintillator(const VexelSectionDescription& s) {
  ringRadii_ = s.ringRadii;
  for (auto& l : layers_) {
    // Ring r spans ringRadii_[r - 1] to ringRadii_[r], so rings 3 to 5 reach from ringRadii_[2] to
    // ringRadii_[5] and count as three. These edges replace the radii copied from the description.
    l.rMin = ringRadii_[l.firstRing - 1];
    l.rMax = ringRadii_[l.lastRing];
    l.cells = uint64_t(l.lastRing - l.firstRing + 1) * uint64_t(l.nPhi);
    for (int iphi = 1; iphi <= l.nPhi; ++iphi) {
      // Bins are numbered from 1 and the angle is that of the bin's centre: bin 1 of 360 lies at
      // half a degree.
      const double phi = (iphi - 0.5) * kTwoPi / l.nPhi;
      l.cosPhi.push_back(std::cos(phi));
      l.sinPhi.push_back(std::sin(phi));
    }
    totalCells_ += l.cells;
  }
}

void VexelBlueprintConstants::buildSilicon(const VexelSectionDescription& s, const std::string& file) {
  waferSize_ = s.waferSize;
  // Wafer centres are spaced by size plus gap, while the cells inside a wafer are laid out from
  // the size alone.
  pitch_ = s.waferSize + s.waferGap;
  // One lattice for type 0 and one for the coarse wafers, since cellInWafer treats every type but
  // 0 alike.
  for (const int type : {0, 1}) {
    const int n = getUVMax(type);
    CellLattice& t = cellLattice_[std::size_t(type)];
    // This is the distance between neighbouring cell centres: a 16 cm wafer with n = 8 gives 16 /
    // 13.86 = 1.155 cm. The products below are stored so that cellLocal needs no square roots.
    t.a = waferSize_ / (kSqrt3 * n);
    t.aSqrt3 = t.a * kSqrt3;
    t.ax = t.a * (kSqrt3 / 2);
    t.ay = t.a * 0.5;
    // These offsets are the mean u and v of the wafer's cells, which puts the wafer centre at
    // local (0, 0). For n = 1 the cells are (0, 0), (1, 0) and (1, 1), with means 2/3 and 1/3.
    t.offsetU = n - 1.0 / 3.0;
    t.offsetV = n - 2.0 / 3.0;
  }
  thicknessRadii_ = s.thicknessRadii;
  thickness_ = s.thickness;
  waferTypeL_.assign(kWaferSlots * kWaferSlots, 0);

  // The order of this scan defines the single cell index of older ids, u outside and v inside, so
  // changing the loops would renumber the cells isHalfCell looks up.
  for (int t = 0; t < 2; ++t) {
    const int n = t == 0 ? 12 : 8;
    for (int u = 0; u < 2 * n; ++u)
      for (int v = 0; v < 2 * n; ++v)
        if (cellInWafer(t, u, v))
          olderCells_[t].emplace_back(u, v);
  }

  const double rCorner = waferSize_ / kSqrt3;  // centre-to-corner distance of a wafer
  for (size_t li = 0; li < layers_.size(); ++li) {
    Layer& l = layers_[li];
    double rhoMin = 1e300, rhoMax = -1;
    // One ring of wafer positions beyond the id range is looked at, to refuse a layer that
    // would need wafer coordinates the ids cannot hold.
    for (int u = -kMaxWafer - 1; u <= kMaxWafer + 1; ++u) {
      for (int v = -kMaxWafer - 1; v <= kMaxWafer + 1; ++v) {
        auto [x, y] = waferPosition(u, v, true);
        const double rho = std::hypot(x, y);
        // A wafer is skipped when even the circle through its corners misses the layer's annulus.
        if (rho + rCorner < l.rMin || rho - rCorner > l.rMax)
          continue;
        Wafer w{u, v, waferTypeByPosition(u, v), x, y, false, 0};
        const int n = getUVMax(w.type);
        // If the corner circle fits inside the annulus, every cell does too. The count is then 432
        // or 192 without a scan, and isValidCellOf can leave out the radius test.
        if (rho - rCorner >= l.rMin && rho + rCorner <= l.rMax) {
          w.full = true;
          w.nCells = 3 * n * n;
        } else {
          // A wafer near the edge keeps the cells whose centres lie in the annulus, and is dropped
          // if none do.
          for (int cu = 0; cu < 2 * n; ++cu)
            for (int cv = 0; cv < 2 * n; ++cv)
              if (cellInWafer(w.type, cu, cv) && cellInAnnulus(l, w, cu, cv))
                ++w.nCells;
          if (w.nCells == 0)
            continue;
        }
        // The check comes after the count, so an out-of-range position is refused only if it would
        // really hold cells.
        if (std::abs(u) > kMaxWafer || std::abs(v) > kMaxWafer)
          throw vyr::Exception("BadGeometryFile")
              << "geometry description '" << file << "': entry 'sections (" << name_ << ").layers[" << li
              << "]' (layer " << l.layer << ", rMax " << l.rMax << ") needs wafer coordinates beyond +-" << kMaxWafer
              << " for wafers of pitch " << pitch_;
        // The slot must be taken before the push, while the vector's size is still the index of
        // the new wafer.
        l.slot[slotOf(u, v)] = int32_t(l.wafers.size());
        l.wafers.push_back(w);
        l.cells += w.nCells;
        // All layers write to this one table. They agree because the type depends on the wafer's
        // position alone, and the added 1 leaves 0 to mean no wafer.
        waferTypeL_[olderWaferNumber(u, v)] = w.type + 1;
        rhoMin = std::min(rhoMin, rho);
        rhoMax = std::max(rhoMax, rho);
      }
    }
    // The lattice point a position search picks is a corner of the lattice rhombus holding the
    // point, the nearest of its four: within pitch / sqrt(3) of the point. A point farther than a
    // pitch beyond the wafer centres' radii therefore never finds a wafer.
    if (rhoMax < 0) {
      l.waferReachMin2 = 1;
      l.waferReachMax2 = 0;  // no wafer: no point may lie in one
    } else {
      // The pitch is taken off the smallest radius but never below zero, because squaring a
      // negative radius would wrongly cut out the middle.
      const double inner = std::max(0., rhoMin - pitch_), outer = rhoMax + pitch_;
      l.waferReachMin2 = inner * inner;
      l.waferReachMax2 = outer * outer;
    }
    totalCells_ += l.cells;
  }
}

unsigned int VexelBlueprintConstants::layers(bool) const { return unsigned(layers_.size()); }

int VexelBlueprintConstants::lastLayer(bool) const { return layers_.back().layer; }

std::vector<int> VexelBlueprintConstants::layerNumbers() const {
  std::vector<int> out;
  out.reserve(layers_.size());
  for (const auto& l : layers_)
    out.push_back(l.layer);
  return out;
}

// A result of 0 stands for an unknown layer.
double VexelBlueprintConstants::waferZ(int layer, bool reco) const {
  const int li = layerIndex(layer);
  if (li < 0)
    return 0;
  return reco ? layers_[li].z : 10 * layers_[li].z;
}

std::pair<double, double> VexelBlueprintConstants::rangeRLayer(int layer, bool reco) const {
  const int li = layerIndex(layer);
  if (li < 0)
    return {0, 0};
  const double k = reco ? 1 : 10;
  return {k * layers_[li].rMin, k * layers_[li].rMax};
}

double VexelBlueprintConstants::cellSize(int type, bool reco) const {
  const double a = waferSize_ / (kSqrt3 * getUVMax(type));
  return reco ? a : 10 * a;
}

double VexelBlueprintConstants::sensorThickness(int type) const {
  return (type >= 0 && type < int(thickness_.size())) ? thickness_[type] : 0;
}

// The type is the number of thickness radii the wafer centre has reached. With radii 70 and 100, a
// centre at 85 gets type 1, and one exactly at 70 also gets type 1.
int VexelBlueprintConstants::waferTypeByPosition(int waferU, int waferV) const {
  auto [x, y] = waferPosition(waferU, waferV, true);
  const double rho = std::hypot(x, y);
  int type = 0;
  for (double r : thicknessRadii_)
    if (rho >= r)
      ++type;
  return type;
}

const VexelBlueprintConstants::Wafer* VexelBlueprintConstants::wafer(int layer, int waferU, int waferV) const {
  const int li = layerIndex(layer);
  // The range is tested before the slot is computed, since the slot table covers only coordinates
  // up to kMaxWafer either way.
  if (li < 0 || std::abs(waferU) > kMaxWafer || std::abs(waferV) > kMaxWafer)
    return nullptr;
  const int32_t w = layers_[li].slot[slotOf(waferU, waferV)];
  return w < 0 ? nullptr : &layers_[li].wafers[w];
}

const std::vector<VexelBlueprintConstants::Wafer>& VexelBlueprintConstants::wafers(int layer) const {
  static const std::vector<Wafer> none;
  const int li = layerIndex(layer);
  return li < 0 ? none : layers_[li].wafers;
}

int VexelBlueprintConstants::getTypeHex(int layer, int waferU, int waferV) const {
  const Wafer* w = wafer(layer, waferU, waferV);
  return w ? w->type : -1;
}

std::pair<double, double> VexelBlueprintConstants::waferPosition(int waferU, int waferV, bool reco) const {
  const double k = reco ? 1 : 10;
  // A step in u moves one pitch along x, and a step in v moves half a pitch back and 0.866 of a
  // pitch up. Wafer (1, 2) therefore sits at x = 0 and y = 1.732 pitches.
  return {k * pitch_ * (waferU - 0.5 * waferV), k * pitch_ * (kSqrt3 / 2) * waferV};
}

// The last two bounds differ on purpose in strictness: for n = 8, (8, 0) is a cell and (0, 8) is
// not. This leaves exactly 3 n * n cells.
bool VexelBlueprintConstants::cellInWafer(int type, int cellU, int cellV) {
  const int n = type == 0 ? 12 : 8;
  // One test of all the bounds (no early exit): the searches ask it of neighbouring points.
  return (cellU >= 0) & (cellV >= 0) & (cellU < 2 * n) & (cellV < 2 * n) & (cellV - cellU < n) & (cellU - cellV <= n);
}

void VexelBlueprintConstants::cellLocal(int type, int cellU, int cellV, double& x, double& y) const {
  const CellLattice& t = latticeOf(type);
  const double du = cellU - t.offsetU;
  const double dv = cellV - t.offsetV;
  x = t.ax * (du - dv);
  y = t.ay * (du + dv);
}

bool VexelBlueprintConstants::cellInAnnulus(const Layer& l, const Wafer& w, int cellU, int cellV) const {
  double x, y;
  cellLocal(w.type, cellU, cellV, x, y);
  // Only the cell's centre is tested, with both radii included, so a cell may stick out over the
  // edge.
  const double r = std::hypot(w.x + x, w.y + y);
  return r >= l.rMin && r <= l.rMax;
}

std::pair<float, float> VexelBlueprintConstants::locateCell(int layer, int waferU, int waferV, int cellU, int cellV,
                                                            bool reco, bool all, bool) const {
  const Wafer* w = wafer(layer, waferU, waferV);
  // A wafer the layer does not hold still gets a position, with its type taken from its radius.
  // Callers that need a real cell must ask isValidHex8.
  const int type = w ? w->type : waferTypeByPosition(waferU, waferV);
  double x, y;
  cellLocal(type, cellU, cellV, x, y);
  // Without `all` the result stays relative to the wafer centre.
  if (all) {
    if (w) {
      x += w->x;
      y += w->y;
    } else {
      auto [wx, wy] = waferPosition(waferU, waferV, true);
      x += wx;
      y += wy;
    }
  }
  const double k = reco ? 1 : 10;
  return {float(k * x), float(k * y)};
}

bool VexelBlueprintConstants::isValidHex8(int layer, int waferU, int waferV, int cellU, int cellV) const {
  const Wafer* w = wafer(layer, waferU, waferV);
  return w && isValidCellOf(layer, *w, cellU, cellV);
}

std::pair<double, double> VexelBlueprintConstants::cellReach(int layer) const {
  const int li = layerIndex(layer);
  // The reversed range {1, 0} contains no radius, so a caller's range test fails for any point.
  if (li < 0)
    return {1, 0};
  const Layer& l = layers_[std::size_t(li)];
  if (isScintillator())
    return {l.rMin, l.rMax};
  if (l.waferReachMin2 > l.waferReachMax2)
    return {1, 0};
  return {std::sqrt(l.waferReachMin2), std::sqrt(l.waferReachMax2)};
}

bool VexelBlueprintConstants::isValidCellOf(int layer, const Wafer& w, int cellU, int cellV) const {
  if (!cellInWafer(w.type, cellU, cellV))
    return false;
  // The layer index is used unchecked, so `w` must be a wafer of this layer, as isValidHex8
  // ensures.
  return w.full || cellInAnnulus(layers_[layerIndex_[layer]], w, cellU, cellV);
}

bool VexelBlueprintConstants::isPartialCell(int type, int cellU, int cellV) const {
  if (!cellInWafer(type, cellU, cellV))
    return false;
  double x, y;
  cellLocal(type, cellU, cellV, x, y);
  // Cells are turned by 30 degrees against the wafer, so a cell reaches its corner distance
  // a / sqrt(3) along each wafer flat normal.
  const double reach = waferSize_ / (3.0 * getUVMax(type));
  // The small widening keeps a cell whose corner just touches the wafer edge from counting as cut
  // through rounding.
  const double half = 0.5 * waferSize_ * (1 + 1e-9);
  // The absolute value lets three normals cover all six sides.
  for (const auto& n : kNormals)
    if (std::abs(x * n[0] + y * n[1]) + reach > half)
      return true;
  return false;
}

bool VexelBlueprintConstants::isHalfCell(int wafer, int cell) const {
  // The table value is type + 1, so 1 selects the fine cell list and higher values the coarse one.
  const int t1 = waferTypeL(wafer);
  if (t1 <= 0 || cell < 0)
    return false;
  const auto& cells = olderCells_[t1 == 1 ? 0 : 1];
  if (cell >= int(cells.size()))
    return false;
  return isPartialCell(t1 - 1, cells[cell].first, cells[cell].second);
}

int VexelBlueprintConstants::waferType(const DetId& id, bool) const {
  switch (id.det()) {
    case DetId::VexelEE:
    case DetId::VexelHSi: {
      VexSiliconDetId s(id);
      const int t = getTypeHex(s.layer(), s.waferU(), s.waferV());
      // The type in the wafer table takes precedence, and the one stored in the id is used only
      // when the layer has no such wafer.
      return t >= 0 ? t : s.type();
    }
    case DetId::VexelHSc:
      return getTypeTrap(VexScintillatorDetId(id).layer());
    case DetId::Forward:
      if (id.subdetId() == ForwardSubdetector::Prow) {
        ProwDetId p(id);
        const int t = getTypeHex(p.layer(), p.waferU(), p.waferV());
        return t >= 0 ? t : p.type();
      }
      if (id.subdetId() >= ForwardSubdetector::VexEE && id.subdetId() <= ForwardSubdetector::VexHEB)
        return waferTypeL(VexelDetId(id).wafer()) - 1;
      return -1;
    default:
      return -1;
  }
}

std::pair<int, int> VexelBlueprintConstants::getREtaRange(int layer) const {
  const int li = layerIndex(layer);
  if (li < 0 || !isScintillator())
    return {0, 0};
  return {layers_[li].firstRing, layers_[li].lastRing};
}

int VexelBlueprintConstants::getPhiBins(int layer) const {
  const int li = layerIndex(layer);
  return li < 0 ? 0 : layers_[li].nPhi;
}

int VexelBlueprintConstants::getTypeTrap(int layer) const {
  const int li = layerIndex(layer);
  return li < 0 ? -1 : layers_[li].type;
}

std::pair<double, double> VexelBlueprintConstants::ringRadii(int ring, bool reco) const {
  if (ring < 1 || ring > numberOfRings())
    return {0, 0};
  const double k = reco ? 1 : 10;
  return {k * ringRadii_[ring - 1], k * ringRadii_[ring]};
}

std::pair<float, float> VexelBlueprintConstants::locateCellTrap(int layer, int ring, int iphi, bool reco) const {
  const int li = layerIndex(layer);
  // The ring is checked against the section's rings, not against the layer's own first and last,
  // which isValidTrap does.
  if (li < 0 || ring < 1 || ring > numberOfRings())
    return {0.f, 0.f};
  const Layer& l = layers_[li];
  const double r = 0.5 * (ringRadii_[ring - 1] + ringRadii_[ring]) * (reco ? 1 : 10);
  // Bins of the layer use the stored cosines, and any other bin number is worked out by the same
  // formula instead of being refused.
  if (iphi >= 1 && iphi <= l.nPhi)
    return {float(r * l.cosPhi[iphi - 1]), float(r * l.sinPhi[iphi - 1])};
  const double phi = (iphi - 0.5) * kTwoPi / l.nPhi;
  return {float(r * std::cos(phi)), float(r * std::sin(phi))};
}

bool VexelBlueprintConstants::isValidTrap(int layer, int ring, int iphi) const {
  const int li = layerIndex(layer);
  if (li < 0 || !isScintillator())
    return false;
  const Layer& l = layers_[li];
  return ring >= l.firstRing && ring <= l.lastRing && iphi >= 1 && iphi <= l.nPhi;
}

bool VexelBlueprintConstants::tileSiPMSmall(int layer, int ring) const {
  const int li = layerIndex(layer);
  if (li < 0 || ring < 1 || ring > numberOfRings())
    return false;
  // The ring's middle radius is compared, the same radius locateCellTrap uses. Edges 100 and 104
  // give 102, and a ring exactly at the limit counts as small.
  return 0.5 * (ringRadii_[ring - 1] + ringRadii_[ring]) >= layers_[li].sipmRadius;
}

uint64_t VexelBlueprintConstants::numberCells(int layer) const {
  const int li = layerIndex(layer);
  return li < 0 ? 0 : layers_[li].cells;
}

namespace {
  // Nearest point of a hexagonal lattice with basis vectors at 120 degrees, from fractional
  // coordinates: one of the four corners of the rhombus holding the point. `dist2` gives the
  // squared distance of a lattice point, `ok` whether it may be chosen.
  template <typename Dist, typename Ok>
  std::pair<int, int> nearestLatticePoint(double fu, double fv, Dist dist2, Ok ok) {
    // Floor is needed because a cast alone rounds towards zero: -0.3 has to give corner -1, not 0.
    const int u0 = int(std::floor(fu)), v0 = int(std::floor(fv));
    // The corners in the order (0, 0), (0, 1), (1, 0), (1, 1); the first of equally near ones
    // wins. Chosen by selects, not branches: which corner wins is a coin toss for the branch
    // predictor, and the distance costs less than a wrong guess.
    double bestD = 1e300;
    int best = -1;
    for (int k = 0; k < 4; ++k) {
      // The two bits of k are the steps in u and v, so k = 2 is corner (1, 0).
      const int u = u0 + (k >> 1), v = v0 + (k & 1);
      const double d2 = dist2(u, v);
      // An infinite distance is never below bestD, so a refused corner cannot win.
      const double d = ok(u, v) ? d2 : std::numeric_limits<double>::infinity();
      const bool closer = d < bestD;
      bestD = closer ? d : bestD;
      best = closer ? k : best;
    }
    // No corner was allowed. The large negative pair lies outside every cell range, so
    // cellFromLocalPosition recognises it by its sign.
    if (best < 0)
      return {-1000, -1000};
    return {u0 + (best >> 1), v0 + (best & 1)};
  }
}  // namespace

std::pair<int, int> VexelBlueprintConstants::waferFromPosition(double x, double y) const {
  // Inverts waferPosition: y alone gives v, and u then adds back the half step that v took in x.
  // The point x = 0, y = 1.732 pitches gives (1, 2). The result is a lattice point only, and
  // wafer() tells whether the layer has a wafer there.
  const double fv = y / (pitch_ * kSqrt3 / 2);
  const double fu = x / pitch_ + 0.5 * fv;
  return nearestLatticePoint(
      fu, fv,
      [&](int u, int v) {
        auto [wx, wy] = waferPosition(u, v, true);
        return (wx - x) * (wx - x) + (wy - y) * (wy - y);
      },
      [](int, int) { return true; });
}

std::pair<int, int> VexelBlueprintConstants::cellFromLocalPosition(int type, double x, double y) const {
  const int n = getUVMax(type);
  const CellLattice& t = latticeOf(type);
  const double a = t.a;
  // Solves the two equations of cellLocal for du and dv. The offsets of the wafer centre are added
  // in the call below to get back to cell coordinates.
  const double du = x / t.aSqrt3 + y / a;
  const double dv = y / a - x / t.aSqrt3;
  auto dist2 = [&](int u, int v) {
    double cx, cy;
    cellLocal(type, u, v, cx, cy);
    return (cx - x) * (cx - x) + (cy - y) * (cy - y);
  };
  // Only corners inside the wafer are allowed, so a point just over the edge still finds an
  // adjacent cell, while one farther out finds none.
  auto best = nearestLatticePoint(du + (n - 1.0 / 3.0), dv + (n - 2.0 / 3.0), dist2,
                                  [type](int u, int v) { return cellInWafer(type, u, v); });
  if (best.first < 0)
    return {-1, -1};
  return best;
}

int VexelBlueprintConstants::ringFromRadius(double r) const {
  if (ringRadii_.size() < 2 || r < ringRadii_.front() || r > ringRadii_.back())
    return 0;
  // A radius on an inner edge belongs to the ring beyond it: with edges 10, 20 and 30, a radius of
  // 20 gives ring 2. The outermost edge would give ring 3, and the final min brings it back to 2.
  const auto it = std::upper_bound(ringRadii_.begin(), ringRadii_.end(), r);
  const int ring = int(it - ringRadii_.begin());
  return std::min(ring, numberOfRings());
}

int VexelBlueprintConstants::phiBinFromAzimuth(int layer, double phi) const {
  const int nPhi = getPhiBins(layer);
  if (nPhi <= 0)
    return 0;
  // One turn is added at most, so phi should not be below -2 pi. With 360 bins, -0.01 becomes
  // 6.273 and falls in bin 360.
  if (phi < 0)
    phi += kTwoPi;
  const int bin = int(phi / (kTwoPi / nPhi)) + 1;
  // Rounding can carry an angle just below a full turn into bin nPhi + 1, which the clamp
  // prevents.
  return std::clamp(bin, 1, nPhi);
}

int VexelBlueprintConstants::layerFromZ(double z) const {
  // Both sides of the detector share one list of positive z.
  z = std::abs(z);
  // Searched in the z list alone: the layer entries are large and lie far apart.
  const auto it = std::lower_bound(layerZ_.begin(), layerZ_.end(), z);
  const std::size_t i = std::size_t(it - layerZ_.begin());
  // Points beyond the last layer or before the first take that end layer, with no limit on the
  // distance.
  if (it == layerZ_.end())
    return layers_.back().layer;
  if (i == 0)
    return layers_[0].layer;
  // The closer of the two neighbours wins, and a tie goes to the farther layer: between layers at
  // 320 and 322, z = 321 gives the one at 322.
  return (z - layerZ_[i - 1] < layerZ_[i] - z) ? layers_[i - 1].layer : layers_[i].layer;
}
