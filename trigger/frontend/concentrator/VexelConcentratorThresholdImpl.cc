/*
 * Splits a module's cells in two with the single test selects(), either by copying cells or by
 * recording their positions. Both forms append without clearing, so emptying the lists between
 * modules is up to the caller.
 */
#include "trigger/frontend/concentrator/VexelConcentratorThresholdImpl.h"

VexelConcentratorThresholdImpl::VexelConcentratorThresholdImpl(const edm::ParameterSet& conf)
    : threshold_silicon_(conf.getParameter<double>("threshold_silicon")),
      threshold_scintillator_(conf.getParameter<double>("threshold_scintillator")) {}

void VexelConcentratorThresholdImpl::selectCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                 std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                                                 std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const {
  for (const auto& tc : trigCellVecInput) {
    if (selects(tc))
      trigCellVecOutput.push_back(tc);
    else
      trigCellVecNotSelected.push_back(tc);
  }
}

void VexelConcentratorThresholdImpl::selectIndices(std::span<const l1t::VexelTriggerCell> cells,
                                                   std::span<const unsigned> members, std::vector<unsigned>& selected,
                                                   std::vector<unsigned>& rejected) const {
  // The recorded values index cells, not members: for members 4, 7, 9 with cell 7 below threshold,
  // selected gains 4 and 9, rejected gains 7.
  for (const unsigned k : members)
    (selects(cells[k]) ? selected : rejected).push_back(k);
}
