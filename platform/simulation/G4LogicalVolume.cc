/*
 * Keeps the process-wide list of logical volumes in step with their lifetimes, with a mutex
 * guarding each access to the list.
 */
#include "platform/simulation/G4LogicalVolume.h"

#include <algorithm>

G4LogicalVolume::G4LogicalVolume(G4Box box, const G4Material* material, G4String name)
    : box_(box), material_(material), name_(std::move(name)) {
  G4LogicalVolumeStore::GetInstance()->add(this);
}

G4LogicalVolume::~G4LogicalVolume() { G4LogicalVolumeStore::GetInstance()->remove(this); }

G4LogicalVolumeStore* G4LogicalVolumeStore::GetInstance() {
  // Created on first use, inside the first volume's constructor, so it outlives even volumes with
  // static lifetime.
  static G4LogicalVolumeStore store;
  return &store;
}

std::vector<G4LogicalVolume*> G4LogicalVolumeStore::volumes() const {
  std::lock_guard lock(mutex_);
  return volumes_;
}

std::size_t G4LogicalVolumeStore::size() const {
  std::lock_guard lock(mutex_);
  return volumes_.size();
}

void G4LogicalVolumeStore::add(G4LogicalVolume* lv) {
  std::lock_guard lock(mutex_);
  volumes_.push_back(lv);
}

void G4LogicalVolumeStore::remove(G4LogicalVolume* lv) {
  std::lock_guard lock(mutex_);
  // A linear search by address; erase keeps the remaining volumes in creation order.
  auto it = std::find(volumes_.begin(), volumes_.end(), lv);
  if (it != volumes_.end())
    volumes_.erase(it);
}
