/*
 * Decodes detector ids and computes positions, eta, phi and pT for the trigger chain. Id questions
 * read bits through the inline functions of the header, while position questions go through
 * geometry(), which throws until eventSetup or setGeometry has stored a pointer. Both of these
 * then call refreshLayers, so layer counts are answered later from members without asking the
 * geometry again. The getTC functions first turn an id into a point and then hand it to the
 * matching function on points, so the two families agree.
 */
#include "trigger/frontend/tools/VexelTriggerTools.h"

#include <cmath>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/geometry/VexelTopology.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

namespace {
  using namespace vexel_trigger_ids;

  // Dereferences its argument, so callers rule out a null section first, as layersOf and getLayerZ
  // do.
  const VexelBlueprintConstants& constantsOf(const VexelGeometry* g) { return g->topology().dddConstants(); }
  // Layers of a section; 0 for a section the geometry was not given.
  unsigned layersOf(const VexelGeometry* g) { return g ? constantsOf(g).layers(true) : 0; }
}  // namespace

void VexelTriggerTools::eventSetup(const edm::EventSetup& es) {
  edm::ESHandle<VexelTriggerGeometryBase> handle;
  es.get<CaloGeometryRecord>().get(handle);
  geom_ = handle.product();
  refreshLayers();
}

void VexelTriggerTools::setGeometry(const VexelTriggerGeometryBase* geometry) {
  geom_ = geometry;
  // refreshLayers dereferences geom_, so a null geometry must not reach it.
  if (geom_)
    refreshLayers();
}

void VexelTriggerTools::refreshLayers() {
  eeLayers_ = layersOf(geom_->eeSectionGeometry());
  fhLayers_ = layersOf(geom_->hsiSectionGeometry());
  if (geom_->hasProwGeometry())
    noseLayers_ = layersOf(geom_->prowSectionGeometry());
  bhLayers_ = layersOf(geom_->hscSectionGeometry());
  // Scintillator layers stay out of the total: 4 EE, 4 silicon hadronic and 2 scintillator layers
  // give 8. getLayerZ with an offset layer relies on this sum as its upper limit.
  totalLayers_ = eeLayers_ + fhLayers_;
}

const VexelTriggerGeometryBase& VexelTriggerTools::geometry(const char* operation) const {
  if (!geom_)
    throw vyr::Exception("vexel::VexelTriggerTools")
        << "method " << operation << " called before eventSetup gave the tools a trigger geometry";
  return *geom_;
}

unsigned VexelTriggerTools::layers(ForwardSubdetector type) const {
  switch (type) {
    case ForwardEmpty:
      return totalLayers_;
    case VexEE:
      return eeLayers_;
    case VexHEF:
      return fhLayers_;
    case VexHEB:
      return bhLayers_;
    case Prow:
      return noseLayers_;
    default:
      return 0;
  }
}

// The enum type picks the overload, not the number: 6 as a DetId::Detector is Forward and gives
// the total, while 6 as a ForwardSubdetector is Prow.
unsigned VexelTriggerTools::layers(DetId::Detector type) const {
  switch (type) {
    case DetId::VexelEE:
      return eeLayers_;
    case DetId::VexelHSi:
      return fhLayers_;
    case DetId::VexelHSc:
      return bhLayers_;
    case DetId::Forward:
      return totalLayers_;
    default:
      return 0;
  }
}

bool VexelTriggerTools::isProw(const DetId& id) const {
  const Kind kind = kindOf(id.rawId());
  return kind == Kind::ProwCell || kind == Kind::ProwTriggerCell;
}

// Silicon is tested before isEm because a Prow cell in layer 6 is electromagnetic but not silicon,
// and has to give 2.
int VexelTriggerTools::getSubDetectorType(const DetId& id) const {
  if (!isSilicon(id))
    return 2;
  return isEm(id) ? 0 : 1;
}

GlobalPoint VexelTriggerTools::getTCPosition(const DetId& id) const {
  // This check precedes the geometry lookup, so an EE cell id gets this message even when no
  // geometry is set.
  if (id.det() == DetId::VexelEE)
    throw vyr::Exception("vexel::VexelTriggerTools") << "method getTCPosition called for DetId not belonging to a TC";
  return geometry("getTCPosition").getTriggerCellPosition(id.rawId());
}

// The vertex shifts z only. Point (3, 4, 10) with vertex 5 has r = 5 and z = 5, so eta = asinh(1),
// about 0.88.
float VexelTriggerTools::getEta(const GlobalPoint& position, const float& vertex_z) const {
  const float z = position.z() - vertex_z;
  const float r = std::sqrt(position.x() * position.x() + position.y() * position.y());
  return std::asinh(z / r);
}

float VexelTriggerTools::getTCEta(const DetId& id, const float& vertex_z) const {
  return getEta(getTCPosition(id), vertex_z);
}

float VexelTriggerTools::getPhi(const GlobalPoint& position) const { return std::atan2(position.y(), position.x()); }

float VexelTriggerTools::getTCPhi(const DetId& id) const { return getPhi(getTCPosition(id)); }

// With value 7 at (3, 4, 10) and vertex 0, eta is asinh(2), its cosh is sqrt(5), and the result is
// about 3.13.
float VexelTriggerTools::getPt(const GlobalPoint& position, const float& value, const float& vertex_z) const {
  return value / std::cosh(getEta(position, vertex_z));
}

float VexelTriggerTools::getTCPt(const DetId& id, const float& value, const float& vertex_z) const {
  return getPt(getTCPosition(id), value, vertex_z);
}

// Takes numbers from either enum in one int, which works because the case labels used here differ.
// The number 6 therefore means Prow here.
float VexelTriggerTools::getLayerZ(const int& subdetector, const unsigned& layer) const {
  const VexelTriggerGeometryBase& g = geometry("getLayerZ");
  const VexelGeometry* section = nullptr;
  switch (subdetector) {
    case VexEE:
    case DetId::VexelEE:
      section = g.eeSectionGeometry();
      break;
    case VexHEF:
    case DetId::VexelHSi:
      section = g.hsiSectionGeometry();
      break;
    case VexHEB:
    case DetId::VexelHSc:
      section = g.hscSectionGeometry();
      break;
    case Prow:
      section = g.prowSectionGeometry();  // null without a Prow section: z 0
      break;
    default:
      break;
  }
  return section ? float(constantsOf(section).waferZ(int(layer), true)) : 0.f;
}

// With 4 EE and 4 silicon hadronic layers, 5 becomes hadronic layer 1, 8 becomes layer 4, and 9
// gives 0.
float VexelTriggerTools::getLayerZ(const unsigned& layerWithOffset) const {
  if (layerWithOffset <= eeLayers_)
    return getLayerZ(VexEE, layerWithOffset);
  if (layerWithOffset <= totalLayers_)
    return getLayerZ(VexHEF, layerWithOffset - eeLayers_);
  return 0.f;
}

unsigned VexelTriggerTools::simToReco(const DetId& id, const VexelTopology& topology) const {
  const int mode = topology.dddConstants().geomMode();
  return (mode >= VexelGeometryMode::Hexagon8 && mode <= VexelGeometryMode::TrapezoidModule) ? id.rawId() : 0;
}
