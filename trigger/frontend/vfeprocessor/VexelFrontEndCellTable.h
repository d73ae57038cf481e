#ifndef TRIGGER_FRONTEND_VFEPROCESSOR_VEXELFRONTENDCELLTABLE_H
#define TRIGGER_FRONTEND_VFEPROCESSOR_VEXELFRONTENDCELLTABLE_H

// What the front end needs to know of every silicon cell of one trigger geometry, in a form that
// costs a few loads per cell: whether the trigger reads the cell (valid, module connected), its
// trigger cell, and that trigger cell's position and direction.
//
//   const auto& table = geometry.derivedTable<VexelFrontEndCellTable>();   // once per run
//   const auto cell = table.find(rawId);                                    // per digi
//   if (cell.status == VexelFrontEndCellTable::kKept) ... table.entry(cell.entry) ...
//
// The table is per wafer: for each wafer side of the EE and hadronic silicon sections, the
// trigger-cell group (the trigger-cell id above its low 8 bits), the disconnection flag and the
// set of valid cells; and per wafer type, from a cell's in-wafer coordinates to the low bits of
// its trigger cell. Every answer is the geometry's own: the table is filled by asking the geometry
// about every cell position of every wafer, and a wafer whose answers do not fit that form
// (cells of several modules or trigger-cell groups, a trigger cell not given by the in-wafer
// coordinates alone) is left out. For cells outside the table (tiles, Prow cells, ids of no known
// wafer or of a foreign wafer type, left-out wafers) find answers kAsk: the caller asks the
// geometry itself.
//
// The cell part is built completely in the constructor (in parallel over wafers) and never changes
// afterwards, so any number of streams may read it at once without synchronization beyond the
// hand-over of the table itself (the geometry's derivedTable makes it under a lock). The entries
// (position, direction) of every trigger cell that a cell of the table leads to are made there
// too, in parallel, and published before the table is handed out: events only read them. (Made
// on their first request instead, they took a third of the front end's time in the events of a
// 100-event job, which meets most trigger cells; made here they cost the built-in detector about
// half a second, once, on one core.) An entry found not published would be made under the
// once-only claim described at `kWriting`.
// The geometry must not change after the table is made; the cells of one trigger cell are taken
// to share its module (the module is asked once per trigger cell of a wafer).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "trigger/frontend/vfeprocessor/VexelTriggerCellPositionTable.h"

class VexelTriggerGeometryBase;

class VexelFrontEndCellTable {
public:
  using Entry = VexelTriggerCellPositionTable::Entry;
  enum Status : std::uint8_t { kAsk = 0, kDropped = 1, kKept = 2 };
  struct Cell {
    Status status;
    bool silicon;               // kKept only: a silicon cell (else a tile)
    std::uint32_t triggerCell;  // kKept only
    std::uint32_t entry;        // kKept only: index of the trigger cell's entry
  };

  explicit VexelFrontEndCellTable(const VexelTriggerGeometryBase& geometry);

  // The front end's answer for a cell id.
  [[gnu::always_inline]] Cell find(std::uint32_t cell) const {
    const unsigned det = cell >> 28;
    if (det == kDetHSc)
      return findTile(cell);
    if (det != kDetEE && det != kDetHSi)
      return {kAsk, false, 0, 0};
    const std::uint32_t slot = (det - kDetEE) << 16 | ((cell >> 10) & 0xFFFF);
    const std::uint16_t w = waferOfSlot_[slot];
    if (w == kNoWafer)
      return {kAsk, false, 0, 0};
    const Wafer& wafer = wafers_[w];
    const unsigned type = (cell >> 26) & 0x3;
    if (type != wafer.type)
      return {kAsk, false, 0, 0};
    const CellOfType& c = cellsOfType_[type][cell & 0x3FF];
    if (c.index == kNotInWafer)
      return {kAsk, false, 0, 0};
    if (wafer.disconnected || !((masks_[wafer.mask + (c.index >> 6)] >> (c.index & 63)) & 1))
      return {kDropped, false, 0, 0};
    return {kKept, true, wafer.group << 8 | c.triggerCell, wafer.firstEntry + c.triggerCellIndex};
  }

  // The entry of a kept cell's trigger cell (the cell's triggerCell and entry). The constructor
  // has published it; were it not, the first caller would claim it, compute and publish it, and a
  // caller that found it claimed but not yet published would get the same values in `spare`.
  const Entry& entry(std::uint32_t index, std::uint32_t triggerCell, Entry& spare) const {
    Entry& e = entries_.get()[index];
    if (std::atomic_ref<std::uint32_t>(e.id).load(std::memory_order_acquire) == triggerCell)
      return e;
    return make(e, triggerCell, spare);
  }
  // Where the entry lives, to be read soon.
  const void* whereIs(std::uint32_t index) const { return entries_.get() + index; }

  // Sizes, for tests and the log.
  std::size_t numberOfWafers() const { return wafers_.size(); }
  std::size_t numberOfTiles() const { return tileSlots_.size(); }
  std::size_t numberOfEntries() const { return numberOfEntries_; }

private:
  static constexpr unsigned kDetEE = 8, kDetHSi = 9, kDetHSc = 10;  // DetId::VexelEE, VexelHSi, VexelHSc

  // Tiles: a row per side, layer and ring, a slot per phi index from 0 to the row's last valid
  // one. The row also holds the id bits outside side, layer, ring and phi (type, flags) that its
  // valid tiles share; ids with other bits are left to the geometry.
  static constexpr std::uint32_t kTileOtherBits = 0x0DC00000;  // bits 22-24 and 26-27
  static constexpr std::uint32_t kDroppedTile = ~0u;
  static std::uint32_t tileRowOf(std::uint32_t cell) {
    return ((cell >> 25) & 0x1) << 13 | ((cell >> 17) & 0x1F) << 8 | ((cell >> 9) & 0xFF);
  }
  struct TileRow {
    std::uint32_t firstSlot = 0;
    std::uint32_t otherBits = 0;
    std::uint32_t slots = 0;  // 0: no row
  };
  struct TileSlot {
    std::uint32_t triggerCell = 0;
    std::uint32_t entry = kDroppedTile;
  };
  [[gnu::noinline]] Cell findTile(std::uint32_t cell) const {
    const TileRow& row = tileRows_[tileRowOf(cell)];
    const std::uint32_t phi = cell & 0x1FF;
    if (phi >= row.slots || (cell & kTileOtherBits) != row.otherBits)
      return {kAsk, false, 0, 0};
    const TileSlot& tile = tileSlots_[row.firstSlot + phi];
    if (tile.entry == kDroppedTile)
      return {kDropped, false, 0, 0};
    return {kKept, false, tile.triggerCell, tile.entry};
  }

  static constexpr unsigned kTypes = 4;
  static constexpr std::uint16_t kNotInWafer = 0xFFFF;
  static constexpr unsigned kMaxTriggerCellsPerWafer = 64;

  // A cell position of a wafer type, by the low 10 bits of the cell id (cell u, cell v): its index
  // among the wafer's cell positions (kNotInWafer if none), the low 8 bits of its trigger cell and
  // that trigger cell's index among the wafer's trigger cells.
  struct CellOfType {
    std::uint16_t index = kNotInWafer;
    std::uint8_t triggerCell = 0;
    std::uint8_t triggerCellIndex = 0;
  };
  struct Wafer {
    std::uint32_t group = 0;       // trigger-cell id >> 8
    std::uint32_t mask = 0;        // first word of the valid-cell mask in masks_
    std::uint32_t firstEntry = 0;  // entry of trigger cell index 0
    std::uint8_t type = 0;
    bool disconnected = false;
  };
  struct Build;
  // The geometry's answers for one wafer side: the valid cells by in-wafer index, the low bits of
  // their trigger cells, their module and trigger-cell group (regular: the same for all).
  static constexpr std::size_t kMaxPositions = 3 * 12 * 12;
  struct Asked {
    std::uint32_t first = 0, slot = 0;
    unsigned type = 0;
    std::array<std::uint64_t, (kMaxPositions + 63) / 64> mask{};
    std::array<std::uint8_t, kMaxPositions> low{};
    std::array<std::uint64_t, 4> asked{};  // trigger cells (low 8 bits) whose module was asked
    std::uint32_t module = 0, group = 0;
    bool any = false, anyModule = false, regular = true;
  };

  void buildTypes(Build& build);
  void buildWafers(Build& build);
  void buildTiles(Build& build);
  void askWafer(const Build& build, Asked& asked) const;
  bool fitWafer(Build& build, const Asked& asked);
  void addWafer(Build& build, const Asked& asked);
  void orderWafers(Build& build);
  void allocateEntries(std::size_t n);
  void makeEntries(const Build& build);
  const Entry& make(Entry& e, std::uint32_t triggerCell, Entry& spare) const;

  static constexpr std::uint16_t kNoWafer = 0xFFFF;
  std::vector<std::uint16_t> waferOfSlot_;  // (section, side, layer, wafer u, wafer v) -> wafer, or kNoWafer
  std::vector<Wafer> wafers_;
  std::vector<CellOfType> cellsOfType_[kTypes];
  std::vector<std::uint8_t> triggerCellOfIndex_[kTypes];  // low 8 bits of each trigger-cell index
  std::vector<std::uint64_t> masks_;
  std::vector<TileRow> tileRows_;
  std::vector<TileSlot> tileSlots_;
  // The entries, in memory of their own asked to be backed by large pages: trigger cells are
  // looked up all over a table of tens of megabytes, and small pages would cost a page walk for
  // nearly every lookup. The constructor writes every entry (makeEntries), so that no event waits
  // for the system to back and clear a page either.
  // Each entry's id is its state, read and written only atomically: 0 (empty, as the memory comes
  // from the system), kWriting (claimed), or the trigger cell's id (published: the other fields
  // are written before, with release, and read after an acquire load). Trigger-cell ids are never 0
  // or 1.
  static constexpr std::uint32_t kWriting = 1;
  struct FreeEntries {
    void* base;
    std::size_t bytes;
    void operator()(Entry* entries) const;
  };
  std::unique_ptr<Entry, FreeEntries> entries_;
  std::size_t numberOfEntries_ = 0;
  const VexelTriggerGeometryBase* geometry_;
};

#endif
