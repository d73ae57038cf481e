#include "trigger/frontend/towermaps/VexelTowerMap3DImpl.h"

void VexelTowerMap3DImpl::buildTowerMap3D(const std::vector<edm::Ptr<l1t::VexelTowerMap>>& towerMapsPtrs,
                                          BXVector<l1t::VexelTower>& towers) {
  if (towerMapsPtrs.empty())
    return;
  // The first map is copied and every later one added, whatever their layer numbers (a map of
  // layer 0 must not restart the sum).
  sum_ = *towerMapsPtrs.front();
  for (std::size_t i = 1; i < towerMapsPtrs.size(); ++i)
    sum_ += *towerMapsPtrs[i];

  for (const l1t::VexelTower& tower : sum_.towers())
    if (tower.pt() > 0)
      towers.push_back(0, tower);
}
