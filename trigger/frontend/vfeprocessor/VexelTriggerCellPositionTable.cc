#include "trigger/frontend/vfeprocessor/VexelTriggerCellPositionTable.h"

#include <cmath>

#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

void VexelTriggerCellPositionTable::Index::add(const Entry* e) {
  const std::size_t mask = slots.size() - 1;
  std::size_t b = bucketOf(e->id);
  while (slots[b].load(std::memory_order_relaxed) != nullptr)
    b = (b + 1) & mask;
  slots[b].store(e, std::memory_order_release);
}

VexelTriggerCellPositionTable::VexelTriggerCellPositionTable(const VexelTriggerGeometryBase& geometry)
    : geometry_(geometry) {
  indexes_.push_back(std::make_unique<Index>(1u << 14));
  index_.store(indexes_.back().get(), std::memory_order_release);
}

VexelTriggerCellPositionTable::~VexelTriggerCellPositionTable() = default;

std::size_t VexelTriggerCellPositionTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

VexelTriggerCellPositionTable::Entry VexelTriggerCellPositionTable::make(std::uint32_t triggerCell) const {
  return makeEntry(geometry_, triggerCell);
}

VexelTriggerCellPositionTable::Entry VexelTriggerCellPositionTable::makeEntry(const VexelTriggerGeometryBase& geometry,
                                                                              std::uint32_t triggerCell) {
  Entry entry;
  entry.id = triggerCell;
  entry.position = geometry.getTriggerCellPosition(triggerCell);
  const vexel::EtaPhi direction = vexel::etaPhiOf(entry.position);
  entry.direction = l1t::MasslessDirection(double(direction.eta), double(direction.phi));
  return entry;
}

const VexelTriggerCellPositionTable::Entry& VexelTriggerCellPositionTable::insert(std::uint32_t triggerCell) const {
  // The position (the costly part) is computed before taking the lock, so that streams filling
  // the table at the same time do not wait for one another's geometry queries.
  const Entry made = make(triggerCell);
  std::lock_guard<std::mutex> lock(mutex_);
  Index* index = indexes_.back().get();
  // Another thread may have made it since the lock-free probe.
  if (const Entry* found = index->find(triggerCell))
    return *found;
  if (count_ % kChunk == 0)
    chunks_.push_back(std::make_unique<Entry[]>(kChunk));
  Entry* entry = &chunks_.back()[count_ % kChunk];
  *entry = made;
  ++count_;
  if (2 * count_ > index->slots.size()) {
    // A larger index with every entry; readers of the old one still find what it held.
    auto larger = std::make_unique<Index>(2 * index->slots.size());
    for (std::size_t i = 0; i < count_; ++i)
      larger->add(&chunks_[i / kChunk][i % kChunk]);
    index_.store(larger.get(), std::memory_order_release);
    indexes_.push_back(std::move(larger));
  } else {
    index->add(entry);
  }
  return *entry;
}
