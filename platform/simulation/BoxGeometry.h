#ifndef PLATFORM_SIMULATION_BOXGEOMETRY_H
#define PLATFORM_SIMULATION_BOXGEOMETRY_H

// A geometry of axis-aligned boxes read from a JSON description: materials, logical volumes with
// their placed daughters, the world, and which volumes are sensitive (giving the catalog of
// sensitive detectors). Read-only once built; every simulation thread navigates the same object.
//
//   {
//     "world": "World",
//     "materials": { "Silicon": { "density": 2.329, "Z": 14, "A": 28.0855, "radiationLength": 93.7,
//                                 "interactionLength": 465.2, "meanExcitation": 173 } },
//     "volumes": [
//       { "name": "World", "material": "Air", "halfSize": [500, 500, 2000],
//         "daughters": [ { "volume": "SiLayer", "copy": 1, "position": [0, 0, 100] } ] },
//       { "name": "SiLayer", "material": "Silicon", "halfSize": [60, 60, 0.15],
//         "sensitive": { "detector": "VexelTB1601SensitiveDetector", "readout": "VexelHitsEE" } } ] }
//
// Units: density g/cm3, lengths mm, mean excitation energy eV. A placement may name its physical
// volume ("name", default: the logical volume's name). The reader checks every reference, that
// each daughter lies inside its mother, that the daughters of a volume do not overlap and that no
// volume contains itself; any fault is a "BadGeometryFile" error naming the file and the entry.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/simulation/G4LogicalVolume.h"
#include "platform/simulation/G4Material.h"
#include "platform/simulation/G4VPhysicalVolume.h"
#include "platform/simulation/SensitiveDetectorCatalog.h"

class BoxGeometry {
public:
  static std::shared_ptr<const BoxGeometry> fromFile(const std::string& path);
  static std::shared_ptr<const BoxGeometry> fromJsonText(const std::string& text, const std::string& source = "<text>");
  ~BoxGeometry();

  const G4VPhysicalVolume* world() const { return world_.get(); }
  const SensitiveDetectorCatalog& catalog() const { return catalog_; }
  const std::vector<std::unique_ptr<G4LogicalVolume>>& logicalVolumes() const { return volumes_; }
  const G4LogicalVolume* logicalVolume(const std::string& name) const;
  const G4Material* material(const std::string& name) const;
  const std::string& source() const { return source_; }

  // The index of the daughter of `mother` that contains the point (in the mother's frame), or -1.
  int daughterAt(const G4LogicalVolume* mother, const G4ThreeVector& local) const;
  // Distance along the unit direction d from the point (in the mother's frame, outside every
  // daughter) to the first daughter it enters, if below maxDist; else maxDist. Volumes with a grid
  // are walked cell by cell along the ray.
  double distanceToDaughters(const G4LogicalVolume* mother, const G4ThreeVector& local, const G4ThreeVector& d,
                             double maxDist) const;
  // The geometry of a file, shared by every caller while anyone holds it.
  static std::shared_ptr<const BoxGeometry> shared(const std::string& path);

private:
  struct Grid;
  BoxGeometry() = default;
  void read(const nlohmann::ordered_json& j);
  void readMaterials(const nlohmann::ordered_json& j);
  void readVolumes(const nlohmann::ordered_json& j);
  void placeDaughters(const nlohmann::ordered_json& j);
  void checkPlacements() const;
  void checkNoCycle(const G4LogicalVolume* lv, std::vector<char>& state) const;
  void buildGrids();
  [[noreturn]] void fail(const std::string& where, const std::string& what) const;

  std::string source_;
  std::map<std::string, std::unique_ptr<G4Material>> materials_;
  std::vector<std::unique_ptr<G4LogicalVolume>> volumes_;
  std::map<std::string, G4LogicalVolume*> byName_;
  std::vector<std::unique_ptr<G4VPhysicalVolume>> placements_;
  std::unique_ptr<G4VPhysicalVolume> world_;
  std::vector<std::unique_ptr<Grid>> grids_;  // per logical volume (null: few daughters)
  SensitiveDetectorCatalog catalog_;
};

#endif
