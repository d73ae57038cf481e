#ifndef TRIGGER_FRONTEND_VFE_VEXELVFESUMMATIONIMPL_H
#define TRIGGER_FRONTEND_VFE_VEXELVFESUMMATIONIMPL_H

// Applies a noise threshold to every linearized cell and adds the surviving cells of each
// trigger cell into one sum (in linearized counts; the LSBs serve only the threshold test).

#include <cstdint>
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

  // Adds every surviving cell into the map entry of its trigger cell.
  void triggerCellSums(const std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes,
                       std::unordered_map<uint32_t, uint32_t>& payload) const;

private:
  static constexpr unsigned kNThicknesses = 3;

  double lsb_silicon_fC_;
  double lsb_scintillator_MIP_;
  std::vector<double> thresholds_silicon_;
  double threshold_scintillator_;
  VexelTriggerTools triggerTools_;
};

#endif
