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

#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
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

  // Phases of run.
  void refreshTools(const edm::EventSetup& es);
  void groupByModule(const BXVector<l1t::VexelTriggerCell>& input, const VexelTriggerGeometryBase& geometry);
  // Position in scratch_.modules of the module, added after the others when new to the event.
  unsigned moduleGroup(uint32_t module, unsigned cell);
  // Where the sums of scratch_.modules[m] go.
  const VexelConcentratorTrigSumImpl::ModulePlace& placeOfGroup(std::size_t m);
  std::span<const l1t::VexelTriggerCell> cellsOfModule(std::span<const l1t::VexelTriggerCell> input, std::size_t m);
  using Outputs = std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>,
                             BXVector<l1t::VexelConcentratorData>>;
  void processModule(const VexelTriggerGeometryBase& geometry, std::span<const l1t::VexelTriggerCell> input,
                     std::size_t m, Outputs& out);
  void selectByPosition(const VexelTriggerGeometryBase& geometry, std::span<const l1t::VexelTriggerCell> input,
                        std::size_t m, Outputs& out);
  void selectCopies(const VexelTriggerGeometryBase& geometry, std::span<const l1t::VexelTriggerCell> input,
                    std::size_t m, Outputs& out);

  // The cells of one module: input positions of its first and last cell, their number, where
  // their positions start in Scratch::order, and the module's record.
  struct ModuleCells {
    uint32_t module;
    unsigned first, last, count, offset, record;
  };
  // Every module this processor (one stream) has met, kept from event to event. A slot holds the
  // module id, its record + 1 (0: an empty slot), the last event (run call) it was met in and its
  // position in Scratch::modules there; found by id through open addressing, at most half full.
  // The record holds the module's place once one of its sums was made. Both are emptied when the
  // trigger geometry changes.
  struct ModuleSlot {
    uint32_t module = 0, record = 0, event = 0, group = 0;
  };
  struct ModuleRecord {
    uint32_t module = 0;
    bool placed = false;
    VexelConcentratorTrigSumImpl::ModulePlace place;
  };
  std::vector<ModuleSlot> moduleSlots_;
  std::vector<ModuleRecord> records_;
  uint32_t event_ = 0;
  // A record for a new module, in the empty slot found for it; its slot after any growth.
  ModuleSlot& addRecord(uint32_t module, std::size_t slot);
  const VexelTriggerGeometryBase* recordsGeometry_ = nullptr;
  const VexelTriggerGeometryBase* placesGeometry_ = nullptr;
  // Per-event working lists, emptied by every call and kept only so that their storage is reused
  // from event to event.
  struct Scratch {
    std::vector<ModuleCells> modules;
    std::vector<unsigned> groupOfCell, order, filled;
    std::vector<uint32_t> moduleOfCell;
    // Positions of the selected and rejected cells (threshold, best choice), and 0..n-1.
    std::vector<unsigned> selectedAt, rejectedAt, identity;
    std::vector<l1t::VexelTriggerCell> gathered, selected, coarsened, rejected;
    std::vector<l1t::VexelTriggerSums> sums;
    std::vector<l1t::VexelConcentratorData> autoEncoderWords;
  };
  Scratch scratch_;
};

#endif
