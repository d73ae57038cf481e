#ifndef TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP2DIMPL_H
#define TRIGGER_FRONTEND_TOWERMAPS_VEXELTOWERMAP2DIMPL_H

// Per-layer tower maps from trigger primitives (module sums or trigger cells): one
// l1t::VexelTowerMap per trigger layer, holding the towers of the grid that the primitives of that
// layer put energy into, with their EM and hadronic transverse energy, in the order of the grid's
// coordinate list (a sparse map: the towers without energy are left out, so that an event with few
// primitives costs little). The energies are gathered as entries keyed by map and tower and
// summed after a stable sort, in lists reused from event to event, so that the work and memory
// follow the primitives.
//
//   "towermap_parameters": { "useLayerWeights": false, "layerWeights": [ ... ],
//                            "L1TTriggerTowerConfig": { ... } }
//
// Layers with a map: in Prow mode ("doProw" of the tower grid) layers 1 to the Prow layer count;
// otherwise the odd EE layers and every hadronic layer up to the EE + silicon hadronic count. A
// primitive's energy is its pt, or with "useLayerWeights" its MIP pt times the weight of its layer
// (layer with offset, EE layers first); it is EM up to the last EM layer (6 in Prow, else the last
// EE layer) and hadronic after it. Layers come from the trigger tools, except for the silicon
// module ids of the trigger geometry (older-style forward ids), whose layer is decoded here.
//
// The owner calls eventSetup (or setGeometry) before building, at least once per run: the layer
// counts come from the trigger geometry. With "useLayerWeights", "layerWeights" must then hold an
// entry for every layer that has a map.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

namespace edm {
  class EventSetup;
}
namespace l1t {
  class VexelTriggerCell;
  class VexelTriggerSums;
}  // namespace l1t
class VexelTriggerGeometryBase;

class VexelTowerMap2DImpl {
public:
  explicit VexelTowerMap2DImpl(const edm::ParameterSet& conf);

  // Refreshes the trigger tools (layer counts) from the event setup's trigger geometry.
  void eventSetup(const edm::EventSetup& es);
  // The same from a given trigger geometry.
  void setGeometry(const VexelTriggerGeometryBase* geometry);

  // Empty maps of the whole grid, keyed by layer, for every layer that gets one.
  std::unordered_map<int, l1t::VexelTowerMap> newTowerMaps() const;

  // Replaces crossing 0 of the output with one map per layer that gets a map, filled from the
  // primitives. A primitive in a layer without a map throws "Out of range" and leaves the output
  // as it was. T is l1t::VexelTriggerSums or l1t::VexelTriggerCell.
  template <class T>
  void buildTowerMap2D(const std::vector<edm::Ptr<T>>& ptrs, BXVector<l1t::VexelTowerMap>& towerMaps);

  const VexelTriggerTowerGeometryHelper& towerGeometry() const { return towerGeometry_; }
  const VexelTriggerTools& triggerTools() const { return triggerTools_; }
  // Layers that get a map, ascending.
  const std::vector<int>& mapLayers() const { return layers_; }
  // Position of each 16-bit tower id in the grid's coordinate list, -1 for ids outside the grid.
  const std::vector<int>& towerPositions() const { return positionOfId_; }
  // Direction of each grid position, with the terms of its towers' four-momenta.
  const std::vector<l1t::MasslessDirection>& towerDirections() const { return directions_; }

private:
  // Rebuilds the empty maps when the layer counts changed, and checks the layer weights.
  void refreshLayers();

  bool useLayerWeights_;
  std::vector<double> layerWeights_;
  VexelTriggerTools triggerTools_;
  VexelTriggerTowerGeometryHelper towerGeometry_;

  // Layer counts the empty maps were built for.
  unsigned eeLayers_ = 0, totalLayers_ = 0, prowLayers_ = 0;
  bool built_ = false;
  std::vector<int> layers_;
  // Position in layers_ of each layer number (-1: no map), so a primitive's map is one index away.
  std::vector<int> slotOfLayer_;
  std::vector<int> positionOfId_;
  // Direction of each grid position, with the terms of its towers' four-momenta.
  std::vector<l1t::MasslessDirection> directions_;

  // Energies of one build: one entry per primitive that reaches a tower, keyed by
  // slot * (grid size) + grid position, in input order. Sorted by key (a stable radix sort), the
  // entries of each map come together, its towers in grid order and each tower's primitives in
  // input order, so that every sum adds in the order of the input. Reused from build to build;
  // no per-tower array, so the work and memory follow the primitives.
  struct Entry {
    std::uint32_t key;
    float etEm, etHad;
  };
  std::vector<Entry> entries_, sorted_;
  std::vector<std::uint32_t> digitCounts_;
  void sortEntries();

  // Where the energy of a primitive goes: its layer (with offset), whether it is electromagnetic,
  // and the key of its map entry (kNoTower: a direction outside the grid). It depends only on the
  // primitive's id and position, so it is found once per (id, position) and kept in an
  // open-addressing table (at most half full, `used` marking a filled slot) while the trigger
  // geometry and the maps stay: module sums come back at the same places event after event, and
  // the layer decoding and the tower's trigonometry are done once.
  static constexpr std::uint32_t kNoTower = 0xFFFFFFFFu;
  struct Place {
    std::uint32_t id = 0, x = 0, y = 0, z = 0;  // the position's bits
    std::uint32_t layer = 0, key = kNoTower;
    bool em = false, used = false;
  };
  std::vector<Place> places_;
  std::size_t placeCount_ = 0;
  const VexelTriggerGeometryBase* placesGeometry_ = nullptr;
  // Empties the table when the trigger geometry or the maps changed.
  void refreshPlaces(bool force);
  static constexpr std::size_t kMaxPlaces = std::size_t(1) << 18;
  // Inline: every primitive asks it twice (the read ahead, then the lookup).
  std::size_t slotOfPlace(const Place& place) const {
    std::uint32_t h = place.id * 0x9E3779B1u;
    for (std::uint32_t v : {place.x, place.y, place.z})
      h = (h ^ v) * 0x85EBCA6Bu;
    return (h ^ (h >> 15)) & (places_.size() - 1);
  }
  void growPlaces();
  // The id and position bits of a primitive, the table's key.
  template <class T>
  static Place keyOf(const T& primitive);
  // The table lines of a primitive some way ahead of the one being placed, and the primitive's
  // own lines further ahead, are asked for early: from event to event other modules push the
  // table and the fresh primitives out of the caches, and a cold line in each step would keep
  // one memory access at a time in flight. The directions and output lines of the towers ahead
  // are asked for the same way.
  static constexpr std::size_t kPlaceAhead = 24, kDirectionAhead = 12;
  template <class T>
  void prefetchPlace(const T& primitive) const;
  template <class T>
  static void prefetchPrimitive(const T* primitive);
  template <class T>
  const Place& placeOf(const T& primitive, unsigned eeLayers, Place& scratch);
  template <class T>
  Place computePlace(const T& primitive, unsigned eeLayers) const;
  void addToTower(std::uint32_t key, float etEm, float etHad);
  // Replaces crossing 0 of the output with the maps of the entries, and empties them.
  void writeMaps(BXVector<l1t::VexelTowerMap>& towerMaps);
};

#endif
