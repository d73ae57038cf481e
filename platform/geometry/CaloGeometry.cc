/*
 * Sends each query for a cell id to the section registered in that id's slot, and gives an empty
 * answer (the origin, an invalid cell, false or an empty list) when the slot is null. The table is
 * filled through setSubdetGeometry before queries, and its pointers are borrowed, so a section
 * must outlive its use here.
 */
#include "platform/geometry/CaloGeometry.h"

// A default-initialised array of pointers holds indeterminate values, and the null tests below
// rely on real nulls.
CaloGeometry::CaloGeometry() { sections_.fill(nullptr); }

void CaloGeometry::setSubdetGeometry(DetId::Detector det, int subdet, const CaloSubdetectorGeometry* geometry) {
  // A second registration for the same slot replaces the first.
  sections_[slot(det, subdet)] = geometry;
}

GlobalPoint CaloGeometry::getPosition(const DetId& id) const {
  const CaloSubdetectorGeometry* g = getSubdetectorGeometry(id);
  return g ? g->getPosition(id) : GlobalPoint();
}

CaloCellGeometry CaloGeometry::getGeometry(const DetId& id) const {
  const CaloSubdetectorGeometry* g = getSubdetectorGeometry(id);
  return g ? g->getGeometry(id) : CaloCellGeometry();
}

bool CaloGeometry::present(const DetId& id) const {
  const CaloSubdetectorGeometry* g = getSubdetectorGeometry(id);
  return g && g->present(id);
}

const std::vector<DetId>& CaloGeometry::getValidDetIds(DetId::Detector det, int subdet) const {
  static const std::vector<DetId> none;
  const CaloSubdetectorGeometry* g = getSubdetectorGeometry(det, subdet);
  return g ? g->getValidDetIds(det, subdet) : none;
}

std::vector<DetId> CaloGeometry::getValidDetIds() const {
  std::vector<DetId> out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!sections_[i])
      continue;
    bool seen = false;  // a section registered under several slots is listed once
    for (size_t j = 0; j < i; ++j)
      seen = seen || sections_[j] == sections_[i];
    if (seen)
      continue;
    const auto& ids = sections_[i]->getValidDetIds();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  return out;
}
