#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORSUPERTRIGGERCELLIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORSUPERTRIGGERCELLIMPL_H

// Concentrator method "superTriggerCellSelect": the trigger cells of one module are grouped
// into super trigger cells ("stcSize"); the summed hardware pt of each group is compressed and
// then, by "type_energy_division",
//   "superTriggerCell": kept on the group's most energetic cell;
//   "equalShare":       shared equally over the group's cells (over 4 with fixed data size);
//   "oneBitFraction":   shared with one-bit fractions: each other cell gets the low or the high
//                       fraction by its share of the group's MIP energy, the most energetic
//                       cell the rest.
// Output cells sit at their own position, or, when their section is coarsened, at the position
// of their coarse cell ("ctcSize"), and are calibrated with their section's calibration.

#include <cstdint>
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

class VexelConcentratorSuperTriggerCellImpl {
public:
  enum EnergyDivisionType { superTriggerCell = 0, oneBitFraction = 1, equalShare = 2 };

  explicit VexelConcentratorSuperTriggerCellImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es);

  // Appends the module's output cells to `trigCellVecOutput`.
  void selectCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecOutput);
  void select(const std::vector<l1t::VexelTriggerCell>& trigCellVecInput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) {
    selectCells(std::span<const l1t::VexelTriggerCell>(trigCellVecInput), trigCellVecOutput);
  }

  EnergyDivisionType energyDivisionType() const { return energyDivisionType_; }

  struct SuperTriggerCell {
    float sumPt = 0.f;
    float sumMipPt = 0.f;
    float maxMipPt = 0.f;
    float fracsum = 0.f;
    int sumHwPt = 0;
    uint32_t maxId = 0;
    uint32_t stcId = 0;
    // Counts of valid constituents, found once per group: of the super trigger cell, and of the
    // coarse cell of the maximum (-1 until needed).
    unsigned nConstituents = 0;
    int nCoarseConstituents = -1;
  };

private:
  void createAllTriggerCells(std::vector<l1t::VexelTriggerCell>& trigCellVecOutput);
  void assignSuperTriggerCellEnergyAndPosition(l1t::VexelTriggerCell& c, SuperTriggerCell& stc) const;
  uint32_t getCompressedSTCEnergy(const SuperTriggerCell& stc) const;
  float getTriggerCellOneBitFraction(float tcPt, float sumPt) const;
  float memberMipPt(uint32_t id) const;
  bool coarsened(int section, int thickness) const;

  EnergyDivisionType energyDivisionType_;
  VexelTriggerTools triggerTools_;
  bool fixedDataSizePerVexROC_;
  std::vector<unsigned> coarsenTriggerCells_;
  VexelCoarseTriggerCellMapping coarseTCmapping_;
  VexelCoarseTriggerCellMapping superTCmapping_;
  double oneBitFractionThreshold_ = 0.;
  double oneBitFractionLowValue_ = 0.;
  double oneBitFractionHighValue_ = 0.;
  VexelTriggerCellCalibration calibrationEE_;
  VexelTriggerCellCalibration calibrationHEsi_;
  VexelTriggerCellCalibration calibrationHEsc_;
  VexelTriggerCellCalibration calibrationProw_;
  VexelVFECompressionImpl vfeCompression_;

  // Working state of one select call, reused: super id -> group, groups in first-seen order,
  // the MIP transverse energy of every input cell, and the group of every output cell.
  std::unordered_map<uint32_t, unsigned> groupIndex_;
  std::vector<SuperTriggerCell> groups_;
  std::unordered_map<uint32_t, float> memberMipPts_;
  std::vector<unsigned> outputGroup_;
};

#endif
