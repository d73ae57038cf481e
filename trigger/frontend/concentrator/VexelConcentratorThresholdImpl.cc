#include "trigger/frontend/concentrator/VexelConcentratorThresholdImpl.h"

VexelConcentratorThresholdImpl::VexelConcentratorThresholdImpl(const edm::ParameterSet& conf)
    : threshold_silicon_(conf.getParameter<double>("threshold_silicon")),
      threshold_scintillator_(conf.getParameter<double>("threshold_scintillator")) {}

void VexelConcentratorThresholdImpl::selectCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                 std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                                                 std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const {
  for (const auto& tc : trigCellVecInput) {
    const double threshold = triggerTools_.isSilicon(DetId(tc.detId())) ? threshold_silicon_ : threshold_scintillator_;
    // A not-a-number energy compares false and is rejected.
    if (tc.mipPt() >= threshold)
      trigCellVecOutput.push_back(tc);
    else
      trigCellVecNotSelected.push_back(tc);
  }
}
