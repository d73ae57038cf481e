#ifndef PLATFORM_PARTICLEFLOW_HITINDEXBYDETID_H
#define PLATFORM_PARTICLEFLOW_HITINDEXBYDETID_H

// Index of a hit by its detector id within one hit collection: an open-addressing table (power
// of two slots, linear probing) rebuilt for each collection and reused from event to event, so
// lookups are O(1) and building costs no allocation once the table has grown. Only looked up,
// never iterated, so nothing depends on its internal order. With duplicate ids the first hit in
// the collection is found, or the last one when built with `laterWins`.

#include <cstdint>
#include <vector>

#include "platform/particleflow/PFRecHit.h"

class HitIndexByDetId {
public:
  static constexpr unsigned kNone = 0xFFFFFFFFu;

  void build(const reco::PFRecHitCollection& hits, bool laterWins = false) {
    std::size_t cap = 16;
    while (cap < 2 * hits.size())
      cap *= 2;
    if (slots_.size() != cap)
      slots_.assign(cap, Slot{0, kNone});
    else
      for (auto& s : slots_)
        s.index = kNone;
    mask_ = cap - 1;
    for (unsigned i = 0; i < hits.size(); ++i)
      insert(hits[i].detId(), i, laterWins);
  }

  unsigned find(uint32_t id) const {
    for (std::size_t s = mix(id) & mask_;; s = (s + 1) & mask_) {
      if (slots_[s].index == kNone)
        return kNone;
      if (slots_[s].id == id)
        return slots_[s].index;
    }
  }

private:
  struct Slot {
    uint32_t id;
    unsigned index;
  };
  static std::size_t mix(uint32_t id) {
    uint64_t h = uint64_t(id) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h >> 29);
  }
  void insert(uint32_t id, unsigned index, bool replace) {
    for (std::size_t s = mix(id) & mask_;; s = (s + 1) & mask_) {
      if (slots_[s].index == kNone) {
        slots_[s] = Slot{id, index};
        return;
      }
      if (slots_[s].id == id) {
        if (replace)
          slots_[s].index = index;
        return;
      }
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

#endif
