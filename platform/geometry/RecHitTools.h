#ifndef PLATFORM_GEOMETRY_RECHITTOOLS_H
#define PLATFORM_GEOMETRY_RECHITTOOLS_H

// Answers, for the id of any Vexel or Prow cell, its layer (plain and with offset), side, position,
// silicon thickness and whether the wafer edge cuts it, from the calorimeter geometry.
//
// Layer with offset: EE layers keep their number, hadronic silicon and scintillator layers follow
// the EE layers (scintillator layers are numbered like the silicon layers they share), Prow layers
// keep their own number. setGeometry must come first; before it every answer is 0 (or the origin).

#include <cstdint>
#include <utility>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/VexelGeometry.h"

namespace vexel {

  class RecHitTools {
  public:
    RecHitTools() = default;

    // Takes the section geometries from the calorimeter geometry (borrowed, not owned).
    void setGeometry(const CaloGeometry& geometry);
    const CaloGeometry* getGeometry() const { return geom_; }

    GlobalPoint getPosition(const DetId& id) const;
    // The point (0, 0, z) of a layer with offset, positive side; with `prow`, of a Prow layer.
    GlobalPoint getPositionLayer(int layer, bool prow = false) const;

    int zside(const DetId& id) const;
    // Sensor thickness of a silicon cell in micrometres; 0 for other ids.
    float getSiThickness(const DetId& id) const;
    // Thickness type of a silicon or Prow cell; -1 for other ids (scintillator tiles).
    int getSiThickIndex(const DetId& id) const;
    bool isHalfCell(const DetId& id) const;
    bool isSilicon(const DetId& id) const;
    bool isScintillator(const DetId& id) const { return id.det() == DetId::VexelHSc; }
    bool isEE(const DetId& id) const;
    std::pair<int, int> getWafer(const DetId& id) const;
    std::pair<int, int> getCell(const DetId& id) const;

    unsigned int getLayer(const DetId& id) const;
    unsigned int getLayerWithOffset(const DetId& id) const;
    // Last layer of a section: EE, hadronic silicon and scintillator in their own numbering;
    // ForwardEmpty (or DetId::Forward without `prow`) gives the last layer with offset;
    // Prow (or DetId::Forward with `prow`) the Prow layers.
    unsigned int getLayer(ForwardSubdetector type) const;
    unsigned int getLayer(DetId::Detector type, bool prow = false) const;

    unsigned int lastLayerEE(bool prow = false) const { return prow ? prowLastEMLayer_ : eeLayers_; }
    unsigned int lastLayerFH() const { return fhLastLayer_; }
    unsigned int firstLayerBH() const { return bhFirstLayer_; }
    unsigned int lastLayerBH() const { return bhLastLayer_; }
    unsigned int lastLayer(bool prow = false) const { return prow ? prowLayers_ : bhLastLayer_; }
    // 1 when the silicon sections are wafers indexed (u, v) (the geometry of this detector),
    // 0 before setGeometry.
    int getGeometryType() const { return geometryType_; }

    float getEta(const GlobalPoint& p, float vertexZ = 0.f) const;
    float getEta(const DetId& id, float vertexZ = 0.f) const { return getEta(getPosition(id), vertexZ); }
    float getPhi(const GlobalPoint& p) const;
    float getPhi(const DetId& id) const { return getPhi(getPosition(id)); }
    float getPt(const GlobalPoint& p, float energy, float vertexZ = 0.f) const;
    float getPt(const DetId& id, float energy, float vertexZ = 0.f) const {
      return getPt(getPosition(id), energy, vertexZ);
    }

  private:
    const VexelGeometry* section(const DetId& id) const;
    const CaloGeometry* geom_ = nullptr;
    const VexelGeometry* ee_ = nullptr;
    const VexelGeometry* hsi_ = nullptr;
    const VexelGeometry* hsc_ = nullptr;
    const VexelGeometry* prow_ = nullptr;
    unsigned int eeLayers_ = 0, fhLastLayer_ = 0, hsiLayers_ = 0, bhFirstLayer_ = 0, bhLastLayer_ = 0;
    unsigned int hscLastLayer_ = 0, prowLayers_ = 0, prowLastEMLayer_ = 0;
    int geometryType_ = 0;
  };

}  // namespace vexel

#endif
