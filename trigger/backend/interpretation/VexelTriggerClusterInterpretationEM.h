#ifndef TRIGGER_BACKEND_INTERPRETATION_VEXELTRIGGERCLUSTERINTERPRETATIONEM_H
#define TRIGGER_BACKEND_INTERPRETATION_VEXELTRIGGERCLUSTERINTERPRETATIONEM_H

// Electromagnetic energy interpretation. Per 3D cluster, the 2D clusters within "dr_bylayer"
// (in the projected plane) of the 3D cluster's axis contribute their energy weighted by the
// containment correction of their trigger layer ("layer_containment_corrs", entry 0 for
// trigger layer 0); a linear correction in abs(eta) ("scale_correction_coeff": offset, slope)
// is added and the result, floored at 0, is saved as the cluster's EM interpretation.

#include <vector>

#include "trigger/backend/interpretation/VexelTriggerClusterInterpreterBase.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelTriggerClusterInterpretationEM : public VexelTriggerClusterInterpreterBase {
public:
  VexelTriggerClusterInterpretationEM() = default;
  ~VexelTriggerClusterInterpretationEM() override = default;

  void initialize(const edm::ParameterSet& conf) override;
  void eventSetup(const edm::EventSetup& es) override;
  void interpret(BXVector<l1t::VexelMulticluster>& multiclusters) const override;

private:
  std::vector<double> layer_containment_corrs_;
  std::vector<double> scale_correction_coeff_;
  std::vector<double> dr_bylayer_;
  VexelTriggerTools triggerTools_;
};

#endif
