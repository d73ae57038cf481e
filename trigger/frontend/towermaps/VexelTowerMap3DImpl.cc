#include "trigger/frontend/towermaps/VexelTowerMap3DImpl.h"

#include <algorithm>
#include <limits>

void VexelTowerMap3DImpl::buildTowerMap3D(const std::vector<edm::Ptr<l1t::VexelTowerMap>>& towerMapsPtrs,
                                          BXVector<l1t::VexelTower>& towers, const std::vector<int>* towerOrder,
                                          const std::vector<l1t::MasslessDirection>* directions) {
  if (towerMapsPtrs.empty())
    return;
  if (sums_.empty())
    sums_.resize(std::size_t(1) << 16);
  // Every map is added tower by tower in list order, whatever their layer numbers (a map of layer
  // 0 must not restart the sum): a tower's first appearance gives its energies and direction,
  // later ones add theirs.
  for (const auto& ptr : towerMapsPtrs)
    for (const l1t::VexelTower& tower : ptr->towers()) {
      Sum& sum = sums_[tower.id()];
      if (!sum.first) {
        sum = {tower.etEm(), tower.etHad(), &tower};
        seen_.push_back(tower.id());
      } else if (!(tower.etEm() == 0 && tower.etHad() == 0)) {
        sum.etEm += tower.etEm();
        sum.etHad += tower.etHad();
      }
    }
  orderTowers(towerOrder);
  towers.reserve(towers.size() + seen_.size());  // at most one tower per id seen
  for (const std::uint16_t id : seen_) {
    Sum& sum = sums_[id];
    l1t::VexelTower tower(*sum.first);
    if (sum.etEm != tower.etEm() || sum.etHad != tower.etHad()) {
      // The direction's terms give the four-momentum of the tower's own eta and phi; a tower
      // pointing elsewhere converts its polar form.
      const l1t::MasslessDirection* d = directionOf(id, towerOrder, directions);
      if (d && d->eta == tower.eta() && d->phi == tower.phi())
        tower.setEt(sum.etEm, sum.etHad, *d);
      else
        tower.setEt(sum.etEm, sum.etHad);
    }
    if (tower.pt() > 0)
      towers.push_back(0, std::move(tower));
    sum = Sum();
  }
  seen_.clear();
}

void VexelTowerMap3DImpl::orderTowers(const std::vector<int>* towerOrder) {
  // In order of first appearance, which is the order of a sum started from a copy of the first
  // map; with the grid's order given, the towers of the grid come in that order (the order of a
  // first map holding the whole grid) and the others after them.
  if (!towerOrder)
    return;
  keyed_.clear();
  constexpr long kOutside = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    const int position = (*towerOrder)[seen_[i]];
    keyed_.emplace_back(position >= 0 ? long(position) : kOutside + long(i), seen_[i]);
  }
  std::sort(keyed_.begin(), keyed_.end());
  for (std::size_t i = 0; i < seen_.size(); ++i)
    seen_[i] = keyed_[i].second;
}

const l1t::MasslessDirection* VexelTowerMap3DImpl::directionOf(std::uint16_t id, const std::vector<int>* towerOrder,
                                                               const std::vector<l1t::MasslessDirection>* directions) {
  if (!towerOrder || !directions)
    return nullptr;
  const int position = (*towerOrder)[id];
  return position >= 0 && std::size_t(position) < directions->size() ? &(*directions)[std::size_t(position)] : nullptr;
}
