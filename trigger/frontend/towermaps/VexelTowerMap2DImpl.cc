#include "trigger/frontend/towermaps/VexelTowerMap2DImpl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/ForwardSubdetector.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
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
}

void VexelTowerMap2DImpl::setGeometry(const VexelTriggerGeometryBase* geometry) {
  triggerTools_.setGeometry(geometry);
  refreshLayers();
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
  layers_ = std::move(layers);
  slotOfLayer_.assign(static_cast<std::size_t>(maxLayer) + 1, -1);
  for (std::size_t i = 0; i < layers_.size(); ++i)
    slotOfLayer_[static_cast<std::size_t>(layers_[i])] = static_cast<int>(i);

  // Position of each tower id in the coordinate list (the first coordinate of an id, as the maps
  // keep it), and one sum per layer and position.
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
  sums_.assign(layers_.size() * coordinates.size(), TowerSum());
  touched_.assign(layers_.size(), {});
}

std::unordered_map<int, l1t::VexelTowerMap> VexelTowerMap2DImpl::newTowerMaps() const {
  std::unordered_map<int, l1t::VexelTowerMap> maps;
  maps.reserve(layers_.size());
  for (int layer : layers_)
    maps.emplace(layer, l1t::VexelTowerMap(towerGeometry_.getTowerCoordinates(), layer));
  return maps;
}

void VexelTowerMap2DImpl::clearSums() {
  const std::size_t n = towerGeometry_.getTowerCoordinates().size();
  for (std::size_t slot = 0; slot < touched_.size(); ++slot) {
    for (unsigned position : touched_[slot])
      sums_[slot * n + position] = TowerSum();
    touched_[slot].clear();
  }
}

void VexelTowerMap2DImpl::addToTower(std::size_t slot, std::uint16_t towerId, float etEm, float etHad) {
  const int position = positionOfId_[towerId];
  // A direction outside the grid has no tower; a tower gets nothing from a primitive without energy.
  if (position < 0 || (etEm == 0 && etHad == 0))
    return;
  TowerSum& sum = sums_[slot * towerGeometry_.getTowerCoordinates().size() + std::size_t(position)];
  if (!sum.touched) {
    sum.touched = true;
    touched_[slot].push_back(unsigned(position));
  }
  sum.etEm += etEm;
  sum.etHad += etHad;
}

void VexelTowerMap2DImpl::writeMaps(BXVector<l1t::VexelTowerMap>& towerMaps) {
  const auto& coordinates = towerGeometry_.getTowerCoordinates();
  towerMaps.resize(0, static_cast<unsigned>(layers_.size()));
  for (std::size_t slot = 0; slot < layers_.size(); ++slot) {
    // The towers in the order of the coordinate list, as in a map of the whole grid.
    std::vector<unsigned>& positions = touched_[slot];
    std::sort(positions.begin(), positions.end());
    l1t::VexelTowerMap map(layers_[slot], positions.size());
    for (unsigned position : positions) {
      const TowerSum& sum = sums_[slot * coordinates.size() + position];
      map.addTower(l1t::VexelTower(sum.etEm, sum.etHad, directions_[position], coordinates[position].rawId));
    }
    towerMaps.at(0, static_cast<unsigned>(slot)) = std::move(map);
  }
  clearSums();
}

template <class T>
void VexelTowerMap2DImpl::buildTowerMap2D(const std::vector<edm::Ptr<T>>& ptrs,
                                          BXVector<l1t::VexelTowerMap>& towerMaps) {
  clearSums();  // what a build ended by an exception left
  const unsigned eeLayers = triggerTools_.layers(VexEE);
  for (const edm::Ptr<T>& ptr : ptrs) {
    const T& primitive = *ptr;
    const DetId id(primitive.detId());
    const bool isProw = triggerTools_.isProw(id);
    const unsigned layer = isSectionModuleId(id) ? VexelDetId(id).layer() + (id.subdetId() == VexEE ? 0u : eeLayers)
                                                 : triggerTools_.layerWithOffset(id);
    if (layer >= slotOfLayer_.size() || slotOfLayer_[layer] < 0)
      throw vyr::Exception("Out of range") << "VexelTowerMap2dImpl: Found trigger sum in layer "
                                           << static_cast<int>(layer) << " for which there is no tower map\n";
    // Every layer with a map has a weight (checked when the maps were built).
    const double energy = useLayerWeights_ ? layerWeights_[layer] * primitive.mipPt() : primitive.pt();
    const unsigned lastEmLayer = isProw ? kProwLastEmLayer : eeLayers;
    const bool em = layer <= lastEmLayer;
    addToTower(static_cast<std::size_t>(slotOfLayer_[layer]), towerGeometry_.getTriggerTower(primitive),
               em ? static_cast<float>(energy) : 0.f, em ? 0.f : static_cast<float>(energy));
  }
  writeMaps(towerMaps);
}

template void VexelTowerMap2DImpl::buildTowerMap2D<l1t::VexelTriggerSums>(
    const std::vector<edm::Ptr<l1t::VexelTriggerSums>>&, BXVector<l1t::VexelTowerMap>&);
template void VexelTowerMap2DImpl::buildTowerMap2D<l1t::VexelTriggerCell>(
    const std::vector<edm::Ptr<l1t::VexelTriggerCell>>&, BXVector<l1t::VexelTowerMap>&);
