#ifndef PLATFORM_DATAFORMATS_VALUEMAP_H
#define PLATFORM_DATAFORMATS_VALUEMAP_H

// One value per element of one or more vector products, looked up by a reference to the element.
//
//   auto map = std::make_unique<edm::ValueMap<float>>();
//   edm::ValueMap<float>::Filler filler(*map);
//   filler.insert(clusters, times.begin(), times.end());   // one value per cluster
//   filler.fill();
//   float t = (*map)[edm::Ref<std::vector<reco::PFCluster>>(clusters, i)];
//
// A lookup for a product the map holds no values for, or past the values of its product, throws
// "InvalidReference".

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/Handle.h"

namespace edm {

  template <typename T>
  class ValueMap {
  public:
    class Filler {
    public:
      explicit Filler(ValueMap& map) : map_(map) {}
      // Values for the elements of one product, in element order.
      template <typename H, typename It>
      void insert(const H& handle, It begin, It end) {
        pending_.push_back({handle.id(), std::vector<T>(begin, end)});
      }
      // Adds the inserted values to the map (a product given twice keeps its first values).
      void fill() {
        for (auto& [id, values] : pending_)
          map_.add(id, std::move(values));
        pending_.clear();
      }

    private:
      ValueMap& map_;
      std::vector<std::pair<ProductID, std::vector<T>>> pending_;
    };

    template <typename R>
    const T& operator[](const R& ref) const {
      return get(ref.id(), ref.key());
    }

    const T& get(ProductID id, std::size_t key) const {
      const auto it = std::find_if(offsets_.begin(), offsets_.end(), [&](const Entry& e) { return e.id == id; });
      if (it == offsets_.end())
        throw Exception(errors::InvalidReference) << "ValueMap: no associated value for given product and index\n";
      if (key >= it->size)
        throw Exception(errors::InvalidReference) << "ValueMap: index out of upper boundary\n";
      return values_[it->offset + key];
    }

    bool contains(ProductID id) const {
      return std::any_of(offsets_.begin(), offsets_.end(), [&](const Entry& e) { return e.id == id; });
    }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

  private:
    struct Entry {
      ProductID id;
      std::size_t offset, size;
    };
    void add(ProductID id, std::vector<T> values) {
      if (contains(id))
        return;
      offsets_.push_back({id, values_.size(), values.size()});
      values_.insert(values_.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    }
    std::vector<Entry> offsets_;  // one per product: few, so a list
    std::vector<T> values_;
  };

}  // namespace edm

#endif
