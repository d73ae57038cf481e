/*
 * Builds the geometry objects of each section in a description and hands them out by section name.
 * For each section the constructor chains constants, topology and geometry, each made from the one
 * before, and then registers the geometries with the calorimeter geometry. The lookups return
 * shared pointers, or null for an unknown name.
 */
#include "platform/geometry/VexelDetectorGeometry.h"

#include <mutex>

VexelDetectorGeometry::VexelDetectorGeometry(std::shared_ptr<const VexelGeometryDescription> description)
    : description_(std::move(description)) {
  std::vector<const VexelGeometry*> all;
  for (const auto& s : description_->sections) {
    Section sec;
    sec.constants = std::make_shared<const VexelBlueprintConstants>(s, description_->file);
    sec.topology = std::make_shared<const VexelTopology>(sec.constants);
    sec.geometry = std::make_shared<const VexelGeometry>(sec.topology);
    all.push_back(sec.geometry.get());
    // Moving the section transfers its shared pointers but not the geometry they point to, so the
    // address collected above stays the same.
    sections_[s.name] = std::move(sec);
  }
  fillCaloGeometry(calo_, all);
}

void VexelDetectorGeometry::fillCaloGeometry(CaloGeometry& calo, const std::vector<const VexelGeometry*>& sections) {
  for (const VexelGeometry* g : sections) {
    if (!g)
      continue;
    const auto& t = g->topology();
    calo.setSubdetGeometry(t.detector(), t.subDetector(), g);
  }
}

std::shared_ptr<const VexelDetectorGeometry> VexelDetectorGeometry::fromFile(const std::string& path) {
  // Each call builds new sections; only the parsed description comes from the cache.
  return std::make_shared<const VexelDetectorGeometry>(VexelGeometryDescription::cached(path));
}

std::shared_ptr<const VexelBlueprintConstants> VexelDetectorGeometry::constants(const std::string& label) const {
  auto it = sections_.find(label);
  return it == sections_.end() ? nullptr : it->second.constants;
}

std::shared_ptr<const VexelTopology> VexelDetectorGeometry::topology(const std::string& label) const {
  auto it = sections_.find(label);
  return it == sections_.end() ? nullptr : it->second.topology;
}

std::shared_ptr<const VexelGeometry> VexelDetectorGeometry::geometry(const std::string& label) const {
  auto it = sections_.find(label);
  return it == sections_.end() ? nullptr : it->second.geometry;
}

std::vector<std::string> VexelDetectorGeometry::labels() const {
  std::vector<std::string> out;
  // The map is ordered by key, so the names come out sorted, not in description order.
  for (const auto& [name, s] : sections_)
    out.push_back(name);
  return out;
}
