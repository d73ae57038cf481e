/*
 * Ranks a module's trigger cells by falling energy and cuts the ranking at a count read from a
 * table indexed by wafer and link numbers. One path sorts and copies whole cells, the other sorts
 * only positions into a shared cell list. Both use the same key, the same stable sort and the same
 * checked lookup, so they make the same choice. Selections change nothing in the object.
 */
#include "trigger/frontend/concentrator/VexelConcentratorBestChoiceImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/framework/Exception.h"

VexelConcentratorBestChoiceImpl::VexelConcentratorBestChoiceImpl(const edm::ParameterSet& conf)
    : nData_(conf.getParameter<std::vector<unsigned>>("NData")) {
  if (nData_.size() != kNDataSize_)
    throw vyr::Exception("BadInitialization") << "NData vector must be of size " << kNDataSize_;
}

unsigned VexelConcentratorBestChoiceImpl::nData(unsigned nLinks, unsigned nWafers) const {
  // The row goes in bits 4-6 and the column in bits 0-3: 3 wafers and 2 links give 32 | 1 = 33.
  // The masks keep the index within 0 to 127, inside the 128 entries the constructor insists on.
  const unsigned index = (((nWafers - 1) << 4) & 0x70u) | ((nLinks - 1) & 0xFu);
  return nData_[index];
}

namespace {
  // A not-a-number energy would break the ordering the sort relies on: it counts as the lowest.
  double sortKey(const l1t::VexelTriggerCell& tc) {
    const double e = tc.mipPt();
    return std::isnan(e) ? -std::numeric_limits<double>::infinity() : e;
  }
}  // namespace

unsigned VexelConcentratorBestChoiceImpl::checkedNData(unsigned nLinks, unsigned nWafers) const {
  if (nLinks > kMaxNLinks_)
    throw vyr::Exception("BadConfig") << "BestChoice: Nlinks=" << nLinks
                                      << " larger then the max supported number of links " << kMaxNLinks_;
  const unsigned n = nData(nLinks, nWafers);
  if (n == 0)
    throw vyr::Exception("BadConfig") << "BestChoice: NData=0 for "
                                      << " NWafers=" << nWafers << " and NLinks=" << nLinks;
  return n;
}

void VexelConcentratorBestChoiceImpl::selectIndices(unsigned nLinks, unsigned nWafers,
                                                    std::span<const l1t::VexelTriggerCell> cells,
                                                    std::span<const unsigned> members, std::vector<unsigned>& selected,
                                                    std::vector<unsigned>& rejected) const {
  // The cells' own order sorted stably by energy, as selectCells sorts the cells.
  const std::size_t first = selected.size();
  // Both lists are appended to, so the sort and the cut start at first and leave earlier entries
  // alone.
  selected.insert(selected.end(), members.begin(), members.end());
  std::stable_sort(selected.begin() + std::ptrdiff_t(first), selected.end(),
                   [&](unsigned a, unsigned b) { return sortKey(cells[a]) > sortKey(cells[b]); });
  const unsigned n = checkedNData(nLinks, nWafers);
  if (n >= members.size())
    return;
  // With 5 members and n = 3, the two lowest-ranked positions move to rejected. They must be
  // copied before the resize drops them.
  rejected.insert(rejected.end(), selected.begin() + std::ptrdiff_t(first + n), selected.end());
  selected.resize(first + n);
}

void VexelConcentratorBestChoiceImpl::selectCells(unsigned nLinks, unsigned nWafers,
                                                  std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                  std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                                                  std::vector<l1t::VexelTriggerCell>& trigCellVecNotSelected) const {
  // The input must not be a view of trigCellVecOutput, because assign overwrites that vector while
  // reading the input.
  trigCellVecOutput.assign(trigCellVecInput.begin(), trigCellVecInput.end());
  trigCellVecNotSelected.clear();
  std::stable_sort(
      trigCellVecOutput.begin(), trigCellVecOutput.end(),
      [](const l1t::VexelTriggerCell& a, const l1t::VexelTriggerCell& b) { return sortKey(a) > sortKey(b); });

  const unsigned n = checkedNData(nLinks, nWafers);
  if (n >= trigCellVecOutput.size())
    return;
  trigCellVecNotSelected.insert(trigCellVecNotSelected.end(), trigCellVecOutput.begin() + n, trigCellVecOutput.end());
  trigCellVecOutput.resize(n);
}
