#include "trigger/dataformats/VexelTowerMap.h"

namespace l1t {

  VexelTowerMap::VexelTowerMap(const std::vector<VexelTowerCoord>& coordinates, int layer) : layer_(layer) {
    towers_.reserve(coordinates.size());
    index_.reserve(coordinates.size());
    for (const VexelTowerCoord& coord : coordinates) {
      const auto id = static_cast<std::uint16_t>(coord.rawId);
      if (index_.emplace(id, static_cast<std::uint32_t>(towers_.size())).second)
        towers_.emplace_back(0., 0., coord.eta, coord.phi, id);
    }
  }

  const VexelTower* VexelTowerMap::tower(std::uint16_t towerId) const {
    const auto it = index_.find(towerId);
    return it == index_.end() ? nullptr : &towers_[it->second];
  }

  VexelTower* VexelTowerMap::findTower(std::uint16_t towerId) {
    const auto it = index_.find(towerId);
    return it == index_.end() ? nullptr : &towers_[it->second];
  }

  bool VexelTowerMap::addEt(std::uint16_t towerId, float etEm, float etHad) {
    VexelTower* t = findTower(towerId);
    if (t == nullptr)
      return false;
    t->addEt(etEm, etHad);
    return true;
  }

  VexelTowerMap& VexelTowerMap::operator+=(const VexelTowerMap& other) {
    for (std::size_t i = 0; i < other.towers_.size(); ++i) {
      const VexelTower& o = other.towers_[i];
      // Maps built from one coordinate list hold their towers at the same positions.
      VexelTower* t = (i < towers_.size() && towers_[i].id() == o.id()) ? &towers_[i] : findTower(o.id());
      if (t != nullptr) {
        t->addEt(o.etEm(), o.etHad());
      } else {
        index_.emplace(o.id(), static_cast<std::uint32_t>(towers_.size()));
        towers_.push_back(o);
      }
    }
    return *this;
  }

}  // namespace l1t
