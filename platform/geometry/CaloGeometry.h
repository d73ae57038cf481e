#ifndef PLATFORM_GEOMETRY_CALOGEOMETRY_H
#define PLATFORM_GEOMETRY_CALOGEOMETRY_H

// The calorimeter geometry: the section geometries by detector and sub-detector code. The Vexel
// sections (detectors 8, 9, 10) are found by detector code alone, since bits 25-27 of their ids
// hold other fields; forward ids (detector 6) by detector and sub-detector (Prow: 6).

#include <array>
#include <memory>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/geometry/CaloCellGeometry.h"
#include "platform/geometry/CaloSubdetectorGeometry.h"

class CaloGeometry {
public:
  CaloGeometry();

  // Registers a section geometry (not owned; see keepAlive).
  void setSubdetGeometry(DetId::Detector det, int subdet, const CaloSubdetectorGeometry* geometry);
  // Keeps an object alive as long as this geometry.
  void keepAlive(std::shared_ptr<const void> p) { owned_.push_back(std::move(p)); }

  // Null when no section geometry is registered for the id's detector (and sub-detector).
  const CaloSubdetectorGeometry* getSubdetectorGeometry(const DetId& id) const {
    return getSubdetectorGeometry(id.det(), id.subdetId());
  }
  const CaloSubdetectorGeometry* getSubdetectorGeometry(DetId::Detector det, int subdet) const {
    return sections_[slot(det, subdet)];
  }

  // Position of a cell; the origin for an id without section geometry.
  GlobalPoint getPosition(const DetId& id) const;
  CaloCellGeometry getGeometry(const DetId& id) const;
  bool present(const DetId& id) const;
  // The valid ids of one section (empty when absent), and of all sections.
  const std::vector<DetId>& getValidDetIds(DetId::Detector det, int subdet) const;
  std::vector<DetId> getValidDetIds() const;

private:
  static int slot(DetId::Detector det, int subdet) {
    const bool byDetector = det == DetId::VexelEE || det == DetId::VexelHSi || det == DetId::VexelHSc ||
                            det == DetId::VexelTrigger;
    return (int(det) & 0xF) * 8 + (byDetector ? 0 : (subdet & 0x7));
  }
  std::array<const CaloSubdetectorGeometry*, 128> sections_;
  std::vector<std::shared_ptr<const void>> owned_;
};

#endif
