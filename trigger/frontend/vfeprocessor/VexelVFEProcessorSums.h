#ifndef TRIGGER_FRONTEND_VFEPROCESSOR_VEXELVFEPROCESSORSUMS_H
#define TRIGGER_FRONTEND_VFEPROCESSOR_VEXELVFEPROCESSORSUMS_H

// The very-front-end emulation for one digi collection (one section): drops cells the trigger
// does not read (invalid, or in a disconnected module except for Prow cells), linearizes the
// in-time sample of the others, sums them into trigger cells, compresses each sum and appends
// one calibrated trigger cell per non-empty trigger cell at bunch crossing 0.
//
// The whole collection is classified by its first kept cell: silicon cells take the silicon
// linearization, all others (tiles, Prow) the scintillator one; thickness index 0 takes the
// high-density compression, every other the low-density one; the calibration is chosen by
// section (Prow, scintillator, hadronic silicon, EE).

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/calibration/VexelTriggerCellCalibration.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/vfe/VexelVFECompressionImpl.h"
#include "trigger/frontend/vfe/VexelVFELinearizationImpl.h"
#include "trigger/frontend/vfe/VexelVFESummationImpl.h"
#include "trigger/frontend/vfeprocessor/VexelFrontEndCellTable.h"
#include "trigger/frontend/vfeprocessor/VexelTriggerCellPositionTable.h"

class VexelVFEProcessorSums : public VexelVFEProcessorBase {
public:
  explicit VexelVFEProcessorSums(const edm::ParameterSet& conf);

  void run(const VexFrameCollection& digiColl, BXVector<l1t::VexelTriggerCell>& triggerCellColl,
           const edm::EventSetup& es) override;

private:
  std::unique_ptr<VexelVFELinearizationImpl> vfeLinearizationSiImpl_;
  std::unique_ptr<VexelVFELinearizationImpl> vfeLinearizationScImpl_;
  std::unique_ptr<VexelVFESummationImpl> vfeSummationImpl_;
  std::unique_ptr<VexelVFECompressionImpl> vfeCompressionLDMImpl_;
  std::unique_ptr<VexelVFECompressionImpl> vfeCompressionHDMImpl_;
  std::unique_ptr<VexelTriggerCellCalibration> calibrationEE_;
  std::unique_ptr<VexelTriggerCellCalibration> calibrationHEsi_;
  std::unique_ptr<VexelTriggerCellCalibration> calibrationHEsc_;
  std::unique_ptr<VexelTriggerCellCalibration> calibrationProw_;
  VexelTriggerTools triggerTools_;

  // Phases of run.
  void refreshTools(const edm::EventSetup& es);
  void collectCells(const VexFrameCollection& digiColl);
  bool keepAsked(const DetId& id) const;
  void sumTriggerCells();
  void sortAndMergeSums();
  void appendTriggerCells(const VexelVFECompressionImpl& compression, const VexelTriggerCellCalibration& calibration,
                          BXVector<l1t::VexelTriggerCell>& triggerCellColl);

  // Tables of the current trigger geometry (owned by it): cells, trigger cells and positions of
  // the silicon wafers, and positions of the other trigger cells.
  const VexelTriggerGeometryBase* positionsGeometry_ = nullptr;
  const VexelFrontEndCellTable* cellTable_ = nullptr;
  const VexelTriggerCellPositionTable* positions_ = nullptr;
  bool useCellTable_ = false;

  // A trigger cell's sum, with its entry in the cell table (kNoEntry: in the position table).
  static constexpr uint32_t kNoEntry = ~0u;
  struct Sum {
    uint32_t triggerCell, value, entry;
  };

  // Sums of the trigger cells of one group (trigger-cell ids equal but for the low 8 bits).
  struct WaferSums {
    uint32_t group = 0;
    unsigned words = 0;  // bit w set: used[w] is not 0
    std::array<uint32_t, 256> sum{};
    std::array<uint32_t, 256> entry{};
    std::array<uint64_t, 4> used{};
    void add(unsigned local, uint32_t value, uint32_t entryIndex);
    // Writes the group's sums in id order from out on, empties it and returns the end of what it
    // wrote.
    Sum* flush(Sum* out);
  };

  // Working buffers of one call, emptied by every call; kept only so that their storage is reused
  // from event to event (no allocation once the first events have been seen).
  struct Scratch {
    // The kept cells above their noise threshold, in input order.
    std::vector<Sum> cells;
    WaferSums wafer;
    // The sums, in trigger-cell id order: the output does not depend on the events a stream ran
    // before.
    std::vector<Sum> sums;
    std::vector<Sum> mergeBuffer;
    // Where the ascending runs of the unsorted sums start (but the first), and the part of each
    // run not merged yet ([first, second) in sums).
    std::vector<std::size_t> runStarts;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
  };
  Scratch scratch_;
  // The collection's first kept cell, which chooses linearization, compression and calibration.
  DetId first_;
  // The most trigger cells an output has held after a call: the room an event's output gets.
  unsigned largestOutput_ = 0;
};

#endif
