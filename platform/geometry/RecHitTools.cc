/*
 * Answers questions about a cell id by decoding it with the id class its detector and sub-detector
 * codes call for, then asking the matching section's constants where the id alone is not enough.
 * setGeometry caches the section pointers and layer counts that the other methods read, so it must
 * run first and again if the geometry changes. A section that is absent stays null and contributes
 * zero layers. The hadronic sections number their layers from their own start, and eeLayers_ is
 * the offset that puts them behind the EE.
 */
#include "platform/geometry/RecHitTools.h"

#include <cmath>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"

namespace vexel {

  void RecHitTools::setGeometry(const CaloGeometry& geometry) {
    geom_ = &geometry;
    // The cast gives null both for an empty slot and for a section that is not a VexelGeometry, so
    // one null test covers both cases later on.
    auto get = [&](DetId::Detector det, int sub) {
      return dynamic_cast<const VexelGeometry*>(geometry.getSubdetectorGeometry(det, sub));
    };
    ee_ = get(DetId::VexelEE, ForwardEmpty);
    hsi_ = get(DetId::VexelHSi, ForwardEmpty);
    hsc_ = get(DetId::VexelHSc, ForwardEmpty);
    prow_ = get(DetId::Forward, Prow);
    // This is the last layer number, not a count of layers, and it serves as the offset of every
    // hadronic layer.
    eeLayers_ = ee_ ? unsigned(ee_->topology().dddConstants().lastLayer(true)) : 0;
    hsiLayers_ = hsi_ ? unsigned(hsi_->topology().dddConstants().lastLayer(true)) : 0;
    fhLastLayer_ = eeLayers_ + hsiLayers_;
    if (hsc_) {
      const auto& c = hsc_->topology().dddConstants();
      hscLastLayer_ = unsigned(c.lastLayer(true));
      // The scintillator may start deeper than the hadronic silicon: with an EE ending at 28 and a
      // first scintillator layer 9, this is 37.
      bhFirstLayer_ = eeLayers_ + unsigned(c.firstLayer());
      bhLastLayer_ = eeLayers_ + hscLastLayer_;
    } else {
      hscLastLayer_ = 0;
      // First is set one past last, so a loop from firstLayerBH to lastLayerBH runs zero times
      // without scintillator.
      bhFirstLayer_ = fhLastLayer_ + 1;
      bhLastLayer_ = fhLastLayer_;
    }
    // lastLayer() returns bhLastLayer_ for the whole detector, so it must not fall short of the
    // silicon when the scintillator ends earlier.
    if (bhLastLayer_ < fhLastLayer_)
      bhLastLayer_ = fhLastLayer_;
    prowLayers_ = prow_ ? unsigned(prow_->topology().dddConstants().lastLayer(true)) : 0;
    // The cap keeps the last electromagnetic layer within the layers this geometry has.
    prowLastEMLayer_ = prow_ ? std::min<unsigned>(prowLayers_, ProwDetId::kLastEMLayer) : 0;
    geometryType_ = (ee_ || hsi_) ? 1 : 0;
  }

  // Only ids whose cells a cached section indexes directly are matched here. Older forward ids
  // (VexEE, VexHEF, VexHEB) get null, and getSiThickness and isHalfCell pick the section for those
  // themselves.
  const VexelGeometry* RecHitTools::section(const DetId& id) const {
    switch (id.det()) {
      case DetId::VexelEE:
        return ee_;
      case DetId::VexelHSi:
        return hsi_;
      case DetId::VexelHSc:
        return hsc_;
      case DetId::Forward:
        return id.subdetId() == Prow ? prow_ : nullptr;
      default:
        return nullptr;
    }
  }

  GlobalPoint RecHitTools::getPosition(const DetId& id) const {
    if (const VexelGeometry* g = section(id))
      return g->getPosition(id);
    // Ids of other detectors, and ids whose section is null, go through the general lookup, which
    // gives the origin if nothing is registered.
    return geom_ ? geom_->getPosition(id) : GlobalPoint();
  }

  GlobalPoint RecHitTools::getPositionLayer(int layer, bool prow) const {
    if (prow)
      return GlobalPoint(0, 0, prow_ ? float(prow_->topology().dddConstants().waferZ(layer, true)) : 0.f);
    if (layer <= int(eeLayers_))
      return GlobalPoint(0, 0, ee_ ? float(ee_->topology().dddConstants().waferZ(layer, true)) : 0.f);
    // From here on the layer is in the hadronic sections' own numbering: layer 30 behind 28 EE
    // layers becomes 2.
    const int l = layer - int(eeLayers_);
    // Silicon is asked before scintillator, so a layer they share takes its z from the silicon.
    // The scintillator answers only for layers the silicon lacks.
    if (hsi_ && hsi_->topology().dddConstants().layerExists(l))
      return GlobalPoint(0, 0, float(hsi_->topology().dddConstants().waferZ(l, true)));
    if (hsc_ && hsc_->topology().dddConstants().layerExists(l))
      return GlobalPoint(0, 0, float(hsc_->topology().dddConstants().waferZ(l, true)));
    return GlobalPoint();
  }

  int RecHitTools::zside(const DetId& id) const {
    switch (id.det()) {
      case DetId::VexelEE:
      case DetId::VexelHSi:
        return VexSiliconDetId(id).zside();
      case DetId::VexelHSc:
        return VexScintillatorDetId(id).zside();
      case DetId::VexelTrigger:
        return VexelTriggerDetId(id).zside();
      case DetId::Forward:
        switch (id.subdetId()) {
          case Prow:
            return ProwDetId(id).zside();
          case VexEE:
          case VexHEF:
          case VexHEB:
            return VexelDetId(id).zside();
          case VexTrigger:
            return VexelTriggerModuleDetId(id).zside();
          default:
            return 0;
        }
      default:
        return 0;
    }
  }

  int RecHitTools::getSiThickIndex(const DetId& id) const {
    switch (id.det()) {
      case DetId::VexelEE:
      case DetId::VexelHSi:
        return VexSiliconDetId(id).type();
      case DetId::Forward:
        if (id.subdetId() == Prow)
          return ProwDetId(id).type();
        // The older id holds a wafer number but no type here, so the type comes from the section's
        // table. That table stores type + 1 with 0 for no wafer, so subtracting 1 gives the type,
        // or -1 for an unknown wafer.
        if (id.subdetId() == VexEE && ee_)
          return ee_->topology().dddConstants().waferTypeL(VexelDetId(id).wafer()) - 1;
        if (id.subdetId() == VexHEF && hsi_)
          return hsi_->topology().dddConstants().waferTypeL(VexelDetId(id).wafer()) - 1;
        return -1;
      default:
        return -1;
    }
  }

  float RecHitTools::getSiThickness(const DetId& id) const {
    const int t = getSiThickIndex(id);
    // Non-silicon ids and unknown wafers stop here with thickness 0, before any section is looked
    // up.
    if (t < 0)
      return 0.f;
    const VexelGeometry* g = section(id);
    // The type of an older id came from the EE or hadronic silicon table, so the thickness must be
    // read from that same section.
    if (!g && id.det() == DetId::Forward)
      g = id.subdetId() == VexEE ? ee_ : (id.subdetId() == VexHEF ? hsi_ : nullptr);
    return g ? float(g->topology().dddConstants().sensorThickness(t)) : 0.f;
  }

  bool RecHitTools::isHalfCell(const DetId& id) const {
    if (id.det() == DetId::VexelEE || id.det() == DetId::VexelHSi) {
      const VexelGeometry* g = section(id);
      VexSiliconDetId s(id);
      // The type is taken from the id, not from the wafer table, so the answer depends on the
      // cell's place in a wafer of that type and not on whether the layer holds the wafer.
      return g && g->topology().dddConstants().isPartialCell(s.type(), s.cellU(), s.cellV());
    }
    if (id.det() == DetId::Forward) {
      if (id.subdetId() == Prow && prow_) {
        ProwDetId p(id);
        return prow_->topology().dddConstants().isPartialCell(p.type(), p.cellU(), p.cellV());
      }
      // A Prow id reaches this line when prow_ is null. It matches neither code, so g stays null
      // and the result is false.
      const VexelGeometry* g = id.subdetId() == VexEE ? ee_ : (id.subdetId() == VexHEF ? hsi_ : nullptr);
      if (g) {
        VexelDetId o(id);
        // An older id numbers its cells with a single index, which isHalfCell turns into (u, v)
        // before the same edge test.
        return g->topology().dddConstants().isHalfCell(o.wafer(), o.cell());
      }
    }
    return false;
  }

  // Older forward ids give false here, even where getSiThickIndex finds a type for them.
  bool RecHitTools::isSilicon(const DetId& id) const {
    return id.det() == DetId::VexelEE || id.det() == DetId::VexelHSi ||
           (id.det() == DetId::Forward && id.subdetId() == Prow);
  }

  bool RecHitTools::isEE(const DetId& id) const {
    switch (id.det()) {
      case DetId::VexelEE:
        return true;
      case DetId::Forward:
        // One Prow sub-detector code spans several kinds of layer, so the id itself has to decide,
        // while for older ids the sub-detector code is enough.
        if (id.subdetId() == Prow)
          return ProwDetId(id).isEE();
        return id.subdetId() == VexEE;
      default:
        return false;
    }
  }

  std::pair<int, int> RecHitTools::getWafer(const DetId& id) const {
    if (id.det() == DetId::VexelEE || id.det() == DetId::VexelHSi)
      return VexSiliconDetId(id).waferUV();
    if (id.det() == DetId::Forward && id.subdetId() == Prow)
      return ProwDetId(id).waferUV();
    // (0, 0) is also a coordinate pair inside the wafer id range, so callers must check the
    // detector rather than compare with it.
    return {0, 0};
  }

  std::pair<int, int> RecHitTools::getCell(const DetId& id) const {
    if (id.det() == DetId::VexelEE || id.det() == DetId::VexelHSi)
      return VexSiliconDetId(id).cellUV();
    if (id.det() == DetId::Forward && id.subdetId() == Prow)
      return ProwDetId(id).cellUV();
    // For scintillator the pair is (ring, phi bin), not (u, v).
    if (id.det() == DetId::VexelHSc)
      return VexScintillatorDetId(id).ringphi();
    return {0, 0};
  }

  unsigned int RecHitTools::getLayer(const DetId& id) const {
    switch (id.det()) {
      case DetId::VexelEE:
      case DetId::VexelHSi:
        return VexSiliconDetId(id).layer();
      case DetId::VexelHSc:
        return VexScintillatorDetId(id).layer();
      case DetId::VexelTrigger:
        return VexelTriggerDetId(id).layer();
      case DetId::Forward:
        switch (id.subdetId()) {
          case Prow:
            return ProwDetId(id).layer();
          case VexEE:
          case VexHEF:
          case VexHEB:
            return VexelDetId(id).layer();
          case VexTrigger:
            return VexelTriggerModuleDetId(id).layer();
          default:
            return 0;
        }
      default:
        return 0;
    }
  }

  unsigned int RecHitTools::getLayerWithOffset(const DetId& id) const {
    // The plain layer is decoded first, and the switch only decides whether the EE offset is
    // added. Hadronic layer 5 behind 28 EE layers gives 33. Ids of unknown kind give 0, and so
    // does an unknown forward sub-detector.
    const unsigned int layer = getLayer(id);
    switch (id.det()) {
      case DetId::VexelEE:
        return layer;
      case DetId::VexelHSi:
      case DetId::VexelHSc:
        return layer + eeLayers_;
      case DetId::VexelTrigger: {
        // Trigger ids of all sections share one detector code, so the sub-detector stored inside
        // the id decides whether the offset applies.
        const int sub = VexelTriggerDetId(id).subdet();
        return (sub == ProwTrigger || sub == VexelEETrigger) ? layer : layer + eeLayers_;
      }
      case DetId::Forward:
        switch (id.subdetId()) {
          case Prow:
          case VexEE:
            return layer;
          case VexHEF:
          case VexHEB:
            return layer + eeLayers_;
          case VexTrigger: {
            const int sub = VexelTriggerModuleDetId(id).triggerSubdetId();
            return (sub == ProwTrigger || sub == VexelEETrigger) ? layer : layer + eeLayers_;
          }
          default:
            return 0;
        }
      default:
        return 0;
    }
  }

  unsigned int RecHitTools::getLayer(ForwardSubdetector type) const {
    switch (type) {
      case ForwardEmpty:
        return bhLastLayer_;
      case VexEE:
        return eeLayers_;
      case VexHEF:
        return hsiLayers_;
      case VexHEB:
        return hscLastLayer_;
      case Prow:
        return prowLayers_;
      default:
        return 0;
    }
  }

  unsigned int RecHitTools::getLayer(DetId::Detector type, bool prow) const {
    switch (type) {
      case DetId::VexelEE:
        return eeLayers_;
      case DetId::VexelHSi:
        return hsiLayers_;
      case DetId::VexelHSc:
        return hscLastLayer_;
      case DetId::Forward:
        return prow ? prowLayers_ : bhLastLayer_;
      default:
        return 0;
    }
  }

  float RecHitTools::getEta(const GlobalPoint& p, float vertexZ) const {
    // Moving the point by -vertexZ makes the pseudorapidity that of the direction from the vertex,
    // not from the origin.
    const GlobalPoint shifted(p.x(), p.y(), p.z() - vertexZ);
    return shifted.eta();
  }

  // The result lies between -pi and pi, and phiBinFromAzimuth accepts its negative half.
  float RecHitTools::getPhi(const GlobalPoint& p) const { return std::atan2(p.y(), p.x()); }

  float RecHitTools::getPt(const GlobalPoint& p, float energy, float vertexZ) const {
    // Treats the deposit as massless, so that pt = E / cosh(eta): 10 at eta 2 gives 10 / 3.76 =
    // 2.66. The vertex shift therefore changes pt as well as eta.
    return energy / std::cosh(getEta(p, vertexZ));
  }

}  // namespace vexel
