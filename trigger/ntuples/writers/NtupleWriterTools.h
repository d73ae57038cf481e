#ifndef TRIGGER_NTUPLES_WRITERS_NTUPLEWRITERTOOLS_H
#define TRIGGER_NTUPLES_WRITERS_NTUPLEWRITERTOOLS_H

// What several ntuple writers share: the per-event fetch of the trigger geometry, its section
// geometries (checked), the sign-magnitude wafer fields of the ids, and the summed simulated
// energy per cell of the three sections.

#include <algorithm>
#include <cmath>
#include <cstdint>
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

  // Energy per cell id, for ids other than 0: an open-addressing table (linear probing) whose
  // slots carry the number of the fill they belong to, so that clearing it for the next event costs
  // nothing and the storage is kept. At most half full; grows by doubling.
  class CellEnergyMap {
  public:
    void clear() {
      if (++epoch_ == 0) {  // the stamp wrapped: forget every slot for real
        std::fill(slots_.begin(), slots_.end(), Slot());
        epoch_ = 1;
      }
      size_ = 0;
    }
    void add(std::uint32_t id, double energy) {
      if (2 * (size_ + 1) > slots_.size())
        grow();
      Slot& s = slots_[probe(id)];
      if (s.epoch != epoch_) {
        s = Slot{id, epoch_, 0.};
        ++size_;
      }
      s.value += energy;
    }
    // The energy of the id, or null when it has none.
    const double* find(std::uint32_t id) const {
      if (slots_.empty())
        return nullptr;
      const Slot& s = slots_[probe(id)];
      return s.epoch == epoch_ ? &s.value : nullptr;
    }
    std::size_t size() const { return size_; }

  private:
    struct Slot {
      std::uint32_t key = 0;
      std::uint32_t epoch = 0;
      double value = 0.;
    };
    // The slot holding the id in this fill, or the free slot where it would go (the high bits of a
    // multiplicative hash pick the first slot).
    std::size_t probe(std::uint32_t id) const {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = std::size_t((id * 0x9E3779B97F4A7C15ull) >> shift_);; i = (i + 1) & mask)
        if (slots_[i].epoch != epoch_ || slots_[i].key == id)
          return i;
    }
    void grow() {
      std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
      old.swap(slots_);
      shift_ = 64;
      for (std::size_t n = slots_.size(); n > 1; n >>= 1)
        --shift_;
      for (const Slot& s : old)
        if (s.epoch == epoch_)
          slots_[probe(s.key)] = s;
    }

    std::vector<Slot> slots_;  // a power of two of them
    unsigned shift_ = 64;
    std::uint32_t epoch_ = 1;
    std::size_t size_ = 0;
  };

  // Summed simulated energy per cell id of the EE, front hadronic and back hadronic hits; ids are
  // mapped with the trigger tools' simToReco against each section's topology, and hits that map
  // to 0 are dropped. The maps are members reused from event to event.
  class SimEnergyMaps {
  public:
    using Map = CellEnergyMap;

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

    // The energy of a cell, 0 when it has no hit.
    static double find(const Map& map, std::uint32_t id) {
      const double* e = map.find(id);
      return e ? *e : 0.;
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
          hits.map.add(id, hit.energy());
      }
    }

    Hits ee_, fh_, bh_;
  };

}  // namespace vexel_ntuple

#endif
