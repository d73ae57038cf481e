#ifndef TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTRIGSUMIMPL_H
#define TRIGGER_FRONTEND_CONCENTRATOR_VEXELCONCENTRATORTRIGSUMIMPL_H

// The trigger sum of one module: the summed transverse momentum, hardware pt and MIP transverse
// energy of a list of the module's trigger cells, placed at the module position.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/MasslessDirection.h"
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

  // Where a module's sums go: the module position and its direction (eta and phi of the position
  // in single precision, phi in (-pi, pi], widened to double) with the trigonometric terms of a
  // massless four-momentum along it. A caller that keeps it from event to event makes each of
  // the module's later sums without asking the geometry and without trigonometry.
  struct ModulePlace {
    GlobalPoint position;
    l1t::MasslessDirection direction;
  };
  // The place of a module in the trigger geometry of the event setup (a LogicError without one).
  ModulePlace placeOf(uint32_t module_id) const;
  // The geometry the places come from.
  const VexelTriggerGeometryBase* geometry() const { return triggerTools_.getTriggerGeometry(); }
  // doSumOfMembers with the module's place (placeOf) given; the second form makes the sum in
  // place at the end of crossing 0 of an output collection.
  void doSumOfMembers(uint32_t module_id, const ModulePlace& place, std::span<const l1t::VexelTriggerCell> cells,
                      std::span<const unsigned> members, std::vector<l1t::VexelTriggerSums>& trigSums) const;
  void doSumOfMembers(uint32_t module_id, const ModulePlace& place, std::span<const l1t::VexelTriggerCell> cells,
                      std::span<const unsigned> members, BXVector<l1t::VexelTriggerSums>& trigSums) const;

private:
  struct Totals {
    double pt = 0., hwPt = 0., mipPt = 0.;
    void add(const l1t::VexelTriggerCell& tc) {
      pt += tc.pt();
      hwPt += double(tc.hwPt());
      mipPt += tc.mipPt();
    }
  };
  static Totals totalsOf(std::span<const l1t::VexelTriggerCell> cells, std::span<const unsigned> members);
  // Sets an empty (default) sum to the module's sum of those totals.
  static void fillSum(l1t::VexelTriggerSums& sum, uint32_t module_id, const Totals& totals, const ModulePlace& place);

  VexelTriggerTools triggerTools_;
};

#endif
