#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORBESTCHOICEIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORBESTCHOICEIMPL_H

// Concentrator method "bestChoiceSelect": a module may send only as many trigger cells as its
// wafer and link counts allow ("NData", 8 rows of wafer counts by 16 columns of link counts);
// the cells with the highest MIP transverse energy are kept, the rest handed back.

#include <span>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelConcentratorBestChoiceImpl {
public:
  static constexpr unsigned kNDataSize_ = 128;
  static constexpr unsigned kMaxNLinks_ = 15;

  explicit VexelConcentratorBestChoiceImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  // `selected` becomes the kept cells, by decreasing mipPt; `notSelected` is cleared and then
  // receives the others, in the same order. Cells of equal mipPt keep their input order, and a
  // not-a-number mipPt sorts last.
  void selectCells(unsigned nLinks, unsigned nWafers, std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const;
  void select(unsigned nLinks, unsigned nWafers, const std::vector<l1t::VexelTriggerCell>& trigCellVecInput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const {
    selectCells(nLinks, nWafers, std::span<const l1t::VexelTriggerCell>(trigCellVecInput), trigCellVecOutput,
                trigCellVecNotSelected);
  }

  // Entry of the table for a module.
  unsigned nData(unsigned nLinks, unsigned nWafers) const;

  // The same choice by position: of the cells `members` names (positions in `cells`), the
  // positions of the selected ones in the selection's order, and of the others likewise.
  void selectIndices(unsigned nLinks, unsigned nWafers, std::span<const l1t::VexelTriggerCell> cells,
                     std::span<const unsigned> members, std::vector<unsigned>& selected,
                     std::vector<unsigned>& rejected) const;

private:
  // nData, with a "BadConfig" error for more links than supported or a module of no data.
  unsigned checkedNData(unsigned nLinks, unsigned nWafers) const;

  std::vector<unsigned> nData_;
  VexelTriggerTools triggerTools_;
};

#endif
