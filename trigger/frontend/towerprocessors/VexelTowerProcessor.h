#ifndef TRIGGER_FRONTEND_TOWERPROCESSORS_VEXELTOWERPROCESSOR_H
#define TRIGGER_FRONTEND_TOWERPROCESSORS_VEXELTOWERPROCESSOR_H

// The last step of the tower chain: the tower maps of all crossings, and with "includeTrigCells"
// also maps built from the trigger cells of the 2D clusters, are summed into towers, written at
// crossing 0 when they carry energy.
//
//   "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": false,
//                            "towermap_parameters": { ... VexelTowerMap2DImpl ... } }
//
// The builder of the trigger-cell maps is refreshed only by eventSetup, which the tower producer
// calls at each run start. Without "includeTrigCells" the 2D clusters are never read, so they may
// be absent from the event.

#include <memory>
#include <utility>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"
#include "trigger/frontend/towermaps/VexelTowerMap3DImpl.h"

class VexelTowerProcessor : public VexelTowerProcessorBase {
public:
  explicit VexelTowerProcessor(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) override;
  void run(
      const std::pair<edm::Handle<BXVector<l1t::VexelTowerMap>>, edm::Handle<BXVector<l1t::VexelCluster>>>& collHandle,
      BXVector<l1t::VexelTower>& collTowers, const edm::EventSetup& es) override;

private:
  bool includeTrigCells_;
  std::unique_ptr<VexelTowerMap2DImpl> towermap2D_;
  std::unique_ptr<VexelTowerMap3DImpl> towermap3D_;
  // Reused from event to event.
  std::vector<edm::Ptr<l1t::VexelTowerMap>> towerMapsPtrs_;
  std::vector<edm::Ptr<l1t::VexelTriggerCell>> triggerCellsPtrs_;
  BXVector<l1t::VexelTowerMap> trigCellTowerMaps_;
};

#endif
