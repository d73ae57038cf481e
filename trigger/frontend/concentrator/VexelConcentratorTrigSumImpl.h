#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTRIGSUMIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTRIGSUMIMPL_H

// The trigger sum of one module: the summed transverse momentum, hardware pt and MIP transverse
// energy of a list of the module's trigger cells, placed at the module position.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelConcentratorTrigSumImpl {
public:
  explicit VexelConcentratorTrigSumImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  // Appends one sum for a non-empty list; nothing for an empty one.
  void doSumOfCells(uint32_t module_id, std::span<const l1t::VexelTriggerCell> trigCells,
                    std::vector<l1t::VexelTriggerSums>& trigSums) const;
  void doSum(uint32_t module_id, const std::vector<l1t::VexelTriggerCell>& trigCells,
             std::vector<l1t::VexelTriggerSums>& trigSums) const {
    doSumOfCells(module_id, std::span<const l1t::VexelTriggerCell>(trigCells), trigSums);
  }

  // The same for the cells `members` names (positions in `cells`), summed in that order.
  void doSumOfMembers(uint32_t module_id, std::span<const l1t::VexelTriggerCell> cells,
                      std::span<const unsigned> members, std::vector<l1t::VexelTriggerSums>& trigSums) const;

private:
  void appendSum(uint32_t module_id, double pt, double hwPt, double mipPt,
                 std::vector<l1t::VexelTriggerSums>& trigSums) const;

  VexelTriggerTools triggerTools_;
};

#endif
