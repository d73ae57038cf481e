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

private:
  double threshold_silicon_;
  double threshold_scintillator_;
  VexelTriggerTools triggerTools_;
};

#endif
