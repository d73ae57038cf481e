#ifndef PLATFORM_DATAFORMATS_REF_H
#define PLATFORM_DATAFORMATS_REF_H

// A persistent reference to one element of a vector product: the product id and the element's
// key (its index in the vector).
//
//   edm::Handle<std::vector<reco::PFRecHit>> hits;        // from the event
//   edm::Ref<std::vector<reco::PFRecHit>> ref(hits, k);   // element k
//   float e = ref->energy();
//
// A reference made from a handle or from a container keeps the container; one made from a
// RefProd (a product not yet put) finds the product when it is followed. Following a null
// reference, or one whose key is past the end of its product, throws "InvalidReference"; one
// whose product is not (yet) in the event throws "ProductNotFound".

#include <cstddef>
#include <limits>

#include "platform/framework/Event.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Handle.h"

namespace edm {

  namespace detail {
    [[noreturn]] inline void throwRefKey(std::size_t key, std::size_t size, ProductID id) {
      throw Exception(errors::InvalidReference)
          << "reference to element " << key << " of product " << id.id() << ", which holds " << size << " elements";
    }
    [[noreturn]] inline void throwRefNull() {
      throw Exception(errors::InvalidReference) << "a null reference was followed";
    }
    [[noreturn]] inline void throwRefUnavailable(ProductID id) {
      throw Exception(errors::ProductNotFound) << "the product " << id.id() << " of a reference is not in the event";
    }
  }  // namespace detail

  template <typename C, typename T = typename C::value_type>
  class Ref {
  public:
    using key_type = unsigned int;
    using value_type = T;
    static constexpr key_type invalidKey() { return std::numeric_limits<key_type>::max(); }

    Ref() = default;
    Ref(const Handle<C>& handle, key_type key) : container_(handle.product()), id_(handle.id()), key_(key) {}
    Ref(const OrphanHandle<C>& handle, key_type key) : container_(handle.product()), id_(handle.id()), key_(key) {}
    Ref(const RefProd<C>& prod, key_type key) : prod_(prod), id_(prod.id()), key_(key) {}
    // Element `key` of a container held outside the event (transient collections, tests).
    Ref(const C* container, key_type key, ProductID id = ProductID()) : container_(container), id_(id), key_(key) {}

    key_type key() const { return key_; }
    key_type index() const { return key_; }
    ProductID id() const { return id_; }
    bool isNull() const { return key_ == invalidKey(); }
    bool isNonnull() const { return !isNull(); }
    bool isAvailable() const { return !isNull() && product() != nullptr; }

    // The container the reference points into; null while it is not available.
    const C* product() const { return container_ ? container_ : prod_.get(); }

    const T* get() const {
      if (isNull())
        detail::throwRefNull();
      const C* c = product();
      if (!c)
        detail::throwRefUnavailable(id_);
      if (key_ >= c->size())
        detail::throwRefKey(key_, c->size(), id_);
      return &(*c)[key_];
    }
    const T* operator->() const { return get(); }
    const T& operator*() const { return *get(); }

    bool operator==(const Ref& o) const { return key_ == o.key_ && id_ == o.id_ && product() == o.product(); }

  private:
    const C* container_ = nullptr;
    RefProd<C> prod_;
    ProductID id_;
    key_type key_ = invalidKey();
  };

}  // namespace edm

#endif
