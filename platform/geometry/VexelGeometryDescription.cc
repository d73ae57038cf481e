/*
 * Turns the JSON text of a detector description into checked section values. read() loads a file
 * and hands its text to parse(), which walks the sections through nested Reader objects;
 * readSection() fills one section and checks entries as it goes. The first bad entry ends the
 * parse with an exception, so no partly filled description gets out. cached() sits on top and
 * keeps one parsed result per path under a mutex.
 */
#include "platform/geometry/VexelGeometryDescription.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/framework/Exception.h"

using nlohmann::json;

namespace {

  // Reads entries of one JSON object, naming the file and the entry's path in every error.
  class Reader {
  public:
    // Keeps references to the file name and the JSON node, so both must outlive the Reader; only
    // the path is its own copy.
    Reader(const std::string& file, const json& j, std::string path) : file_(file), j_(j), path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string& entry, const std::string& what) const {
      throw vyr::Exception("BadGeometryFile")
          << "geometry description '" << file_ << "': entry '" << name(entry) << "' " << what;
    }
    std::string name(const std::string& entry) const { return path_.empty() ? entry : path_ + "." + entry; }

    bool has(const std::string& key) const { return j_.contains(key); }
    // The returned reference points into the parsed tree. The node is an object for every Reader
    // built here, because parse() and child() check that first.
    const json& require(const std::string& key) const {
      auto it = j_.find(key);
      if (it == j_.end())
        fail(key, "is missing");
      return *it;
    }
    double number(const std::string& key) const {
      const json& v = require(key);
      if (!v.is_number())
        fail(key, "must be a number, found " + std::string(v.type_name()));
      return v.get<double>();
    }
    // The default covers only an absent key; a key that is present with a wrong type, null
    // included, still fails.
    double number(const std::string& key, double dflt) const { return j_.contains(key) ? number(key) : dflt; }
    int integer(const std::string& key) const {
      const json& v = require(key);
      // Goes by how the number is written: 8 passes, 8.0 is stored as floating point and is
      // refused.
      if (!v.is_number_integer())
        fail(key, "must be an integer, found " + (v.is_number() ? v.dump() : std::string(v.type_name())));
      // Checked before the conversion, so that 4294967304 is not read as 8.
      const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                               : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX;
      // The parser stores non-negative literals as unsigned and negative ones as signed, so each
      // branch above compares in the value's own type and no sign is lost.
      if (!fits)
        fail(key, "is out of range, found " + v.dump());
      return v.get<int>();
    }
    int integer(const std::string& key, int dflt) const { return j_.contains(key) ? integer(key) : dflt; }
    std::string string(const std::string& key) const {
      const json& v = require(key);
      if (!v.is_string())
        fail(key, "must be a string, found " + std::string(v.type_name()));
      return v.get<std::string>();
    }
    const json& array(const std::string& key) const {
      const json& v = require(key);
      if (!v.is_array())
        fail(key, "must be an array, found " + std::string(v.type_name()));
      return v;
    }
    std::vector<double> numbers(const std::string& key) const {
      const json& a = array(key);
      std::vector<double> out;
      // Checked element by element, so that the error names the index, such as
      // "sections[0].ringRadii[3]".
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_number())
          fail(key + "[" + std::to_string(i) + "]", "must be a number, found " + std::string(a[i].type_name()));
        out.push_back(a[i].get<double>());
      }
      return out;
    }
    // Expects a key already checked by array() and an index below its size. The paths nest: key
    // "layers" with index 2 inside "sections[0]" gives "sections[0].layers[2]".
    Reader child(const std::string& key, size_t i) const {
      const json& e = j_.at(key).at(i);
      std::string p = name(key + "[" + std::to_string(i) + "]");
      if (!e.is_object())
        throw vyr::Exception("BadGeometryFile")
            << "geometry description '" << file_ << "': entry '" << p << "' must be an object";
      return Reader(file_, e, p);
    }

  private:
    const std::string& file_;
    const json& j_;
    std::string path_;
  };

  // Requires strictly rising values: {70, 120} passes, {70, 70} fails at index 1. An empty list
  // passes.
  void ascending(const Reader& r, const std::string& key, const std::vector<double>& v, bool positive) {
    for (size_t i = 0; i < v.size(); ++i) {
      if (positive && !(v[i] > 0))
        r.fail(key + "[" + std::to_string(i) + "]", "must be positive");
      if (i > 0 && !(v[i] > v[i - 1]))
        r.fail(key + "[" + std::to_string(i) + "]", "must be above the entry before it");
    }
  }

  int maxLayerOf(int detector) { return detector == 6 ? 8 : 31; }

  // The detector number is read before the dimensions because it decides which keys are looked at;
  // keys of the other kind of section are ignored.
  VexelSectionDescription readSection(const Reader& r) {
    VexelSectionDescription s;
    s.name = r.string("name");
    if (s.name.empty())
      r.fail("name", "must not be empty");
    s.detector = r.integer("detector");
    if (s.detector != 6 && s.detector != 8 && s.detector != 9 && s.detector != 10)
      r.fail("detector", "must be 8 (EE), 9 (hadronic silicon), 10 (scintillator) or 6 (Prow), found " +
                             std::to_string(s.detector));

    if (s.isScintillator()) {
      s.ringRadii = r.numbers("ringRadii");
      // N radii bound N-1 rings, so the highest ring number is 255, which fits the 256 ring slots
      // of the dense index in VexelTopology.
      if (s.ringRadii.size() < 2 || s.ringRadii.size() > 256)
        r.fail("ringRadii", "must hold 2 to 256 radii (1 to 255 rings), found " + std::to_string(s.ringRadii.size()));
      ascending(r, "ringRadii", s.ringRadii, true);
    } else {
      s.waferSize = r.number("waferSize");
      if (!(s.waferSize > 0))
        r.fail("waferSize", "must be positive");
      s.waferGap = r.number("waferGap", 0.0);
      if (!(s.waferGap >= 0))
        r.fail("waferGap", "must not be negative");
      s.thicknessRadii = r.numbers("thicknessRadii");
      // N radii separate N+1 wafer types, hence the +1 below: 70 and 120 give types 0, 1 and 2,
      // the most a section other than Prow may have.
      const size_t maxTypes = s.detector == 6 ? 2 : 3;
      if (s.thicknessRadii.size() + 1 > maxTypes)
        r.fail("thicknessRadii", "holds " + std::to_string(s.thicknessRadii.size()) + " radii; at most " +
                                     std::to_string(maxTypes - 1) + " for this section");
      ascending(r, "thicknessRadii", s.thicknessRadii, true);
      // The list may be longer than the number of types, so the three default values suit every
      // count allowed above.
      s.thickness = r.has("thickness") ? r.numbers("thickness") : std::vector<double>{120, 200, 300};
      if (s.thickness.size() < s.thicknessRadii.size() + 1)
        r.fail("thickness", "needs one value per wafer type (" + std::to_string(s.thicknessRadii.size() + 1) + ")");
    }

    const json& layers = r.array("layers");
    if (layers.empty())
      r.fail("layers", "must not be empty");
    const int maxLayer = maxLayerOf(s.detector);
    // Comes out as -1 for a silicon section, whose ringRadii is empty; only the scintillator
    // branch uses it.
    const int nRings = int(s.ringRadii.size()) - 1;
    for (size_t i = 0; i < layers.size(); ++i) {
      Reader l = r.child("layers", i);
      VexelLayerDescription d;
      d.layer = l.integer("layer");
      if (d.layer < 1 || d.layer > maxLayer)
        l.fail("layer", "must lie in 1.." + std::to_string(maxLayer) + ", found " + std::to_string(d.layer));
      // Strictly rising numbers rule out duplicates but allow gaps, so a layer number is not its
      // position in the list. The empty() test guards back() on the first layer.
      if (!s.layers.empty() && d.layer <= s.layers.back().layer)
        l.fail("layer", "must be above the layer before it (" + std::to_string(s.layers.back().layer) + ")");
      d.z = l.number("z");
      if (!(d.z > 0))
        l.fail("z", "must be positive");
      if (!s.layers.empty() && !(d.z > s.layers.back().z))
        l.fail("z", "must be above the z of the layer before it");
      if (s.isScintillator()) {
        d.firstRing = l.integer("firstRing");
        d.lastRing = l.integer("lastRing");
        if (d.firstRing < 1 || d.firstRing > nRings)
          l.fail("firstRing", "must lie in 1.." + std::to_string(nRings) + ", found " + std::to_string(d.firstRing));
        // A single ring is allowed, with lastRing equal to firstRing.
        if (d.lastRing < d.firstRing || d.lastRing > nRings)
          l.fail("lastRing",
                 "must lie in firstRing.." + std::to_string(nRings) + ", found " + std::to_string(d.lastRing));
        d.nPhi = l.integer("nPhi");
        // The upper limit keeps phi numbers within the 512 phi slots per ring of the dense index
        // in VexelTopology.
        if (d.nPhi < 1 || d.nPhi > 511)
          l.fail("nPhi", "must lie in 1..511, found " + std::to_string(d.nPhi));
        d.type = l.integer("type", 0);
        if (d.type < 0 || d.type > 3)
          l.fail("type", "must lie in 0..3, found " + std::to_string(d.type));
        d.sipmRadius = l.number("sipmRadius", 0.0);
      } else {
        d.rMin = l.number("rMin");
        d.rMax = l.number("rMax");
        if (!(d.rMin >= 0))
          l.fail("rMin", "must not be negative");
        if (!(d.rMax > d.rMin))
          l.fail("rMax", "must be above rMin");
      }
      // Added only after its checks have passed, so back() in the next round is a checked layer to
      // compare with.
      s.layers.push_back(d);
    }
    return s;
  }

}  // namespace

// The pointer refers into the sections vector and is valid only while this description lives and
// the vector is unchanged. parse() refuses repeated names, so the first match is the only one
// there.
const VexelSectionDescription* VexelGeometryDescription::section(const std::string& name) const {
  for (const auto& s : sections)
    if (s.name == name)
      return &s;
  return nullptr;
}

VexelGeometryDescription VexelGeometryDescription::parse(const std::string& text, const std::string& file) {
  json j;
  try {
    // The two flags make the parser throw on errors and skip comments in the text.
    j = json::parse(text, nullptr, true, true);
  } catch (const json::exception& e) {
    // Also a number beyond double (1e400), which the library reports as out of range.
    throw vyr::Exception("BadGeometryFile") << "geometry description '" << file << "' is not valid JSON: " << e.what();
  }
  if (!j.is_object())
    throw vyr::Exception("BadGeometryFile") << "geometry description '" << file << "' must hold a JSON object";
  // An empty path makes name() leave out the leading dot, so top-level entries appear as
  // "sections".
  Reader top(file, j, "");
  const json& sections = top.array("sections");
  if (sections.empty())
    top.fail("sections", "must not be empty");
  VexelGeometryDescription d;
  d.file = file;
  // These sets reject a second section with the same name or detector number; without them
  // section() would silently return the first of two.
  std::set<std::string> names;
  std::set<int> detectors;
  for (size_t i = 0; i < sections.size(); ++i) {
    Reader s = top.child("sections", i);
    VexelSectionDescription sec = readSection(s);
    if (!names.insert(sec.name).second)
      s.fail("name", "repeats section '" + sec.name + "'");
    if (!detectors.insert(sec.detector).second)
      s.fail("detector", "repeats detector " + std::to_string(sec.detector));
    d.sections.push_back(std::move(sec));
  }
  return d;
}

VexelGeometryDescription VexelGeometryDescription::read(const std::string& path) {
  std::error_code ec;
  // Catches directories, which some platforms let a stream open. A path that does not exist passes
  // on to the open below and fails there. The error_code overloads keep the file system calls from
  // throwing their own exceptions.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    throw vyr::Exception("FileNotFound") << "geometry description '" << path << "' is not a regular file";
  std::ifstream in(path);
  if (!in)
    throw vyr::Exception("FileNotFound") << "geometry description '" << path << "' cannot be opened";
  std::ostringstream os;
  // An empty file leaves the text empty, which parse() then reports as invalid JSON.
  os << in.rdbuf();
  return parse(os.str(), path);
}

// The lock is held during the read, so threads asking for the same path at once get one parse and
// one object. The key is the path as written: two spellings of one file give two copies. Entries
// stay until the process ends.
std::shared_ptr<const VexelGeometryDescription> VexelGeometryDescription::cached(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const VexelGeometryDescription>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[path];
  // If read() throws, the slot stays null and the next call for that path tries again.
  if (!slot)
    slot = std::make_shared<const VexelGeometryDescription>(read(path));
  return slot;
}
