#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORPROCESSORSELECTION_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORPROCESSORSELECTION_H

// The data concentrator: groups the front end's trigger cells by trigger module and, per
// module, applies the method configured for the module's section ("Method", one entry per
// section: EE silicon, hadronic silicon, hadronic scintillator):
//   "thresholdSelect", "bestChoiceSelect", "superTriggerCellSelect", "autoEncoder", "noSelection";
// optionally coarsens the module's cells first ("coarsenTriggerCells", "fixedDataSizePerVexROC"),
// and forms one trigger sum per module for the threshold and best-choice methods. Outputs, all at
// crossing 0: the selected trigger cells, the module sums and the autoencoder words.
//
// Modules are visited in the order their first trigger cell appears in the input; cells within
// a module keep their input order.

#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/autoencoder/VexelConcentratorAutoEncoderImpl.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/concentrator/VexelConcentratorBestChoiceImpl.h"
#include "trigger/frontend/concentrator/VexelConcentratorCoarsenerImpl.h"
#include "trigger/frontend/concentrator/VexelConcentratorSuperTriggerCellImpl.h"
#include "trigger/frontend/concentrator/VexelConcentratorThresholdImpl.h"
#include "trigger/frontend/concentrator/VexelConcentratorTrigSumImpl.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelConcentratorProcessorSelection : public VexelConcentratorProcessorBase {
public:
  enum SelectionType { thresholdSelect, bestChoiceSelect, superTriggerCellSelect, autoEncoderSelect, noSelection };
  static constexpr unsigned kNSubDetectors_ = 3;

  explicit VexelConcentratorProcessorSelection(const edm::ParameterSet& conf);

  void run(const edm::Handle<BXVector<l1t::VexelTriggerCell>>& triggerCellCollInput,
           std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>,
                      BXVector<l1t::VexelConcentratorData>>& triggerCollOutput,
           const edm::EventSetup& es) override;

  const std::vector<SelectionType>& selectionTypes() const { return selectionType_; }
  bool hasThreshold() const { return bool(thresholdImpl_); }
  bool hasBestChoice() const { return bool(bestChoiceImpl_); }
  bool hasSuperTriggerCell() const { return bool(superTriggerCellImpl_); }
  bool hasCoarsener() const { return bool(coarsenerImpl_); }
  bool hasTrigSum() const { return bool(trigSumImpl_); }
  bool hasAutoEncoder() const { return bool(autoEncoderImpl_); }

private:
  bool fixedDataSizePerVexROC_;
  bool allTrigCellsInTrigSums_;
  std::vector<unsigned> coarsenTriggerCells_;
  std::vector<SelectionType> selectionType_;

  std::unique_ptr<VexelConcentratorThresholdImpl> thresholdImpl_;
  std::unique_ptr<VexelConcentratorBestChoiceImpl> bestChoiceImpl_;
  std::unique_ptr<VexelConcentratorSuperTriggerCellImpl> superTriggerCellImpl_;
  std::unique_ptr<VexelConcentratorCoarsenerImpl> coarsenerImpl_;
  std::unique_ptr<VexelConcentratorTrigSumImpl> trigSumImpl_;
  std::unique_ptr<VexelConcentratorAutoEncoderImpl> autoEncoderImpl_;

  VexelTriggerTools triggerTools_;

  // Per-event working lists, reused from event to event: module id -> position in modules_.
  std::unordered_map<uint32_t, unsigned> moduleIndex_;
  std::vector<std::pair<uint32_t, std::vector<l1t::VexelTriggerCell>>> modules_;
  unsigned nModules_ = 0;
  std::vector<l1t::VexelTriggerCell> selected_, coarsened_, rejected_;
  std::vector<l1t::VexelTriggerSums> sums_;
  std::vector<l1t::VexelConcentratorData> autoEncoderWords_;
};

#endif
