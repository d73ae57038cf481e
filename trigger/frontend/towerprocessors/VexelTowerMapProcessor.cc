/*
 * Wraps each sum of the event in a pointer and hands the list to the 2D builder, which fills the
 * output maps. The refresh comes first because the builder knows its layers only from the
 * geometry.
 */
#include "trigger/frontend/towerprocessors/VexelTowerMapProcessor.h"

VexelTowerMapProcessor::VexelTowerMapProcessor(const edm::ParameterSet& conf)
    : VexelTowerMapProcessorBase(conf),
      towermap2D_(std::make_unique<VexelTowerMap2DImpl>(conf.getParameter<edm::ParameterSet>("towermap_parameters"))) {}

void VexelTowerMapProcessor::run(const edm::Handle<BXVector<l1t::VexelTriggerSums>>& collHandle,
                                 BXVector<l1t::VexelTowerMap>& collTowerMap, const edm::EventSetup& es) {
  towermap2D_->eventSetup(es);
  const BXVector<l1t::VexelTriggerSums>& sums = *collHandle;
  triggerSumsPtrs_.clear();
  triggerSumsPtrs_.reserve(sums.size());
  // The flat index covers every crossing and doubles as the pointer's key.
  for (unsigned i = 0; i < sums.size(); ++i)
    triggerSumsPtrs_.emplace_back(collHandle.id(), &sums[i], i);
  towermap2D_->buildTowerMap2D(triggerSumsPtrs_, collTowerMap);
}

EDM_REGISTER_PLUGIN(VexelTowerMapFactory, VexelTowerMapProcessor, "VexelTowerMapProcessor");
