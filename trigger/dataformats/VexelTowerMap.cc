/*
 * Keeps one layer's towers in insertion order beside a linear-probing hash table that turns a
 * tower id into a position. Lookups and energy sums go through find, and appendNew is the one
 * place that adds a tower, so both containers grow together. The table has at least twice as many
 * slots as there are towers, and the empty ones end each probe.
 */
#include "trigger/dataformats/VexelTowerMap.h"

#include "platform/framework/Exception.h"

namespace l1t {

  namespace {
    // Smallest power of two that keeps n entries at most half of the table.
    std::size_t capacityFor(std::size_t n) {
      // Five entries give 16, since 8 is below 10 and doubles once; zero entries still give 8.
      std::size_t c = 8;
      while (c < 2 * n)
        c *= 2;
      return c;
    }
  }  // namespace

  VexelTowerMap::VexelTowerMap(const std::vector<VexelTowerCoord>& coordinates, int layer) : layer_(layer) {
    towers_.reserve(coordinates.size());
    slots_.assign(capacityFor(coordinates.size()), 0u);
    for (const VexelTowerCoord& coord : coordinates) {
      // Only the low 16 bits identify a tower, so coordinates that differ only above them count as
      // repeats.
      const auto id = static_cast<std::uint16_t>(coord.rawId);
      if (find(id) < 0)
        appendNew(VexelTower(0., 0., coord.eta, coord.phi, id));
    }
  }

  VexelTowerMap::VexelTowerMap(int layer, std::size_t n) : layer_(layer) {
    towers_.reserve(n);
    slots_.assign(capacityFor(n), 0u);
  }

  bool VexelTowerMap::addTower(const VexelTower& tower) {
    if (find(tower.id()) >= 0)
      return false;
    appendNew(tower);
    return true;
  }

  // For id 1 and 8 slots, the wrapped product shifted right by 7 is 20737779, whose low three bits
  // give slot 3.
  std::size_t VexelTowerMap::slotOf(std::uint16_t towerId) const {
    // Multiplicative hash; the table size is a power of two.
    return (static_cast<std::uint32_t>(towerId) * 2654435761u >> 7) & (slots_.size() - 1);
  }

  long VexelTowerMap::find(std::uint16_t towerId) const {
    // A default-constructed map has no slots, and the mask below would wrap around.
    if (slots_.empty())
      return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t h = slotOf(towerId);; h = (h + 1) & mask) {
      const std::uint32_t s = slots_[h];
      if (s == 0)
        return -1;
      if ((s >> 16) == towerId)
        return static_cast<long>(s & 0xFFFFu) - 1;
    }
  }

  void VexelTowerMap::appendNew(const VexelTower& tower) {
    // Position plus one must fit in the low 16 bits of a slot.
    if (towers_.size() >= kMaxTowers)
      throw vyr::Exception("Out of range")
          << "VexelTowerMap: more than " << kMaxTowers << " towers in layer " << layer_;
    // Growing before the push lets the rebuild index just the old towers; the new one is entered
    // once, below.
    if (2 * (towers_.size() + 1) > slots_.size())
      rebuildIndex(capacityFor(towers_.size() + 1));
    towers_.push_back(tower);
    const std::size_t mask = slots_.size() - 1;
    std::size_t h = slotOf(tower.id());
    while (slots_[h] != 0)
      h = (h + 1) & mask;
    // After the push, size() is the new tower's position plus one.
    slots_[h] = (static_cast<std::uint32_t>(tower.id()) << 16) | static_cast<std::uint32_t>(towers_.size());
  }

  void VexelTowerMap::rebuildIndex(std::size_t capacity) {
    slots_.assign(capacity, 0u);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < towers_.size(); ++i) {
      std::size_t h = slotOf(towers_[i].id());
      while (slots_[h] != 0)
        h = (h + 1) & mask;
      slots_[h] = (static_cast<std::uint32_t>(towers_[i].id()) << 16) | static_cast<std::uint32_t>(i + 1);
    }
  }

  const VexelTower* VexelTowerMap::tower(std::uint16_t towerId) const {
    const long i = find(towerId);
    return i < 0 ? nullptr : &towers_[static_cast<std::size_t>(i)];
  }

  bool VexelTowerMap::addEt(std::uint16_t towerId, float etEm, float etHad) {
    const long i = find(towerId);
    if (i < 0)
      return false;
    towers_[static_cast<std::size_t>(i)].addEt(etEm, etHad);
    return true;
  }

  VexelTowerMap& VexelTowerMap::operator+=(const VexelTowerMap& other) {
    for (std::size_t i = 0; i < other.towers_.size(); ++i) {
      const VexelTower& o = other.towers_[i];
      // Maps built from one coordinate list hold their towers at the same positions.
      if (i < towers_.size() && towers_[i].id() == o.id()) {
        towers_[i].addEt(o.etEm(), o.etHad());
        continue;
      }
      const long k = find(o.id());
      if (k >= 0)
        towers_[static_cast<std::size_t>(k)].addEt(o.etEm(), o.etHad());
      else
        appendNew(o);
    }
    return *this;
  }

}  // namespace l1t
