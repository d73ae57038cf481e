#ifndef TRIGGER_FRONTEND_TOWERPROCESSORS_VEXELTOWERMAPPROCESSOR_H
#define TRIGGER_FRONTEND_TOWERPROCESSORS_VEXELTOWERMAPPROCESSOR_H

// The tower-map step of the trigger chain: module trigger sums of all crossings become one tower
// map per trigger layer, written at crossing 0.
//
//   "ProcessorParameters": { "ProcessorName": "VexelTowerMapProcessor",
//                            "towermap_parameters": { ... VexelTowerMap2DImpl ... } }
//
// Every run refreshes the tower-map builder's trigger tools from the event setup.

#include <memory>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"

class VexelTowerMapProcessor : public VexelTowerMapProcessorBase {
public:
  explicit VexelTowerMapProcessor(const edm::ParameterSet& conf);

  void run(const edm::Handle<BXVector<l1t::VexelTriggerSums>>& collHandle, BXVector<l1t::VexelTowerMap>& collTowerMap,
           const edm::EventSetup& es) override;

private:
  std::unique_ptr<VexelTowerMap2DImpl> towermap2D_;
  // Reused from event to event.
  std::vector<edm::Ptr<l1t::VexelTriggerSums>> triggerSumsPtrs_;
};

#endif
