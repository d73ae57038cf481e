#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTHRESHOLDIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTHRESHOLDIMPL_H

// Concentrator method "thresholdSelect": within one module, keeps the trigger cells whose MIP
// transverse energy reaches the threshold of their sensor technology (silicon or scintillator)
// and hands the others back as rejected, for the module's trigger sum.

#include <span>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelConcentratorThresholdImpl {
public:
  explicit VexelConcentratorThresholdImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  // Appends every cell, in input order, to `selected` (mipPt >= threshold) or `rejected`.
  void selectCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const;
  void select(const std::vector<l1t::VexelTriggerCell>& trigCellVecInput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const {
    selectCells(std::span<const l1t::VexelTriggerCell>(trigCellVecInput), trigCellVecOutput, trigCellVecNotSelected);
  }

  // The same choice by position: of the cells `members` names (positions in `cells`, in that
  // order), appends the positions of the selected ones to `selected` and of the others to
  // `rejected`, so that a caller copies each kept cell once, into its output.
  void selectIndices(std::span<const l1t::VexelTriggerCell> cells, std::span<const unsigned> members,
                     std::vector<unsigned>& selected, std::vector<unsigned>& rejected) const;

private:
  bool selects(const l1t::VexelTriggerCell& tc) const {
    const double threshold = triggerTools_.isSilicon(DetId(tc.detId())) ? threshold_silicon_ : threshold_scintillator_;
    // A not-a-number energy compares false and is rejected.
    return tc.mipPt() >= threshold;
  }

  double threshold_silicon_;
  double threshold_scintillator_;
  VexelTriggerTools triggerTools_;
};

#endif
