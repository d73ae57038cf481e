#ifndef PLATFORM_DATAFORMATS_ECALCONDOBJECTCONTAINER_H
#define PLATFORM_DATAFORMATS_ECALCONDOBJECTCONTAINER_H

// A conditions value per electromagnetic crystal (barrel and endcap), found by raw id in O(1).
// find() gives end() for a crystal the container holds no value for.

#include <cstdint>
#include <unordered_map>

#include "platform/dataformats/DetId.h"

template <typename T>
class EcalCondObjectContainer {
public:
  using Map = std::unordered_map<uint32_t, T>;
  using const_iterator = typename Map::const_iterator;

  void setValue(uint32_t rawId, const T& value) { items_[rawId] = value; }
  const_iterator find(uint32_t rawId) const { return items_.find(rawId); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }

private:
  Map items_;
};

using EcalPFSeedingThresholds = EcalCondObjectContainer<float>;

#endif
