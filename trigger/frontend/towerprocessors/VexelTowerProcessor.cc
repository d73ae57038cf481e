/*
 * Gathers pointers to the incoming tower maps, optionally adds maps freshly built from cluster
 * cells, and passes the whole list to the 3D summer. Because run ignores its event setup argument,
 * eventSetup has to be called before cells can be mapped.
 */
#include "trigger/frontend/towerprocessors/VexelTowerProcessor.h"

VexelTowerProcessor::VexelTowerProcessor(const edm::ParameterSet& conf)
    : VexelTowerProcessorBase(conf),
      includeTrigCells_(conf.getParameter<bool>("includeTrigCells")),
      towermap2D_(std::make_unique<VexelTowerMap2DImpl>(conf.getParameter<edm::ParameterSet>("towermap_parameters"))),
      towermap3D_(std::make_unique<VexelTowerMap3DImpl>()),
      trigCellTowerMaps_(0, 0, 0) {}

void VexelTowerProcessor::eventSetup(const edm::EventSetup& es) { towermap2D_->eventSetup(es); }

void VexelTowerProcessor::run(
    const std::pair<edm::Handle<BXVector<l1t::VexelTowerMap>>, edm::Handle<BXVector<l1t::VexelCluster>>>& collHandle,
    BXVector<l1t::VexelTower>& collTowers, const edm::EventSetup&) {
  const auto& [mapsHandle, clustersHandle] = collHandle;
  const BXVector<l1t::VexelTowerMap>& maps = *mapsHandle;
  towerMapsPtrs_.clear();
  towerMapsPtrs_.reserve(maps.size());
  for (unsigned i = 0; i < maps.size(); ++i)
    towerMapsPtrs_.emplace_back(mapsHandle.id(), &maps[i], i);

  if (includeTrigCells_) {
    // Every constituent of every 2D cluster, over all crossings; a cell in two clusters twice.
    triggerCellsPtrs_.clear();
    for (const l1t::VexelCluster& cluster : *clustersHandle)
      for (const auto& [id, cell] : cluster.constituents())
        triggerCellsPtrs_.push_back(cell);
    // The build replaces the maps left by the previous event, so the reused member needs no
    // clearing here.
    towermap2D_->buildTowerMap2D(triggerCellsPtrs_, trigCellTowerMaps_);
    // Must follow the build, which settles the size. The pointers refer to a member, so they stay
    // valid through the summing below.
    for (unsigned i = 0; i < trigCellTowerMaps_.size(); ++i)
      towerMapsPtrs_.emplace_back(&trigCellTowerMaps_, i);
  }

  towermap3D_->buildTowerMap3D(towerMapsPtrs_, collTowers, &towermap2D_->towerPositions(),
                               &towermap2D_->towerDirections());
}

EDM_REGISTER_PLUGIN(VexelTowerFactory, VexelTowerProcessor, "VexelTowerProcessor");
