#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/ForwardSubdetector.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Prefetch.h"
#include "platform/framework/StableRadixSort.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

namespace {
  // Last electromagnetic layer of the Prow detector.
  constexpr unsigned kProwLastEmLayer = 6;

  // The silicon modules of the trigger geometry are known by older-style forward ids
  // (VexelDetId: detector 6, sub-detector 3 EE, 4 or 5 hadronic), from which the trigger tools
  // give no layer. Their layer within the section is decoded here, with the EE layers as offset
  // for the hadronic sections, so that the module sums of the concentrator reach their layer's map.
  bool isSectionModuleId(const DetId& id) {
    if (id.det() != DetId::Forward)
      return false;
    const int sub = id.subdetId();
    return sub == VexEE || sub == VexHEF || sub == VexHEB;
  }
}  // namespace

VexelTowerMap2DImpl::VexelTowerMap2DImpl(const edm::ParameterSet& conf)
    : useLayerWeights_(conf.getParameter<bool>("useLayerWeights")),
      layerWeights_(conf.getParameter<std::vector<double>>("layerWeights")),
      towerGeometry_(conf.getParameter<edm::ParameterSet>("L1TTriggerTowerConfig")) {}

void VexelTowerMap2DImpl::eventSetup(const edm::EventSetup& es) {
  triggerTools_.eventSetup(es);
  refreshLayers();
  refreshPlaces(false);
}

void VexelTowerMap2DImpl::setGeometry(const VexelTriggerGeometryBase* geometry) {
  triggerTools_.setGeometry(geometry);
  refreshLayers();
  refreshPlaces(true);
}

void VexelTowerMap2DImpl::refreshPlaces(bool force) {
  // The event setup's trigger geometry lives as long as the job; a geometry handed in directly
  // may be another at the same address, so that one always empties the table.
  if (!force && triggerTools_.getTriggerGeometry() == placesGeometry_)
    return;
  placesGeometry_ = triggerTools_.getTriggerGeometry();
  places_.assign(places_.empty() ? std::size_t(1) << 14 : places_.size(), Place());
  placeCount_ = 0;
}

void VexelTowerMap2DImpl::refreshLayers() {
  const unsigned ee = triggerTools_.layers(VexEE);
  const unsigned total = triggerTools_.layers(ForwardEmpty);
  const unsigned prow = triggerTools_.layers(Prow);
  if (built_ && ee == eeLayers_ && total == totalLayers_ && prow == prowLayers_)
    return;

  std::vector<int> layers;
  if (towerGeometry_.doProw()) {
    for (unsigned layer = 1; layer <= prow; ++layer)
      layers.push_back(static_cast<int>(layer));
  } else {
    // Only the odd EE layers carry trigger data.
    for (unsigned layer = 1; layer <= total; ++layer)
      if (layer > ee || layer % 2 == 1)
        layers.push_back(static_cast<int>(layer));
  }
  const int maxLayer = layers.empty() ? 0 : layers.back();
  if (useLayerWeights_ && !layers.empty() && layerWeights_.size() <= static_cast<std::size_t>(maxLayer))
    throw vyr::Exception("BadConfiguration")
        << "VexelTowerMap2DImpl: \"layerWeights\" holds " << layerWeights_.size() << " entries, but layers up to "
        << maxLayer << " have tower maps, so it needs " << maxLayer + 1 << " (entry 0 unused)";

  eeLayers_ = ee;
  totalLayers_ = total;
  prowLayers_ = prow;
  built_ = true;
  // Other maps: the places found so far point into the old ones.
  places_.assign(places_.empty() ? std::size_t(1) << 14 : places_.size(), Place());
  placeCount_ = 0;
  layers_ = std::move(layers);
  slotOfLayer_.assign(static_cast<std::size_t>(maxLayer) + 1, -1);
  for (std::size_t i = 0; i < layers_.size(); ++i)
    slotOfLayer_[static_cast<std::size_t>(layers_[i])] = static_cast<int>(i);

  // Position of each tower id in the coordinate list (the first coordinate of an id, as the maps
  // keep it).
  const auto& coordinates = towerGeometry_.getTowerCoordinates();
  positionOfId_.assign(std::size_t(1) << 16, -1);
  directions_.clear();
  directions_.reserve(coordinates.size());
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    directions_.emplace_back(double(coordinates[i].eta), double(coordinates[i].phi));
    int& position = positionOfId_[static_cast<std::uint16_t>(coordinates[i].rawId)];
    if (position < 0)
      position = static_cast<int>(i);
  }
  entries_.clear();
}

std::unordered_map<int, l1t::VexelTowerMap> VexelTowerMap2DImpl::newTowerMaps() const {
  std::unordered_map<int, l1t::VexelTowerMap> maps;
  maps.reserve(layers_.size());
  for (int layer : layers_)
    maps.emplace(layer, l1t::VexelTowerMap(towerGeometry_.getTowerCoordinates(), layer));
  return maps;
}

void VexelTowerMap2DImpl::addToTower(std::uint32_t key, float etEm, float etHad) {
  // A direction outside the grid has no tower; a tower gets nothing from a primitive without energy.
  if (key == kNoTower || (etEm == 0 && etHad == 0))
    return;
  entries_.push_back({key, etEm, etHad});
}

void VexelTowerMap2DImpl::sortEntries() {
  edm::stableRadixSort(entries_, sorted_, digitCounts_, [](const Entry& e) { return e.key; });
}

void VexelTowerMap2DImpl::writeMaps(BXVector<l1t::VexelTowerMap>& towerMaps) {
  const auto& coordinates = towerGeometry_.getTowerCoordinates();
  const std::size_t n = coordinates.size();
  sortEntries();
  towerMaps.resize(0, static_cast<unsigned>(layers_.size()));
  std::size_t i = 0;
  for (std::size_t slot = 0; slot < layers_.size(); ++slot) {
    // The entries of this slot, and the towers they reach, for the map's room.
    const std::uint32_t end = static_cast<std::uint32_t>((slot + 1) * n);
    std::size_t last = i, towers = 0;
    for (; last < entries_.size() && entries_[last].key < end; ++last)
      towers += last == i || entries_[last].key != entries_[last - 1].key;
    l1t::VexelTowerMap map(layers_[slot], towers);
    while (i < last) {
      if (i + kDirectionAhead < last) {
        const std::size_t ahead = entries_[i + kDirectionAhead].key - slot * n;
        edm::prefetch(&directions_[ahead]);
        edm::prefetch(reinterpret_cast<const char*>(&directions_[ahead]) + sizeof(l1t::MasslessDirection) - 1);
        edm::prefetch(&coordinates[ahead]);
      }
      const std::uint32_t key = entries_[i].key;
      double etEm = 0, etHad = 0;
      for (; i < last && entries_[i].key == key; ++i) {
        etEm += entries_[i].etEm;
        etHad += entries_[i].etHad;
      }
      const std::size_t position = key - slot * n;
      // The output lines a few towers on, written soon (room for every tower was made).
      const char* out = reinterpret_cast<const char*>(map.towers().data() +
                                                      std::min(map.size() + kDirectionAhead, towers - 1));
      for (std::size_t line = 0; line < sizeof(l1t::VexelTower); line += 64)
        __builtin_prefetch(out + line, 1);
      __builtin_prefetch(out + sizeof(l1t::VexelTower) - 1, 1);
      map.addTower(l1t::VexelTower(etEm, etHad, directions_[position], coordinates[position].rawId));
    }
    towerMaps.at(0, static_cast<unsigned>(slot)) = std::move(map);
  }
  entries_.clear();
}

template <class T>
VexelTowerMap2DImpl::Place VexelTowerMap2DImpl::computePlace(const T& primitive, unsigned eeLayers) const {
  const DetId id(primitive.detId());
  const bool isProw = triggerTools_.isProw(id);
  const unsigned layer = isSectionModuleId(id) ? VexelDetId(id).layer() + (id.subdetId() == VexEE ? 0u : eeLayers)
                                               : triggerTools_.layerWithOffset(id);
  if (layer >= slotOfLayer_.size() || slotOfLayer_[layer] < 0)
    throw vyr::Exception("Out of range") << "VexelTowerMap2dImpl: Found trigger sum in layer "
                                         << static_cast<int>(layer) << " for which there is no tower map\n";
  Place place;
  place.layer = layer;
  place.em = layer <= (isProw ? kProwLastEmLayer : eeLayers);
  const int position = positionOfId_[towerGeometry_.getTriggerTower(primitive)];
  if (position >= 0)
    place.key = static_cast<std::uint32_t>(
        std::size_t(slotOfLayer_[layer]) * towerGeometry_.getTowerCoordinates().size() + std::size_t(position));
  return place;
}

template <class T>
VexelTowerMap2DImpl::Place VexelTowerMap2DImpl::keyOf(const T& primitive) {
  const GlobalPoint& p = primitive.position();
  Place key;
  key.id = primitive.detId();
  key.x = std::bit_cast<std::uint32_t>(p.x());
  key.y = std::bit_cast<std::uint32_t>(p.y());
  key.z = std::bit_cast<std::uint32_t>(p.z());
  return key;
}

template <class T>
const VexelTowerMap2DImpl::Place& VexelTowerMap2DImpl::placeOf(const T& primitive, unsigned eeLayers, Place& scratch) {
  if (places_.empty()) {  // no geometry yet: computePlace says why nothing can be placed
    scratch = computePlace(primitive, eeLayers);
    return scratch;
  }
  const Place key = keyOf(primitive);
  const std::uint32_t id = key.id, x = key.x, y = key.y, z = key.z;
  const std::size_t mask = places_.size() - 1;
  std::size_t slot = slotOfPlace(key);
  for (; places_[slot].used; slot = (slot + 1) & mask) {
    const Place& place = places_[slot];
    if (place.id == id && place.x == x && place.y == y && place.z == z)
      return place;
  }
  scratch = computePlace(primitive, eeLayers);
  scratch.id = id;
  scratch.x = x;
  scratch.y = y;
  scratch.z = z;
  scratch.used = true;
  if (2 * (placeCount_ + 1) > places_.size()) {
    // A table of the largest size that is half full keeps what it has; the other places are
    // found each time.
    if (places_.size() >= kMaxPlaces)
      return scratch;
    growPlaces();
    for (slot = slotOfPlace(scratch); places_[slot].used;)
      slot = (slot + 1) & (places_.size() - 1);
  }
  ++placeCount_;
  return places_[slot] = scratch;
}

template <class T>
void VexelTowerMap2DImpl::prefetchPrimitive(const T* primitive) {
  // The lines of the fields read: the four-momentum's pt near the start, the id, position and
  // MIP transverse energy near the end.
  const char* object = reinterpret_cast<const char*>(primitive);
  edm::prefetch(object);
  edm::prefetch(reinterpret_cast<const char*>(&primitive->position()));
  edm::prefetch(object + sizeof(T) - 1);
}

template <class T>
void VexelTowerMap2DImpl::prefetchPlace(const T& primitive) const {
  if (places_.empty())
    return;
  const char* slot = reinterpret_cast<const char*>(&places_[slotOfPlace(keyOf(primitive))]);
  edm::prefetch(slot);
  edm::prefetch(slot + sizeof(Place) - 1);
}

void VexelTowerMap2DImpl::growPlaces() {
  std::vector<Place> old(places_.size() * 2);
  old.swap(places_);
  const std::size_t mask = places_.size() - 1;
  for (const Place& place : old)
    if (place.used) {
      std::size_t slot = slotOfPlace(place);
      while (places_[slot].used)
        slot = (slot + 1) & mask;
      places_[slot] = place;
    }
}

template <class T>
void VexelTowerMap2DImpl::buildTowerMap2D(const std::vector<edm::Ptr<T>>& ptrs,
                                          BXVector<l1t::VexelTowerMap>& towerMaps) {
  entries_.clear();  // what a build ended by an exception left
  const unsigned eeLayers = triggerTools_.layers(VexEE);
  Place scratch;
  const std::size_t n = ptrs.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kPlaceAhead < n)
      prefetchPrimitive(ptrs[i + 2 * kPlaceAhead].get());
    if (i + kPlaceAhead < n)
      prefetchPlace(*ptrs[i + kPlaceAhead]);
    const T& primitive = *ptrs[i];
    const Place& place = placeOf(primitive, eeLayers, scratch);
    // Every layer with a map has a weight (checked when the maps were built).
    const double energy = useLayerWeights_ ? layerWeights_[place.layer] * primitive.mipPt() : primitive.pt();
    addToTower(place.key, place.em ? static_cast<float>(energy) : 0.f, place.em ? 0.f : static_cast<float>(energy));
  }
  writeMaps(towerMaps);
}

template void VexelTowerMap2DImpl::buildTowerMap2D<l1t::VexelTriggerSums>(
    const std::vector<edm::Ptr<l1t::VexelTriggerSums>>&, BXVector<l1t::VexelTowerMap>&);
template void VexelTowerMap2DImpl::buildTowerMap2D<l1t::VexelTriggerCell>(
    const std::vector<edm::Ptr<l1t::VexelTriggerCell>>&, BXVector<l1t::VexelTowerMap>&);
