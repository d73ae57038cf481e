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

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/calibration/VexelTriggerCellCalibration.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/vfe/VexelVFECompressionImpl.h"
#include "trigger/frontend/vfe/VexelVFELinearizationImpl.h"
#include "trigger/frontend/vfe/VexelVFESummationImpl.h"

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

  // Working buffers of one call, emptied at the start of every call; kept as members only so
  // that their storage is reused from event to event.
  std::vector<VexDigiFrame> dataframes_;
  std::vector<std::pair<DetId, uint32_t>> linearized_dataframes_;
  std::unordered_map<uint32_t, uint32_t> tc_payload_;
  // The sums in trigger-cell id order: the reused map's own order depends on the events it held
  // before, which would make the output depend on how events are spread over streams.
  std::vector<std::pair<uint32_t, uint32_t>> ordered_payload_;
};

#endif
