#ifndef TRIGGER_FRONTEND_VFE_VEXELVFESUMMATIONIMPL_H
#define TRIGGER_FRONTEND_VFE_VEXELVFESUMMATIONIMPL_H

// Applies a noise threshold to every linearized cell and adds the surviving cells of each
// trigger cell into one sum (in linearized counts; the LSBs serve only the threshold test).

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelVFESummationImpl {
public:
  explicit VexelVFESummationImpl(const edm::ParameterSet& conf);

  // Refreshes the tools (and so the trigger geometry) from the event setup; call before use.
  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }
  // The trigger geometry that maps the cells to their trigger cells.
  const VexelTriggerGeometryBase* triggerGeometry() const { return triggerTools_.getTriggerGeometry(); }

  // Adds every surviving cell into the map entry of its trigger cell.
  void triggerCellSums(const std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes,
                       std::unordered_map<uint32_t, uint32_t>& payload) const;

  // The same selection without the sums: (trigger cell, value) of every surviving cell, in input
  // order, appended to the list; the caller adds them up (the front end, into per-slot arrays).
  void survivingCells(const std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes,
                      std::vector<std::pair<uint32_t, uint32_t>>& cells) const;

  // Adds a value to a sum, saturating instead of wrapping beyond 32 bits.
  static uint32_t saturatingAdd(uint32_t sum, uint32_t value) {
    return value > std::numeric_limits<uint32_t>::max() - sum ? std::numeric_limits<uint32_t>::max() : sum + value;
  }

  // True when the linearized value of the cell passes its noise threshold.
  bool survives(const DetId& cell, uint32_t value) const;
  // The same for a silicon cell of that thickness index (its id's type bits), without decoding the
  // id again.
  bool survivesSilicon(const DetId& cell, unsigned thickness, uint32_t value) const {
    if (thickness >= kNThicknesses)
      return survives(cell, value);  // refused there
    return value != 0 && value * lsb_silicon_fC_ > thresholds_silicon_[thickness];
  }

private:
  static constexpr unsigned kNThicknesses = 3;

  double lsb_silicon_fC_;
  double lsb_scintillator_MIP_;
  std::vector<double> thresholds_silicon_;
  double threshold_scintillator_;
  VexelTriggerTools triggerTools_;
};

#endif
