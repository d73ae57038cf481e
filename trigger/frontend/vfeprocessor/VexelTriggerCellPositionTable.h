#ifndef TRIGGER_FRONTEND_VFEPROCESSOR_VEXELTRIGGERCELLPOSITIONTABLE_H
#define TRIGGER_FRONTEND_VFEPROCESSOR_VEXELTRIGGERCELLPOSITIONTABLE_H

// The position of every trigger cell of one trigger geometry that the front end has met, with the
// quantities derived from it: eta, phi and the trigonometric terms of a massless four-momentum in
// that direction. A trigger-cell position is the mean of its cells' positions, far too costly to
// recompute for every trigger cell of every event; here it is computed once per geometry, on the
// trigger cell's first appearance in any stream, and found again in constant time.
//
//   auto& table = geometry.derivedTable<VexelTriggerCellPositionTable>();   // once per run
//   const auto& entry = table.entry(triggerCellId);                          // per trigger cell
//   cell.setP4(entry.direction.polar(pt), entry.direction.cartesian(pt));
//
// Lookups are lock-free: an open-addressing index of entry pointers, read with acquire loads.
// Insertions take a lock; an index that gets half full is replaced by one twice as large, and the
// old ones are kept until the table goes, so that a reader still probing one stays safe. Entries
// never move.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/framework/Prefetch.h"
#include "trigger/dataformats/MasslessDirection.h"

class VexelTriggerGeometryBase;

class VexelTriggerCellPositionTable {
public:
  // One cache line each.
  struct alignas(64) Entry {
    std::uint32_t id = 0;
    GlobalPoint position;
    // Direction of the position in single precision, as the trigger cell carries it (eta =
    // asinh(z / rho), phi = atan2(y, x)), widened to double, with its trigonometric terms.
    l1t::MasslessDirection direction;
  };

  explicit VexelTriggerCellPositionTable(const VexelTriggerGeometryBase& geometry);
  ~VexelTriggerCellPositionTable();
  VexelTriggerCellPositionTable(const VexelTriggerCellPositionTable&) = delete;
  VexelTriggerCellPositionTable& operator=(const VexelTriggerCellPositionTable&) = delete;

  // The entry of a trigger cell, made on its first request. Safe from many threads at once.
  const Entry& entry(std::uint32_t triggerCell) const {
    const Index* index = index_.load(std::memory_order_acquire);
    const Entry* found = index->find(triggerCell);
    return found ? *found : insert(triggerCell);
  }
  // Asks for the lines a later entry(triggerCell) reads, in two steps a few lookups apart (the
  // entry's address is in the index slot, which must be read first): the index slot, then (once
  // the slot has arrived) the entry it points to. Neither step changes anything.
  void prefetchSlot(std::uint32_t triggerCell) const {
    const Index* index = index_.load(std::memory_order_acquire);
    edm::prefetch(&index->slots[index->bucketOf(triggerCell)]);
  }
  void prefetchEntry(std::uint32_t triggerCell) const {
    const Index* index = index_.load(std::memory_order_acquire);
    if (const Entry* e = index->slots[index->bucketOf(triggerCell)].load(std::memory_order_acquire))
      edm::prefetch(e);
  }
  // Number of entries made so far.
  std::size_t size() const;

  // The entry of a trigger cell of a geometry, as the table makes it.
  static Entry makeEntry(const VexelTriggerGeometryBase& geometry, std::uint32_t triggerCell);

private:
  struct Index {
    explicit Index(std::size_t capacity) : slots(capacity) {}
    std::vector<std::atomic<const Entry*>> slots;
    std::size_t bucketOf(std::uint32_t id) const {
      return std::size_t((id * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
    }
    const Entry* find(std::uint32_t id) const {
      const std::size_t mask = slots.size() - 1;
      for (std::size_t b = bucketOf(id);; b = (b + 1) & mask) {
        const Entry* e = slots[b].load(std::memory_order_acquire);
        if (e == nullptr || e->id == id)
          return e;
      }
    }
    void add(const Entry* e);
  };
  static constexpr std::size_t kChunk = 4096;

  const Entry& insert(std::uint32_t triggerCell) const;
  Entry make(std::uint32_t triggerCell) const;

  const VexelTriggerGeometryBase& geometry_;
  mutable std::mutex mutex_;
  mutable std::atomic<const Index*> index_;
  // Guarded by mutex_: every index made (the current one last) and the entry storage.
  mutable std::vector<std::unique_ptr<Index>> indexes_;
  mutable std::vector<std::unique_ptr<Entry[]>> chunks_;
  mutable std::size_t count_ = 0;
};

#endif
