#include "trigger/frontend/vfeprocessor/VexelFrontEndCellTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <new>
#include <type_traits>

#include <sys/mman.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

// The state of the build: the geometry, per wafer type the in-wafer positions and the numbering
// of the trigger cells met so far, the answers for the wafer being asked, and the wafers made.
struct VexelFrontEndCellTable::Build {
  const VexelTriggerGeometryBase& geometry;
  struct Type {
    std::vector<std::uint16_t> positions;       // low 10 bits of the cell id, by in-wafer index
    std::array<int, 256> indexOfTriggerCell{};  // low 8 bits of a trigger cell -> its index, or -1
    std::vector<bool> known;                    // by in-wafer index: its trigger cell is set
    unsigned used = 0;                          // trigger-cell indices given
    std::uint32_t fullMask = 0;                 // the mask with every position valid, in masks_
  };
  std::array<Type, kTypes> types;
  // The trigger-cell indices with a valid cell of the wafer being fitted.
  std::uint64_t triggerCells = 0;
  // The wafers made, with their slot and trigger-cell indices.
  struct Made {
    Wafer wafer;
    std::uint32_t slot;
    std::uint64_t triggerCells;
  };
  std::vector<Made> made;
  std::uint32_t firstOwnMask = 0;
  // The trigger cells of the kept tiles, in id order; their entries follow the silicon ones.
  std::vector<std::uint32_t> tileTriggerCells;
  std::uint32_t siliconEntries = 0;
};

VexelFrontEndCellTable::VexelFrontEndCellTable(const VexelTriggerGeometryBase& geometry)
    : waferOfSlot_(std::size_t(2) << 16, kNoWafer), entries_(nullptr, FreeEntries{nullptr, 0}), geometry_(&geometry) {
  // The parallel phases of the build run isolated: a thread that waits for them takes no other
  // task of the job meanwhile, such as another stream's event, which could ask for this very
  // table and wait for the geometry's lock that the build holds.
  Build build{geometry, {}, 0, {}, 0, {}, 0};
  buildTypes(build);
  build.firstOwnMask = std::uint32_t(masks_.size());
  buildWafers(build);
  buildTiles(build);
  orderWafers(build);
  makeEntries(build);
}

void VexelFrontEndCellTable::makeEntries(const Build& build) {
  // The entry of every trigger-cell index with a valid cell of every wafer, and of every kept
  // tile's trigger cell: all that find can lead to. Writing them also has the system back the
  // entries' pages now (with large pages, clearing 2 MB on a page's first write), not during the
  // events. Each entry is written by one task only; the table is handed to readers after the
  // constructor returns (under the geometry's lock), so the ids need no stronger order than the
  // release that the once-only protocol asks of a publication.
  Entry* entries = entries_.get();
  const auto put = [&](std::uint32_t index, std::uint32_t triggerCell) {
    const Entry made = VexelTriggerCellPositionTable::makeEntry(*geometry_, triggerCell);
    entries[index].position = made.position;
    entries[index].direction = made.direction;
    std::atomic_ref<std::uint32_t>(entries[index].id).store(triggerCell, std::memory_order_release);
  };
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t(0), wafers_.size(), [&](std::size_t w) {
      const Wafer& wafer = wafers_[w];
      for (std::uint64_t bits = build.made[w].triggerCells; bits != 0; bits &= bits - 1) {
        const unsigned index = unsigned(std::countr_zero(bits));
        put(wafer.firstEntry + index, wafer.group << 8 | triggerCellOfIndex_[wafer.type][index]);
      }
    });
    tbb::parallel_for(std::size_t(0), build.tileTriggerCells.size(),
                      [&](std::size_t k) { put(build.siliconEntries + std::uint32_t(k), build.tileTriggerCells[k]); });
  });
}

void VexelFrontEndCellTable::buildTypes(Build& build) {
  // The cell positions of each wafer type, in cell-id order, and the mask with all of them valid.
  for (unsigned type = 0; type < kTypes; ++type) {
    Build::Type& t = build.types[type];
    t.indexOfTriggerCell.fill(-1);
    cellsOfType_[type].assign(1024, CellOfType{});
    for (unsigned low = 0; low < 1024; ++low) {
      const int u = int(low & 0x1F), v = int(low >> 5);
      if (!VexelBlueprintConstants::cellInWafer(int(type), u, v))
        continue;
      cellsOfType_[type][low].index = std::uint16_t(t.positions.size());
      t.positions.push_back(std::uint16_t(low));
    }
    t.known.assign(t.positions.size(), false);
    t.fullMask = std::uint32_t(masks_.size());
    const std::size_t words = (t.positions.size() + 63) / 64;
    for (std::size_t k = 0; k < words; ++k) {
      const std::size_t bits = std::min<std::size_t>(64, t.positions.size() - 64 * k);
      masks_.push_back(bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1);
    }
  }
}

void VexelFrontEndCellTable::buildWafers(Build& build) {
  // Every wafer side of the silicon sections' layers, once.
  const VexelTriggerGeometryBase& geometry = build.geometry;
  std::vector<bool> seen(waferOfSlot_.size(), false);
  std::vector<Asked> asked;
  for (const unsigned det : {kDetEE, kDetHSi}) {
    const VexelGeometry* section = det == kDetEE ? geometry.eeSectionGeometry() : geometry.hsiSectionGeometry();
    if (section == nullptr)
      continue;
    const VexelBlueprintConstants& constants = section->topology().dddConstants();
    for (const int layer : constants.layerNumbers())
      for (const auto& w : constants.wafers(layer))
        for (const int zside : {1, -1}) {
          if (w.type < 0 || unsigned(w.type) >= kTypes)
            continue;
          const std::uint32_t first = VexSiliconDetId(DetId::Detector(det), zside, w.type, layer, w.u, w.v, 0, 0)
                                          .rawId();
          const std::uint32_t slot = (det - kDetEE) << 16 | ((first >> 10) & 0xFFFF);
          if (!seen[slot]) {
            seen[slot] = true;
            asked.emplace_back().first = first;
            asked.back().slot = slot;
            asked.back().type = unsigned(w.type);
          }
        }
  }
  // The geometry's answers for every cell (most of the build's time), wafer by wafer in parallel;
  // then, in order, the wafers that fit the table. Isolated: see the constructor.
  tbb::this_task_arena::isolate(
      [&] { tbb::parallel_for(std::size_t(0), asked.size(), [&](std::size_t i) { askWafer(build, asked[i]); }); });
  for (const Asked& a : asked)
    if (fitWafer(build, a))
      addWafer(build, a);
  for (unsigned type = 0; type < kTypes; ++type) {
    triggerCellOfIndex_[type].assign(kMaxTriggerCellsPerWafer, 0);
    for (unsigned low = 0; low < 256; ++low)
      if (build.types[type].indexOfTriggerCell[low] >= 0)
        triggerCellOfIndex_[type][std::size_t(build.types[type].indexOfTriggerCell[low])] = std::uint8_t(low);
  }
}

void VexelFrontEndCellTable::askWafer(const Build& build, Asked& a) const {
  // The geometry's answers for every cell position of the wafer: valid or not, and for valid ones
  // the low bits of the trigger cell; whether module and trigger-cell group are the same for all.
  const VexelTriggerGeometryBase& geometry = build.geometry;
  const Build::Type& type = build.types[a.type];
  for (std::size_t k = 0; k < type.positions.size(); ++k) {
    const std::uint32_t cell = a.first | type.positions[k];
    if (!geometry.validCell(cell))
      continue;
    a.mask[k >> 6] |= std::uint64_t(1) << (k & 63);
    const std::uint32_t tc = geometry.getTriggerCellFromCell(cell);
    const unsigned low = tc & 0xFF;
    a.low[k] = std::uint8_t(low);
    if (!a.any) {
      a.any = true;
      a.group = tc >> 8;
    }
    if ((tc >> 8) != a.group) {
      a.regular = false;
      return;
    }
    // The module, asked by the first cell of each trigger cell.
    if (!((a.asked[low >> 6] >> (low & 63)) & 1)) {
      a.asked[low >> 6] |= std::uint64_t(1) << (low & 63);
      const std::uint32_t module = geometry.getModuleFromCell(cell);
      if (!a.anyModule) {
        a.anyModule = true;
        a.module = module;
      } else if (module != a.module) {
        a.regular = false;
        return;
      }
    }
  }
}

bool VexelFrontEndCellTable::fitWafer(Build& build, const Asked& a) {
  // False when the wafer's answers do not fit: more than one module or trigger-cell group, or a
  // trigger cell that another wafer of the type puts elsewhere, or too many trigger cells.
  if (!a.regular)
    return false;
  Build::Type& type = build.types[a.type];
  build.triggerCells = 0;
  for (std::size_t k = 0; k < type.positions.size(); ++k) {
    if (!((a.mask[k >> 6] >> (k & 63)) & 1))
      continue;
    CellOfType& c = cellsOfType_[a.type][type.positions[k]];
    const unsigned low = a.low[k];
    if (!type.known[k]) {
      int& index = type.indexOfTriggerCell[low];
      if (index < 0 && type.used < kMaxTriggerCellsPerWafer)
        index = int(type.used++);
      if (index < 0)
        return false;
      type.known[k] = true;
      c.triggerCell = std::uint8_t(low);
      c.triggerCellIndex = std::uint8_t(index);
    }
    if (c.triggerCell != low)
      return false;
    build.triggerCells |= std::uint64_t(1) << c.triggerCellIndex;
  }
  return true;
}

void VexelFrontEndCellTable::addWafer(Build& build, const Asked& a) {
  const Build::Type& type = build.types[a.type];
  Wafer wafer;
  wafer.type = std::uint8_t(a.type);
  wafer.group = a.group;
  // Only valid cells ask for their module.
  wafer.disconnected = a.anyModule && build.geometry.disconnectedModule(a.module);
  const std::size_t words = (type.positions.size() + 63) / 64;
  const bool full = std::equal(a.mask.begin(), a.mask.begin() + words, masks_.begin() + type.fullMask);
  wafer.mask = full ? type.fullMask : std::uint32_t(masks_.size());
  if (!full)
    masks_.insert(masks_.end(), a.mask.begin(), a.mask.begin() + words);
  build.made.push_back({wafer, a.slot, build.triggerCells});
}

void VexelFrontEndCellTable::orderWafers(Build& build) {
  // Wafers and their entries in trigger-cell id order: digis (in cell id order) and trigger cells
  // (in trigger-cell id order) then walk both forwards, a few runs at a time.
  std::sort(build.made.begin(), build.made.end(),
            [](const Build::Made& a, const Build::Made& b) { return a.wafer.group < b.wafer.group; });
  // The wafers' own masks move into the same order (the shared full masks stay first).
  std::vector<std::uint64_t> masks(masks_.begin(), masks_.begin() + build.firstOwnMask);
  for (Build::Made& m : build.made)
    if (m.wafer.mask >= build.firstOwnMask) {
      const std::size_t words = (build.types[m.wafer.type].positions.size() + 63) / 64;
      const std::uint32_t at = std::uint32_t(masks.size());
      masks.insert(masks.end(), masks_.begin() + m.wafer.mask, masks_.begin() + m.wafer.mask + words);
      m.wafer.mask = at;
    }
  masks_.swap(masks);
  // Wafers beyond what a slot can number are left to the geometry.
  if (build.made.size() > kNoWafer)
    build.made.resize(kNoWafer);
  std::uint32_t next = 0;
  wafers_.reserve(build.made.size());
  for (Build::Made& m : build.made) {
    // Entries of trigger-cell indices 0 to the highest with a valid cell; the others stay empty
    // (no cell leads to them).
    m.wafer.firstEntry = next;
    next += m.triggerCells ? 64u - unsigned(std::countl_zero(m.triggerCells)) : 0u;
    waferOfSlot_[m.slot] = std::uint16_t(wafers_.size());
    wafers_.push_back(m.wafer);
  }
  // The tiles' trigger cells follow, in id order.
  build.siliconEntries = next;
  for (TileSlot& tile : tileSlots_)
    if (tile.entry != kDroppedTile)
      tile.entry = next + std::uint32_t(std::lower_bound(build.tileTriggerCells.begin(), build.tileTriggerCells.end(),
                                                         tile.triggerCell) -
                                        build.tileTriggerCells.begin());
  allocateEntries(next + build.tileTriggerCells.size());
}

void VexelFrontEndCellTable::buildTiles(Build& build) {
  // The rows of the valid tiles, their last phi index and the other id bits they share (a row
  // whose tiles differ there is left to the geometry).
  tileRows_.assign(std::size_t(1) << 14, TileRow{});
  const VexelGeometry* section = build.geometry.hscSectionGeometry();
  if (section == nullptr)
    return;
  std::vector<bool> mixed(tileRows_.size(), false);
  for (const DetId& id : section->getValidDetIds()) {
    const std::uint32_t raw = id.rawId();
    if ((raw >> 28) != kDetHSc)
      continue;
    TileRow& row = tileRows_[tileRowOf(raw)];
    if (row.slots == 0)
      row.otherBits = raw & kTileOtherBits;
    else if (row.otherBits != (raw & kTileOtherBits))
      mixed[tileRowOf(raw)] = true;
    row.slots = std::max(row.slots, (raw & 0x1FF) + 1);
  }
  std::uint32_t next = 0;
  for (std::size_t r = 0; r < tileRows_.size(); ++r) {
    if (mixed[r])
      tileRows_[r].slots = 0;
    tileRows_[r].firstSlot = next;
    next += tileRows_[r].slots;
  }
  tileSlots_.assign(next, TileSlot{});
  // The geometry's answers for every phi index of every row, rows in parallel (isolated: see
  // the constructor); a kept tile's entry is set once its trigger cell has a number.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t(0), tileRows_.size(), [&](std::size_t r) {
      const TileRow& row = tileRows_[r];
      const std::uint32_t rowId = kDetHSc << 28 | row.otherBits | std::uint32_t(r >> 13) << 25 |
                                  std::uint32_t((r >> 8) & 0x1F) << 17 | std::uint32_t(r & 0xFF) << 9;
      for (std::uint32_t phi = 0; phi < row.slots; ++phi) {
        const std::uint32_t cell = rowId | phi;
        if (!build.geometry.validCell(cell) ||
            build.geometry.disconnectedModule(build.geometry.getModuleFromCell(cell)))
          continue;
        tileSlots_[row.firstSlot + phi] = {build.geometry.getTriggerCellFromCell(cell), 0};
      }
    });
  });
  for (const TileSlot& tile : tileSlots_)
    if (tile.entry != kDroppedTile)
      build.tileTriggerCells.push_back(tile.triggerCell);
  std::sort(build.tileTriggerCells.begin(), build.tileTriggerCells.end());
  build.tileTriggerCells.erase(std::unique(build.tileTriggerCells.begin(), build.tileTriggerCells.end()),
                               build.tileTriggerCells.end());
}

void VexelFrontEndCellTable::allocateEntries(std::size_t n) {
  // Memory straight from the system: it reads as zeros (every entry empty). Aligned to and asked
  // to be backed by large pages.
  constexpr std::size_t kLargePage = std::size_t(2) << 20;
  const std::size_t used = std::max<std::size_t>(1, (n * sizeof(Entry) + kLargePage - 1) / kLargePage) * kLargePage;
  const std::size_t bytes = used + kLargePage;
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED)
    throw std::bad_alloc();
  const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(base) + kLargePage - 1) & ~(kLargePage - 1);
  // Only a hint: without large pages the table works the same, a little slower.
  madvise(reinterpret_cast<void*>(aligned), used, MADV_HUGEPAGE);
  entries_ = std::unique_ptr<Entry, FreeEntries>(reinterpret_cast<Entry*>(aligned), FreeEntries{base, bytes});
  numberOfEntries_ = n;
}

static_assert(std::is_trivially_destructible_v<VexelFrontEndCellTable::Entry>);

void VexelFrontEndCellTable::FreeEntries::operator()(Entry*) const {
  // Entries are trivially destructible: the memory goes back as it came.
  if (base != nullptr)
    munmap(base, bytes);
}

const VexelFrontEndCellTable::Entry& VexelFrontEndCellTable::make(Entry& e, std::uint32_t triggerCell,
                                                                  Entry& spare) const {
  const Entry made = VexelTriggerCellPositionTable::makeEntry(*geometry_, triggerCell);
  std::atomic_ref<std::uint32_t> id(e.id);
  std::uint32_t expected = 0;
  if (id.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) {
    // Claimed: no other thread writes or reads the other fields until the id is published.
    e.position = made.position;
    e.direction = made.direction;
    id.store(triggerCell, std::memory_order_release);
    return e;
  }
  if (expected == triggerCell)  // published meanwhile (acquired by the failed exchange)
    return e;
  spare = made;  // being written by another thread
  return spare;
}
