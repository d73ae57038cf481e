#ifndef TRIGGER_FRONTEND_TOOLS_VEXELTRIGGERTOOLS_H
#define TRIGGER_FRONTEND_TOOLS_VEXELTRIGGERTOOLS_H

// Id and position helpers of the trigger chain, kept as a value member by every trigger processor,
// clustering step and ntuple writer. It caches the run's trigger geometry and the layer counts of
// the sections (refreshed by eventSetup) and answers, for every id kind the chain meets (cells,
// trigger cells, modules), its layer, layer with offset (EE layers first), side, section,
// thickness index and whether it is electromagnetic, Prow or silicon. Ids of no known kind get
// the layer 0xFFFFFFFF, side 0, thickness index 3 and false flags.
//
// The bit-decoding operations and the operations on points need no eventSetup; the layer
// counts, layerWithOffset, the trigger-cell positions and getLayerZ do.

#include <cstdint>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/ForwardSubdetector.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/VexelTriggerSubdetector.h"

namespace edm {
  class EventSetup;
}
class VexelTopology;
class VexelTriggerGeometryBase;

// The decoding of the id kinds (kind, layer, section, silicon), inline so that per-cell loops of
// other libraries need no call.
namespace vexel_trigger_ids {
  enum class Kind {
    SiliconCell,
    Scintillator,
    ProwCell,
    TriggerModule,
    OtherForward,
    TriggerCell,
    ProwTriggerCell,
    ScintillatorTriggerCell,
    Other
  };

  inline Kind kindOf(uint32_t id) {
    switch (id >> 28) {
      case DetId::VexelEE:
      case DetId::VexelHSi:
        return Kind::SiliconCell;
      case DetId::VexelHSc:
        return Kind::Scintillator;
      case DetId::Forward: {
        const unsigned sub = (id >> 25) & 0x7;
        return sub == Prow ? Kind::ProwCell : sub == VexTrigger ? Kind::TriggerModule : Kind::OtherForward;
      }
      case DetId::VexelTrigger: {
        const unsigned sub = (id >> 25) & 0x3;
        return sub == ProwTrigger       ? Kind::ProwTriggerCell
               : sub == VexelHScTrigger ? Kind::ScintillatorTriggerCell
                                        : Kind::TriggerCell;
      }
      default:
        return Kind::Other;
    }
  }

  inline unsigned bits(uint32_t id, int offset, uint32_t mask) { return (id >> offset) & mask; }

  inline unsigned layerOf(uint32_t id, Kind kind) {
    switch (kind) {
      case Kind::SiliconCell:
        return bits(id, 20, 0x1F);
      case Kind::Scintillator:
        return bits(id, 17, 0x1F);
      case Kind::ProwCell:
        return bits(id, 20, 0x7) + 1;
      case Kind::TriggerModule:
        return bits(id, 14, 0x1F);
      case Kind::TriggerCell:
      case Kind::ProwTriggerCell:
        return bits(id, 18, 0x1F);
      default:
        return 0xFFFFFFFFu;
    }
  }

  inline bool isEmOf(uint32_t id, Kind kind) {
    switch (kind) {
      case Kind::SiliconCell:
        return (id >> 28) == DetId::VexelEE;
      case Kind::ProwCell:
      case Kind::ProwTriggerCell:
        return layerOf(id, kind) <= 6;
      case Kind::TriggerModule:
        return bits(id, 22, 0x3) == VexelEETrigger;
      case Kind::TriggerCell:
        return bits(id, 25, 0x3) == VexelEETrigger;
      default:
        return false;
    }
  }

  inline bool isSiliconOf(uint32_t id, Kind kind) {
    switch (kind) {
      case Kind::SiliconCell:
      case Kind::TriggerCell:
      case Kind::ProwTriggerCell:
        return true;
      case Kind::TriggerModule:
        return bits(id, 22, 0x3) != VexelHScTrigger;
      default:
        return false;
    }
  }

  // The endcap of an id of that kind: -1 or +1, 0 for ids without one.
  inline int zsideOf(uint32_t id, Kind kind) {
    switch (kind) {
      case Kind::SiliconCell:
      case Kind::Scintillator:
        return bits(id, 25, 1) ? -1 : 1;
      case Kind::ProwCell:
        return bits(id, 23, 1) ? -1 : 1;
      case Kind::TriggerModule:
        return bits(id, 24, 1) ? -1 : 1;
      case Kind::TriggerCell:
      case Kind::ProwTriggerCell:
        return bits(id, 27, 1) ? -1 : 1;
      default:
        return 0;
    }
  }

}  // namespace vexel_trigger_ids

class VexelTriggerTools {
public:
  static constexpr unsigned kNoLayer = 0xFFFFFFFF;

  VexelTriggerTools() : geom_(nullptr), eeLayers_(0), fhLayers_(0), bhLayers_(0), noseLayers_(0), totalLayers_(0) {}

  // Fetches the trigger geometry from CaloGeometryRecord and refreshes the layer counts.
  void eventSetup(const edm::EventSetup& es);
  // The same with a given trigger geometry (null clears the geometry, the counts are kept).
  void setGeometry(const VexelTriggerGeometryBase* geometry);
  const VexelTriggerGeometryBase* getTriggerGeometry() const { return geom_; }

  unsigned layers(ForwardSubdetector type) const;
  unsigned layers(DetId::Detector type) const;

  unsigned layer(const DetId& id) const;
  unsigned layerWithOffset(const DetId& id) const {
    using namespace vexel_trigger_ids;
    const uint32_t raw = id.rawId();
    const Kind kind = kindOf(raw);
    const unsigned l = layerOf(raw, kind);
    // An id without a layer keeps "no layer" rather than wrapping onto a real layer number.
    if (l == kNoLayer || kind == Kind::ProwCell || kind == Kind::ProwTriggerCell || isEmOf(raw, kind))
      return l;
    return l + eeLayers_;
  }

  bool isEm(const DetId& id) const {
    return vexel_trigger_ids::isEmOf(id.rawId(), vexel_trigger_ids::kindOf(id.rawId()));
  }
  bool isProw(const DetId& id) const;
  bool isSilicon(const DetId& id) const {
    return vexel_trigger_ids::isSiliconOf(id.rawId(), vexel_trigger_ids::kindOf(id.rawId()));
  }
  // 0 EE silicon, 1 hadronic silicon, 2 anything else.
  int getSubDetectorType(const DetId& id) const;
  int zside(const DetId& id) const;
  int thicknessIndex(const DetId& id) const {
    using namespace vexel_trigger_ids;
    const uint32_t raw = id.rawId();
    const Kind kind = kindOf(raw);
    if (!isSiliconOf(raw, kind))
      return 3;
    switch (kind) {
      case Kind::SiliconCell:
        return int(bits(raw, 26, 0x3));
      case Kind::TriggerModule:
        return int(bits(raw, 19, 0x3));
      default:  // trigger cells
        return int(bits(raw, 23, 0x3));
    }
  }

  GlobalPoint getTCPosition(const DetId& id) const;
  float getEta(const GlobalPoint& position, const float& vertex_z = 0.) const;
  float getTCEta(const DetId& id, const float& vertex_z = 0.) const;
  float getPhi(const GlobalPoint& position) const;
  float getTCPhi(const DetId& id) const;
  float getPt(const GlobalPoint& position, const float& value, const float& vertex_z = 0.) const;
  float getTCPt(const DetId& id, const float& value, const float& vertex_z = 0.) const;

  float getLayerZ(const int& subdetector, const unsigned& layer) const;
  float getLayerZ(const unsigned& layerWithOffset) const;

  // The id when the topology's geometry mode is one of the silicon or scintillator layouts
  // (3 to 9), else 0.
  unsigned simToReco(const DetId& id, const VexelTopology& topology) const;

private:
  void refreshLayers();
  const VexelTriggerGeometryBase& geometry(const char* operation) const;

  const VexelTriggerGeometryBase* geom_;
  unsigned eeLayers_;
  unsigned fhLayers_;
  unsigned bhLayers_;
  unsigned noseLayers_;
  unsigned totalLayers_;
};

inline unsigned VexelTriggerTools::layer(const DetId& id) const {
  using namespace vexel_trigger_ids;
  return layerOf(id.rawId(), kindOf(id.rawId()));
}

inline int VexelTriggerTools::zside(const DetId& id) const {
  using namespace vexel_trigger_ids;
  return zsideOf(id.rawId(), kindOf(id.rawId()));
}

#endif
