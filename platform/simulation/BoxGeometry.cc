/*
 * Loads a detector made of nested, unrotated boxes from JSON, validates it, and answers two
 * questions for tracking: which daughter holds a point, and how far along a ray the next daughter
 * begins. Loading runs in a fixed order (materials, volumes, placements, world, checks, grids)
 * because each step uses what earlier ones stored. A volume's index links it to its slot in
 * grids_. Queries only read what loading built, so the result is handed out as a shared pointer to
 * const, and one object can serve several users of the same path.
 */
#include "platform/simulation/BoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/framework/Exception.h"

using Json = nlohmann::ordered_json;

// A uniform grid over the daughters' bounding box in the mother's frame: each cell lists the
// daughters that overlap it, so that locating a point costs one cell's candidates.
struct BoxGeometry::Grid {
  G4ThreeVector lo, hi;
  int n[3] = {1, 1, 1};
  // Cells per unit length. With 4 cells over 200 mm it is 0.02, so a point 130 mm above lo gives
  // 2.6 and falls in cell 2.
  double inv[3] = {0, 0, 0};
  // Cell c owns items[offsets[c]] up to, but not including, items[offsets[c + 1]], so there is one
  // more offset than there are cells.
  std::vector<std::uint32_t> offsets;  // per cell, into items
  std::vector<std::uint32_t> items;

  int bin(int axis, double v) const {
    int b = static_cast<int>((v - lo[axis]) * inv[axis]);
    // A point on the upper face gives n, one past the last cell, and rounding can put a point just
    // below lo; both are pulled back into the border cell.
    return std::clamp(b, 0, n[axis] - 1);
  }
  // x runs fastest: with n = {4, 3, 2}, cell (1, 2, 1) is (1 * 3 + 2) * 4 + 1 = 21.
  int cell(int ix, int iy, int iz) const { return (iz * n[1] + iy) * n[0] + ix; }
};

namespace {
  constexpr std::size_t kGridThreshold = 8;  // daughters above which a volume gets a grid

  double number(const Json& j, const char* key, const std::string& where) {
    // contains() must come first: operator[] on a const object is undefined for a missing key.
    if (!j.contains(key) || !j[key].is_number())
      throw vyr::Exception("BadGeometryFile") << where << ": entry \"" << key << "\" must be a number";
    return j[key].get<double>();
  }
  G4ThreeVector vec3(const Json& j, const char* key, const std::string& where, bool required) {
    if (!j.contains(key)) {
      if (required)
        throw vyr::Exception("BadGeometryFile") << where << ": entry \"" << key << "\" is missing";
      // An optional vector that is absent counts as zero, which puts a daughter without "position"
      // at the centre of its mother.
      return {};
    }
    const Json& v = j[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
      throw vyr::Exception("BadGeometryFile") << where << ": entry \"" << key << "\" must be an array of 3 numbers";
    return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
  }
  std::string text(const Json& j, const char* key, const std::string& where) {
    if (!j.contains(key) || !j[key].is_string())
      throw vyr::Exception("BadGeometryFile") << where << ": entry \"" << key << "\" must be a string";
    return j[key].get<std::string>();
  }
  // Entry distance of the ray into a box centred at c (slab test), or infinity.
  double entryDistance(const G4ThreeVector& p, const G4ThreeVector& d, const G4ThreeVector& c, const G4Box& b,
                       double maxDist) {
    const double h[3] = {b.dx, b.dy, b.dz};
    // Starting at 0 gives distance 0 to a point already inside and rejects boxes behind it, whose
    // exit is negative. Starting the exit at maxDist rejects boxes that begin farther away.
    double tin = 0, tout = maxDist;
    for (int a = 0; a < 3 && tin <= tout; ++a) {
      const double q = p[a] - c[a];
      // A ray parallel to this pair of faces either misses the box or is not limited by them;
      // dividing by d[a] would be meaningless.
      if (d[a] == 0) {
        if (std::abs(q) > h[a])
          return std::numeric_limits<double>::infinity();
        continue;
      }
      // For a box of half width 2 at 0 and a ray from -10 along +1, these are 8 and 12. For the
      // opposite direction they come out in reverse order, hence the swap.
      double t1 = (-h[a] - q) / d[a], t2 = (h[a] - q) / d[a];
      if (t1 > t2)
        std::swap(t1, t2);
      tin = std::max(tin, t1);
      tout = std::min(tout, t2);
    }
    return tin <= tout ? tin : std::numeric_limits<double>::infinity();
  }

  bool overlap(const G4ThreeVector& c1, const G4Box& b1, const G4ThreeVector& c2, const G4Box& b2) {
    // Touching faces are allowed: boxes overlap only when they share a volume.
    constexpr double eps = 1e-9;
    // All three axes must overlap. Two boxes of half width 5 with centres 10 apart touch: 10 < 10
    // - eps is false, so they pass.
    return std::abs(c1.x() - c2.x()) < b1.dx + b2.dx - eps && std::abs(c1.y() - c2.y()) < b1.dy + b2.dy - eps &&
           std::abs(c1.z() - c2.z()) < b1.dz + b2.dz - eps;
  }
}  // namespace

// Defined here because the grids can only be deleted where Grid is a complete type.
BoxGeometry::~BoxGeometry() = default;

std::shared_ptr<const BoxGeometry> BoxGeometry::fromFile(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw vyr::Exception("FileNotFound") << "cannot open the geometry file " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return fromJsonText(ss.str(), path);
}

std::shared_ptr<const BoxGeometry> BoxGeometry::fromJsonText(const std::string& text, const std::string& source) {
  Json j;
  try {
    // The last two arguments make errors throw and let the file contain comments.
    j = Json::parse(text, nullptr, true, true);
  } catch (const nlohmann::json::exception& e) {
    throw vyr::Exception("BadGeometryFile") << source << ": not a valid JSON file: " << e.what();
  }
  std::shared_ptr<BoxGeometry> g(new BoxGeometry());
  // Set before read(), since the error messages raised there begin with it.
  g->source_ = source;
  try {
    g->read(j);
  } catch (const nlohmann::json::exception& e) {
    throw vyr::Exception("BadGeometryFile") << source << ": " << e.what();
  }
  return g;
}

void BoxGeometry::fail(const std::string& where, const std::string& what) const {
  throw vyr::Exception("BadGeometryFile") << source_ << ": " << where << ": " << what;
}

void BoxGeometry::read(const Json& j) {
  if (!j.is_object())
    fail("top level", "must be an object");
  readMaterials(j);
  readVolumes(j);
  // Needs all the volumes to exist, so that a daughter may be named before the file defines it.
  placeDaughters(j);
  const std::string worldName = j.contains("world") && j["world"].is_string() ? j["world"].get<std::string>() : "";
  auto w = byName_.find(worldName);
  if (w == byName_.end())
    fail("\"world\"", "must name one of the volumes");
  world_ = std::make_unique<G4VPhysicalVolume>(worldName, w->second, nullptr, G4ThreeVector(), 0);
  std::vector<char> state(volumes_.size(), 0);
  // The descent follows the world's tree, whereas the two steps after it go through the whole list
  // of volumes.
  checkNoCycle(w->second, state);
  checkPlacements();
  buildGrids();
}

void BoxGeometry::readMaterials(const Json& j) {
  if (!j.contains("materials") || !j["materials"].is_object())
    fail("\"materials\"", "must be an object of material name to properties");
  for (const auto& [name, m] : j["materials"].items()) {
    // The free helper functions throw on their own, so their location text must include the
    // source; fail() adds it by itself.
    const std::string where = source_ + ": material '" + name + "'";
    // The file gives density in g/cm3, lengths in mm and the excitation energy in eV; Z and A are
    // taken as they are.
    G4Material::Properties p{number(m, "density", where) * CLHEP::g / CLHEP::cm3,
                             number(m, "Z", where),
                             number(m, "A", where),
                             number(m, "radiationLength", where) * CLHEP::mm,
                             number(m, "interactionLength", where) * CLHEP::mm,
                             number(m, "meanExcitation", where) * CLHEP::eV};
    try {
      materials_[name] = std::make_unique<G4Material>(name, p);
    } catch (const vyr::Exception& e) {
      fail("material '" + name + "'", e.message());
    }
  }
}

void BoxGeometry::readVolumes(const Json& j) {
  if (!j.contains("volumes") || !j["volumes"].is_array())
    fail("\"volumes\"", "must be an array of volumes");
  for (std::size_t i = 0; i < j["volumes"].size(); ++i) {
    const Json& v = j["volumes"][i];
    const std::string where = source_ + ": volumes[" + std::to_string(i) + "]";
    const std::string name = text(v, "name", where);
    const G4ThreeVector h = vec3(v, "halfSize", where, true);
    if (!(h.x() > 0 && h.y() > 0 && h.z() > 0) || !std::isfinite(h.x() + h.y() + h.z()))
      fail("volume '" + name + "'", "halfSize must be three positive numbers");
    const G4Material* mat = material(text(v, "material", where));
    if (!mat)
      fail("volume '" + name + "'", "unknown material '" + v["material"].get<std::string>() + "'");
    // Without this, a second definition would take over the name while the first stayed in
    // volumes_.
    if (byName_.count(name))
      fail("volume '" + name + "'", "defined twice");
    // Held by pointer, so the addresses kept in byName_ and in placements stay valid while the
    // vector grows.
    volumes_.push_back(std::make_unique<G4LogicalVolume>(G4Box{h.x(), h.y(), h.z()}, mat, name));
    // The index must equal the position in volumes_: the cycle check's state and grids_ are both
    // addressed by it.
    volumes_.back()->setIndex(volumes_.size() - 1);
    byName_[name] = volumes_.back().get();
    if (v.contains("sensitive")) {
      const Json& s = v["sensitive"];
      const std::string sw = where + ".sensitive";
      catalog_.insert(text(s, "detector", sw), text(s, "readout", sw), name);
    }
  }
}

void BoxGeometry::placeDaughters(const Json& j) {
  for (std::size_t i = 0; i < j["volumes"].size(); ++i) {
    const Json& v = j["volumes"][i];
    if (!v.contains("daughters"))
      continue;
    // at() finds the name, because readVolumes has registered each entry of this same array.
    G4LogicalVolume* mother = byName_.at(v["name"].get<std::string>());
    if (!v["daughters"].is_array())
      fail("volume '" + mother->GetName() + "'", "\"daughters\" must be an array");
    for (std::size_t k = 0; k < v["daughters"].size(); ++k) {
      const Json& d = v["daughters"][k];
      const std::string where = source_ + ": volume '" + mother->GetName() + "' daughters[" + std::to_string(k) + "]";
      const std::string lvName = text(d, "volume", where);
      auto it = byName_.find(lvName);
      if (it == byName_.end())
        fail("volume '" + mother->GetName() + "' daughters[" + std::to_string(k) + "]",
             "unknown volume '" + lvName + "'");
      // The copy number defaults to 0 and a fraction is cut off; the placement's name defaults to
      // that of the volume.
      const int copy = d.contains("copy") ? static_cast<int>(number(d, "copy", where)) : 0;
      const std::string pvName = d.contains("name") ? text(d, "name", where) : lvName;
      placements_.push_back(
          std::make_unique<G4VPhysicalVolume>(pvName, it->second, mother, vec3(d, "position", where, false), copy));
      // The mother gets a plain pointer; placements_ keeps the ownership.
      mother->AddDaughter(placements_.back().get());
    }
  }
}

// Depth-first descent with three states, 0 meaning not yet visited. If A holds B and B holds A,
// the second arrival at A finds state 1 and fails. A volume placed in several mothers is legal:
// later arrivals find state 2 and return at once, so its subtree is walked only once.
void BoxGeometry::checkNoCycle(const G4LogicalVolume* lv, std::vector<char>& state) const {
  // 1: on the current descent, 2: done.
  if (state[lv->index()] == 2)
    return;
  if (state[lv->index()] == 1)
    fail("volume '" + lv->GetName() + "'", "contains itself through its daughters");
  state[lv->index()] = 1;
  for (const auto* d : lv->daughters())
    checkNoCycle(d->GetLogicalVolume(), state);
  state[lv->index()] = 2;
}

void BoxGeometry::checkPlacements() const {
  for (const auto& lv : volumes_) {
    const G4Box& m = lv->GetSolid();
    const auto& ds = lv->daughters();
    for (std::size_t a = 0; a < ds.size(); ++a) {
      const G4Box& b = ds[a]->GetLogicalVolume()->GetSolid();
      const G4ThreeVector& t = ds[a]->GetTranslation();
      // Allows a daughter flush with the wall despite rounding. In a mother of half width 100, a
      // box of half width 5 fits at x = 95 but not at 96, where it reaches 101.
      constexpr double eps = 1e-9;
      if (std::abs(t.x()) + b.dx > m.dx + eps || std::abs(t.y()) + b.dy > m.dy + eps ||
          std::abs(t.z()) + b.dz > m.dz + eps)
        fail("volume '" + lv->GetName() + "'",
             "daughter '" + ds[a]->GetName() + "' (copy " + std::to_string(ds[a]->GetCopyNo()) + ") sticks out");
      // Daughters sorted by their lower z edge would allow a sweep; the lists here are short.
      for (std::size_t c = a + 1; c < ds.size(); ++c)
        if (overlap(t, b, ds[c]->GetTranslation(), ds[c]->GetLogicalVolume()->GetSolid()))
          fail("volume '" + lv->GetName() + "'", "daughters '" + ds[a]->GetName() + "' (copy " +
                                                     std::to_string(ds[a]->GetCopyNo()) + ") and '" + ds[c]->GetName() +
                                                     "' (copy " + std::to_string(ds[c]->GetCopyNo()) + ") overlap");
    }
  }
}

void BoxGeometry::buildGrids() {
  // One slot per volume; a slot left null tells the queries to scan the daughters one by one.
  grids_.resize(volumes_.size());
  for (const auto& lv : volumes_) {
    const auto& ds = lv->daughters();
    if (ds.size() <= kGridThreshold)
      continue;
    auto g = std::make_unique<Grid>();
    // The inverted limits make the first daughter set both corners.
    G4ThreeVector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300), size;
    for (const auto* d : ds) {
      const G4Box& b = d->GetLogicalVolume()->GetSolid();
      const G4ThreeVector h(b.dx, b.dy, b.dz), t = d->GetTranslation();
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], t[a] - h[a]);
        hi[a] = std::max(hi[a], t[a] + h[a]);
        size[a] += 2 * h[a];
      }
    }
    g->lo = lo;
    g->hi = hi;
    for (int a = 0; a < 3; ++a) {
      const double mean = size[a] / double(ds.size());
      // Cells are about as wide as the average daughter: ten tiles of 30 mm side by side span 300
      // mm and give 10 cells, while the same tiles, all in one layer, give 1 along z. The cap of
      // 256 limits memory. The mean is above zero because readVolumes accepts only positive half
      // sizes.
      g->n[a] = std::clamp(static_cast<int>(std::ceil((hi[a] - lo[a]) / mean)), 1, 256);
      g->inv[a] = g->n[a] / (hi[a] - lo[a]);
    }
    const int cells = g->n[0] * g->n[1] * g->n[2];
    std::vector<std::vector<std::uint32_t>> lists(cells);
    // Going through the daughters in order keeps the items of a cell in ascending order, so
    // daughterAt picks the lowest index, as the plain scan does.
    for (std::uint32_t i = 0; i < ds.size(); ++i) {
      const G4Box& b = ds[i]->GetLogicalVolume()->GetSolid();
      const G4ThreeVector h(b.dx, b.dy, b.dz), t = ds[i]->GetTranslation();
      int from[3], to[3];
      for (int a = 0; a < 3; ++a) {
        // A daughter is listed in all the cells its box reaches, so looking at the one cell that
        // holds a point is enough.
        from[a] = g->bin(a, t[a] - h[a]);
        to[a] = g->bin(a, t[a] + h[a]);
      }
      for (int z = from[2]; z <= to[2]; ++z)
        for (int y = from[1]; y <= to[1]; ++y)
          for (int x = from[0]; x <= to[0]; ++x)
            lists[g->cell(x, y, z)].push_back(i);
    }
    g->offsets.reserve(cells + 1);
    for (const auto& l : lists) {
      g->offsets.push_back(static_cast<std::uint32_t>(g->items.size()));
      g->items.insert(g->items.end(), l.begin(), l.end());
    }
    // Closes the last cell, whose end is read as offsets[c + 1].
    g->offsets.push_back(static_cast<std::uint32_t>(g->items.size()));
    grids_[lv->index()] = std::move(g);
  }
}

// Takes a point in the mother's frame and returns a position in its daughter list, or -1 when no
// daughter holds it.
int BoxGeometry::daughterAt(const G4LogicalVolume* mother, const G4ThreeVector& p) const {
  const auto& ds = mother->daughters();
  auto contains = [&](std::size_t i) {
    return ds[i]->GetLogicalVolume()->GetSolid().inside(p - ds[i]->GetTranslation());
  };
  const Grid* g = grids_[mother->index()].get();
  if (!g) {
    for (std::size_t i = 0; i < ds.size(); ++i)
      if (contains(i))
        return static_cast<int>(i);
    return -1;
  }
  // Has to come before bin(), which would pull a point outside the grid into a border cell.
  for (int a = 0; a < 3; ++a)
    if (p[a] < g->lo[a] || p[a] > g->hi[a])
      return -1;
  const int c = g->cell(g->bin(0, p.x()), g->bin(1, p.y()), g->bin(2, p.z()));
  for (std::uint32_t k = g->offsets[c]; k < g->offsets[c + 1]; ++k)
    if (contains(g->items[k]))
      return static_cast<int>(g->items[k]);
  return -1;
}

// Takes p and d in the mother's frame and returns maxDist when no daughter is nearer. The result
// counts multiples of d, so it is a length only if d is a unit vector. A point already inside a
// daughter gives 0.
double BoxGeometry::distanceToDaughters(const G4LogicalVolume* mother, const G4ThreeVector& p, const G4ThreeVector& d,
                                        double maxDist) const {
  const auto& ds = mother->daughters();
  double best = maxDist;
  auto test = [&](std::size_t i) {
    const G4VPhysicalVolume* dv = ds[i];
    // Passing best as the limit turns daughters beyond the nearest hit so far into infinity, which
    // min() then ignores.
    best = std::min(best, entryDistance(p, d, dv->GetTranslation(), dv->GetLogicalVolume()->GetSolid(), best));
  };
  const Grid* g = grids_[mother->index()].get();
  if (!g) {
    for (std::size_t i = 0; i < ds.size(); ++i)
      test(i);
    return best;
  }
  // The part of the ray inside the grid's box, then the cells it crosses in order (3D DDA).
  const G4Box box{(g->hi.x() - g->lo.x()) / 2, (g->hi.y() - g->lo.y()) / 2, (g->hi.z() - g->lo.z()) / 2};
  const G4ThreeVector centre = (g->hi + g->lo) / 2;
  // 0 when p is already inside the grid, infinity when the ray misses it or reaches it only beyond
  // best.
  const double t0 = entryDistance(p, d, centre, box, best);
  if (!(t0 <= best))
    return best;
  const G4ThreeVector q = p + t0 * d;
  int cell[3], step[3];
  double tNext[3], tDelta[3];
  for (int a = 0; a < 3; ++a) {
    cell[a] = g->bin(a, q[a]);
    const double width = 1 / g->inv[a];
    step[a] = d[a] > 0 ? 1 : (d[a] < 0 ? -1 : 0);
    tDelta[a] = step[a] ? width / std::abs(d[a]) : std::numeric_limits<double>::infinity();
    // The border the ray meets next, the upper one when moving up. With lo = 0, width 30 and q =
    // 70 in cell 2 it is 90, so for d = 1 tNext is t0 + 20, and later borders follow every 30.
    const double edge = g->lo[a] + (cell[a] + (step[a] > 0 ? 1 : 0)) * width;
    // Infinity keeps an axis without movement from being chosen as the next one to cross.
    tNext[a] = step[a] ? t0 + (edge - q[a]) / d[a] : std::numeric_limits<double>::infinity();
  }
  for (;;) {
    const int c = g->cell(cell[0], cell[1], cell[2]);
    // A daughter can span several cells, so a hit found here may lie beyond this one. It is
    // therefore kept in best and compared with the cell's exit below; testing the same daughter
    // again in the next cell changes nothing.
    for (std::uint32_t k = g->offsets[c]; k < g->offsets[c + 1]; ++k)
      test(g->items[k]);
    // The axis whose border comes first. On a tie the later axis goes first and the other follows
    // in the next round at the same distance.
    const int a = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
    // A daughter entered before the ray leaves this cell is the nearest one.
    if (tNext[a] >= best)
      return best;
    cell[a] += step[a];
    if (cell[a] < 0 || cell[a] >= g->n[a])
      return best;
    tNext[a] += tDelta[a];
  }
}

// Returns the geometry already loaded for this path if it is still in use. The cache holds weak
// pointers, so the last user frees it and a later call reads the file again. The key is the path
// as written, so two spellings of one file give two objects.
std::shared_ptr<const BoxGeometry> BoxGeometry::shared(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const BoxGeometry>> cache;
  // Held during the reading as well, so that threads asking for the same file at once wait for a
  // single load.
  std::lock_guard lock(mutex);
  // A new path inserts an empty entry here. If the reading then throws, that entry stays empty and
  // the next call tries again.
  if (auto g = cache[path].lock())
    return g;
  auto g = fromFile(path);
  cache[path] = g;
  return g;
}

const G4LogicalVolume* BoxGeometry::logicalVolume(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// Returns null for an unknown name, which readVolumes turns into an error naming the volume.
const G4Material* BoxGeometry::material(const std::string& name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second.get();
}
