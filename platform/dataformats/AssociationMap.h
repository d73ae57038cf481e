#ifndef PLATFORM_DATAFORMATS_ASSOCIATIONMAP_H
#define PLATFORM_DATAFORMATS_ASSOCIATIONMAP_H

// A one-to-many association between the elements of two collections: each key (a reference into
// the key collection) has a list of references into the value collection. Entries are kept and
// iterated in the order of the keys' indices; values of one key in insertion order.
//
//   edm::AssociationMap<edm::OneToMany<std::vector<CaloParticle>, BXVector<l1t::VexelTriggerCell>>> map;
//   map.insert(edm::Ref<std::vector<CaloParticle>>(particles, 0), edm::Ref<BXVector<l1t::VexelTriggerCell>>(cells, 4));
//   for (const auto& entry : map)          // entry.key, entry.val
//     for (const auto& cell : entry.val) ...

#include <algorithm>
#include <vector>

#include "platform/dataformats/Ref.h"

namespace edm {

  template <typename CKey, typename CVal, typename Index = unsigned int>
  struct OneToMany {
    using key_collection = CKey;
    using value_collection = CVal;
    using index_type = Index;
  };

  template <typename Tag>
  class AssociationMap {
  public:
    using key_type = Ref<typename Tag::key_collection>;
    using value_ref = Ref<typename Tag::value_collection>;
    struct value_type {
      key_type key;
      std::vector<value_ref> val;
    };
    using const_iterator = typename std::vector<value_type>::const_iterator;

    void insert(const key_type& key, const value_ref& value) {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), key.key(),
                                 [](const value_type& e, unsigned k) { return e.key.key() < k; });
      if (it == entries_.end() || it->key.key() != key.key())
        it = entries_.insert(it, value_type{key, {}});
      it->val.push_back(value);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<value_type> entries_;
  };

}  // namespace edm

#endif
