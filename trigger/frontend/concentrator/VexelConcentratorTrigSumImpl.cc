/*
 * Adds up the energies of a module's trigger cells and writes them, with the module's place, into
 * one new trigger sum. The cells arrive either as a whole span or as positions into a span; both
 * ways collect double-precision totals that fillSum then turns into the output object. Without a
 * given place, placeOf derives it from the geometry, so eventSetup must have run before; a caller
 * that passes a stored place skips that lookup.
 */
#include "trigger/frontend/concentrator/VexelConcentratorTrigSumImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/framework/Exception.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

VexelConcentratorTrigSumImpl::VexelConcentratorTrigSumImpl(const edm::ParameterSet&) {}

void VexelConcentratorTrigSumImpl::doSumOfCells(uint32_t module_id, std::span<const l1t::VexelTriggerCell> trigCells,
                                                std::vector<l1t::VexelTriggerSums>& trigSums) const {
  // Returning here, before placeOf, means an empty list needs no geometry and cannot raise its
  // LogicError.
  if (trigCells.empty())
    return;
  Totals totals;
  for (const auto& tc : trigCells)
    totals.add(tc);
  fillSum(trigSums.emplace_back(), module_id, totals, placeOf(module_id));
}

void VexelConcentratorTrigSumImpl::doSumOfMembers(uint32_t module_id, std::span<const l1t::VexelTriggerCell> cells,
                                                  std::span<const unsigned> members,
                                                  std::vector<l1t::VexelTriggerSums>& trigSums) const {
  // Tested here as well as in the overload called, because placeOf is evaluated first and throws
  // without a geometry.
  if (!members.empty())
    doSumOfMembers(module_id, placeOf(module_id), cells, members, trigSums);
}

VexelConcentratorTrigSumImpl::Totals VexelConcentratorTrigSumImpl::totalsOf(
    std::span<const l1t::VexelTriggerCell> cells, std::span<const unsigned> members) {
  Totals totals;
  // Positions are not range-checked, so each must be below cells.size(); a repeated position
  // counts twice. The order of additions can change the last bits of the floating-point totals.
  for (const unsigned k : members)
    totals.add(cells[k]);
  return totals;
}

void VexelConcentratorTrigSumImpl::doSumOfMembers(uint32_t module_id, const ModulePlace& place,
                                                  std::span<const l1t::VexelTriggerCell> cells,
                                                  std::span<const unsigned> members,
                                                  std::vector<l1t::VexelTriggerSums>& trigSums) const {
  if (!members.empty())
    fillSum(trigSums.emplace_back(), module_id, totalsOf(cells, members), place);
}

void VexelConcentratorTrigSumImpl::doSumOfMembers(uint32_t module_id, const ModulePlace& place,
                                                  std::span<const l1t::VexelTriggerCell> cells,
                                                  std::span<const unsigned> members,
                                                  BXVector<l1t::VexelTriggerSums>& trigSums) const {
  if (!members.empty())
    fillSum(trigSums.emplace_back(0), module_id, totalsOf(cells, members), place);
}

VexelConcentratorTrigSumImpl::ModulePlace VexelConcentratorTrigSumImpl::placeOf(uint32_t module_id) const {
  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  if (geometry == nullptr)
    throw vyr::Exception("LogicError") << "module trigger sums made before eventSetup gave a trigger geometry";
  const GlobalPoint position = geometry->getModulePosition(module_id);
  auto [eta, phi] = vexel::etaPhiOf(position);
  // Moves the lower edge onto the upper one: a phi of -pi becomes +pi, keeping the range (-pi,
  // pi].
  if (phi <= -std::numbers::pi_v<float>)
    phi += 2.f * std::numbers::pi_v<float>;
  return {position, l1t::MasslessDirection(double(eta), double(phi))};
}

void VexelConcentratorTrigSumImpl::fillSum(l1t::VexelTriggerSums& sum, uint32_t module_id, const Totals& totals,
                                           const ModulePlace& place) {
  // A sum beyond the 32-bit range saturates instead of wrapping.
  constexpr double kMax = double(std::numeric_limits<int32_t>::max());
  constexpr double kMin = double(std::numeric_limits<int32_t>::min());
  // Clamping happens in double, before the cast, since converting an out-of-range double to
  // int32_t is undefined. A total of 3e9 gives 2147483647.
  const int32_t hw = int32_t(std::clamp(totals.hwPt, kMin, kMax));

  // The four-momentum of PolarLorentzVector(pt, eta, phi, 0) in both forms, from the place's
  // terms; hardware eta, phi, quality and isolation stay 0.
  sum.setP4(place.direction.polar(totals.pt), place.direction.cartesian(totals.pt));
  sum.setHwPt(hw);
  sum.setDetId(module_id);
  sum.setPosition(place.position);
  sum.setMipPt(totals.mipPt);
}
