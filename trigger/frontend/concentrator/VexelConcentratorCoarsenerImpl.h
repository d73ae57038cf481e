#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORCOARSENERIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORCOARSENERIMPL_H

// Merges the trigger cells of one module into coarse trigger cells before the concentrator's
// selection: the hardware pt of each coarse cell's members is summed, compressed and calibrated
// into one new trigger cell, placed at the coarse cell's mean position and carrying the id of
// the representative of its most energetic member. With "fixedDataSizePerVexROC", cells of
// thickness index 0 pass through unchanged (and come first).
//
// Coarse cells are calibrated with "superTCCalibration"; tiles and Prow cells use the
// scintillator and Prow calibrations of the super trigger cells ("superTCCalibration_hesc",
// "superTCCalibration_prow") when the configuration has them, since the silicon constants do
// not apply to them.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/calibration/VexelTriggerCellCalibration.h"
#include "trigger/frontend/coarsemapping/VexelCoarseTriggerCellMapping.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/vfe/VexelVFECompressionImpl.h"

class VexelConcentratorCoarsenerImpl {
public:
  explicit VexelConcentratorCoarsenerImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es);

  // Appends the module's coarsened trigger cells to `trigCellVecOutput`; coarse cells come in
  // the order their first member appears in the input.
  void coarsenCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                    std::vector<l1t::VexelTriggerCell>& trigCellVecOutput);
  void coarsen(const std::vector<l1t::VexelTriggerCell>& trigCellVecInput,
               std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) {
    coarsenCells(std::span<const l1t::VexelTriggerCell>(trigCellVecInput), trigCellVecOutput);
  }

  struct CoarseTC {
    float sumPt = 0.f;
    float maxMipPt = 0.f;
    int sumHwPt = 0;
    float sumMipPt = 0.f;
    unsigned maxId = 0;
  };

private:
  void updateCoarseTriggerCellMaps(const l1t::VexelTriggerCell& tc, uint32_t ctcid);
  void assignCoarseTriggerCellEnergy(l1t::VexelTriggerCell& tc, const CoarseTC& ctc) const;

  VexelTriggerTools triggerTools_;
  bool fixedDataSizePerVexROC_;
  VexelCoarseTriggerCellMapping coarseTCmapping_;
  VexelTriggerCellCalibration calibration_;
  std::optional<VexelTriggerCellCalibration> calibrationScintillator_;
  std::optional<VexelTriggerCellCalibration> calibrationProw_;
  VexelVFECompressionImpl vfeCompression_;

  // Working state of one coarsen call: coarse id -> position in coarseTCs_ (first-seen order).
  std::unordered_map<uint32_t, unsigned> coarseTCindex_;
  std::vector<std::pair<uint32_t, CoarseTC>> coarseTCs_;
};

#endif
