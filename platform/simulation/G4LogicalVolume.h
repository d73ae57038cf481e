#ifndef PLATFORM_SIMULATION_G4LOGICALVOLUME_H
#define PLATFORM_SIMULATION_G4LOGICALVOLUME_H

// A logical volume: a named box of one material with its placed daughters. Every logical volume
// is listed in the process-wide G4LogicalVolumeStore from construction to destruction.
//
// Boxes are axis-aligned and given by their half-lengths; daughters are placed by a translation
// in the mother's frame (no rotations). Daughters must lie inside the mother and must not overlap
// (the geometry reader checks this).

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/simulation/G4Types.h"

class G4Material;
class G4VPhysicalVolume;

struct G4Box {
  G4double dx, dy, dz;  // half-lengths, mm
  bool inside(const G4ThreeVector& local) const {
    return std::abs(local.x()) <= dx && std::abs(local.y()) <= dy && std::abs(local.z()) <= dz;
  }
};

class G4LogicalVolume {
public:
  G4LogicalVolume(G4Box box, const G4Material* material, G4String name);
  ~G4LogicalVolume();
  G4LogicalVolume(const G4LogicalVolume&) = delete;
  G4LogicalVolume& operator=(const G4LogicalVolume&) = delete;

  const G4String& GetName() const { return name_; }
  const G4Material* GetMaterial() const { return material_; }
  const G4Box& GetSolid() const { return box_; }
  std::size_t GetNoDaughters() const { return daughters_.size(); }
  const G4VPhysicalVolume* GetDaughter(std::size_t i) const { return daughters_[i]; }
  const std::vector<const G4VPhysicalVolume*>& daughters() const { return daughters_; }
  void AddDaughter(const G4VPhysicalVolume* pv) { daughters_.push_back(pv); }

  // Position of this volume among the logical volumes of its geometry (for flat tables).
  std::size_t index() const { return index_; }
  void setIndex(std::size_t i) { index_ = i; }

private:
  G4Box box_;
  const G4Material* material_;
  G4String name_;
  std::vector<const G4VPhysicalVolume*> daughters_;
  std::size_t index_ = 0;
};

// The store of every logical volume that exists, in creation order.
class G4LogicalVolumeStore {
public:
  static G4LogicalVolumeStore* GetInstance();
  // A copy of the list (volumes may be created by other geometries meanwhile).
  std::vector<G4LogicalVolume*> volumes() const;
  std::size_t size() const;

private:
  friend class G4LogicalVolume;
  void add(G4LogicalVolume* lv);
  void remove(G4LogicalVolume* lv);
  mutable std::mutex mutex_;
  std::vector<G4LogicalVolume*> volumes_;
};

#endif
