#ifndef TRIGGER_NTUPLES_WRITERS_NTUPLEWRITERTOOLS_H
#define TRIGGER_NTUPLES_WRITERS_NTUPLEWRITERTOOLS_H

// What several ntuple writers share: the per-event fetch of the trigger geometry, its section
// geometries (checked), the sign-magnitude wafer fields of the ids, and the summed simulated
// energy per cell of the three sections.

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/PCaloHit.h"
#include "platform/framework/EDGetToken.h"
#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

namespace vexel_ntuple {

  // The trigger geometry of this event (plain get, no label); a missing record or product throws.
  inline edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry(const edm::EventSetup& setup) {
    edm::ESHandle<VexelTriggerGeometryBase> handle;
    setup.get<CaloGeometryRecord>().get(handle);
    return handle;
  }

  enum class Section { EE, HSi, HSc };

  // A section geometry of the trigger geometry; one the geometry lacks is an error naming it.
  inline const VexelGeometry& sectionGeometry(const VexelTriggerGeometryBase& geometry, Section section,
                                              const char* writer) {
    const VexelGeometry* g = section == Section::EE    ? geometry.eeSectionGeometry()
                             : section == Section::HSi ? geometry.hsiSectionGeometry()
                                                       : geometry.hscSectionGeometry();
    if (!g)
      throw vyr::Exception("InvalidGeometry") << writer << ": the trigger geometry has no "
                                              << (section == Section::EE    ? "EE"
                                                  : section == Section::HSi ? "silicon hadronic"
                                                                            : "scintillator hadronic")
                                              << " section geometry";
    return *g;
  }

  // Bits [offset, offset + 4) of an id, negated when bit `signBit` is set.
  constexpr int signedField(std::uint32_t id, int offset, int signBit) {
    const int magnitude = static_cast<int>((id >> offset) & 0xF);
    return ((id >> signBit) & 1) ? -magnitude : magnitude;
  }
  constexpr int detectorCode(std::uint32_t id) { return static_cast<int>((id >> 28) & 0xF); }

  // Pseudorapidity and azimuth of a position, in single precision.
  inline float positionEta(const GlobalPoint& p) {
    return std::asinh(p.z() / std::sqrt(p.x() * p.x() + p.y() * p.y()));
  }
  inline float positionPhi(const GlobalPoint& p) { return std::atan2(p.y(), p.x()); }

  // Summed simulated energy per cell id of the EE, front hadronic and back hadronic hits; ids are
  // mapped with the trigger tools' simToReco against each section's topology, and hits that map
  // to 0 are dropped. The maps are members reused from event to event.
  class SimEnergyMaps {
  public:
    using Map = std::unordered_map<std::uint32_t, double>;

    // Declares the three hit collections "eeSimHits", "fhSimHits", "bhSimHits" of `conf`.
    void declare(const edm::ParameterSet& conf, edm::ConsumesCollector& collector) {
      ee_.token = collector.consumes<std::vector<PCaloHit>>(conf.getParameter<edm::InputTag>("eeSimHits"));
      fh_.token = collector.consumes<std::vector<PCaloHit>>(conf.getParameter<edm::InputTag>("fhSimHits"));
      bh_.token = collector.consumes<std::vector<PCaloHit>>(conf.getParameter<edm::InputTag>("bhSimHits"));
    }

    // `tools` must have been refreshed for this event.
    void fill(const edm::Event& event, const VexelTriggerTools& tools, const VexelTriggerGeometryBase& geometry,
              const char* writer) {
      fillSection(ee_, event, tools, sectionGeometry(geometry, Section::EE, writer).topology());
      fillSection(fh_, event, tools, sectionGeometry(geometry, Section::HSi, writer).topology());
      fillSection(bh_, event, tools, sectionGeometry(geometry, Section::HSc, writer).topology());
    }

    const Map& ee() const { return ee_.map; }
    const Map& fh() const { return fh_.map; }
    const Map& bh() const { return bh_.map; }

    static double find(const Map& map, std::uint32_t id) {
      const auto it = map.find(id);
      return it == map.end() ? 0. : it->second;
    }

  private:
    struct Hits {
      edm::EDGetTokenT<std::vector<PCaloHit>> token;
      Map map;
    };
    static void fillSection(Hits& hits, const edm::Event& event, const VexelTriggerTools& tools,
                            const VexelTopology& topology) {
      hits.map.clear();
      for (const auto& hit : event.get(hits.token)) {
        const unsigned id = tools.simToReco(DetId(hit.id()), topology);
        if (id != 0)
          hits.map[id] += hit.energy();
      }
    }

    Hits ee_, fh_, bh_;
  };

}  // namespace vexel_ntuple

#endif
