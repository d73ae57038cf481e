#ifndef PLATFORM_DATAFORMATS_PTR_H
#define PLATFORM_DATAFORMATS_PTR_H

// A persistent reference to one element of an event product: the product id and the element's
// key (its index in the product; for a BXVector the flat index over all crossings).
//
//   edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;   // from the event
//   edm::Ptr<l1t::VexelTriggerCell> cell(cells, k);      // element k (flat index)
//   double mip = cell->mipPt();
//
// The element is found once, when the reference is made from a handle (a key past the end of
// the product throws "InvalidReference"), and kept, so that following a reference costs one
// load. A reference made only from a product id and a key, whose product is not available,
// throws "ProductNotFound" when it is followed. The null reference (default-constructed) has no
// product, no element and the invalid key; following it throws "InvalidReference".
//
// Two references are equal when they name the same key of the same product; references that
// carry no product id (made from a bare container) are told apart by the element they point to.

#include <cstddef>
#include <functional>
#include <limits>
#include <type_traits>

#include "platform/framework/Exception.h"
#include "platform/framework/Handle.h"

namespace edm {

  namespace detail {
    // Element `key` of a container with size() and operator[] (std::vector, BXVector, ...), or
    // an "InvalidReference" error when the key is past its end.
    template <typename T, typename C>
    const T* ptrElement(const C& container, std::size_t key, ProductID id) {
      if (key >= static_cast<std::size_t>(container.size()))
        throw Exception(errors::InvalidReference) << "reference to element " << key << " of product " << id.id()
                                                  << ", which holds " << container.size() << " elements";
      return &container[static_cast<typename C::size_type>(key)];
    }
  }  // namespace detail

  template <typename T>
  class Ptr {
  public:
    using key_type = unsigned long;
    using value_type = T;

    static constexpr key_type invalidKey() { return std::numeric_limits<key_type>::max(); }

    // The null reference.
    Ptr() = default;

    // Element `key` of the product behind the handle (an invalid handle throws its own
    // "ProductNotFound" error here).
    template <typename C>
    Ptr(const Handle<C>& handle, key_type key)
        : item_(detail::ptrElement<T>(*handle, key, handle.id())), id_(handle.id()), key_(key) {}
    template <typename C>
    Ptr(const OrphanHandle<C>& handle, key_type key)
        : item_(detail::ptrElement<T>(*checkedProduct(handle), key, handle.id())), id_(handle.id()), key_(key) {}
    // Element `key` of a container held outside the event (transient collections, tests).
    template <typename C>
    requires(!std::is_pointer_v<C>) Ptr(const C* container, key_type key, ProductID id = ProductID())
        : item_(container ? detail::ptrElement<T>(*container, key, id) : nullptr), id_(id), key_(key) {}
    // A reference whose element is already known.
    Ptr(ProductID id, const T* item, key_type key) : item_(item), id_(id), key_(key) {}
    // A reference to a product that is not available here: following it throws.
    Ptr(ProductID id, key_type key) : id_(id), key_(key) {}

    // The element; null for the null reference; "ProductNotFound" when the product of a
    // non-null reference is not available.
    const T* get() const {
      if (item_ || isNull())
        return item_;
      throwUnavailable();
    }
    const T* operator->() const { return checked(); }
    const T& operator*() const { return *checked(); }

    key_type key() const { return key_; }
    ProductID id() const { return id_; }
    bool isNull() const { return key_ == invalidKey(); }
    bool isNonnull() const { return !isNull(); }
    bool operator!() const { return isNull(); }
    explicit operator bool() const { return isNonnull(); }
    // Whether following the reference gives an element.
    bool isAvailable() const { return item_ != nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) {
      return a.id_ == b.id_ && a.key_ == b.key_ && (a.id_.isValid() || a.item_ == b.item_);
    }
    friend bool operator!=(const Ptr& a, const Ptr& b) { return !(a == b); }
    // Ordered by product, then key (then element, for references without a product id).
    friend bool operator<(const Ptr& a, const Ptr& b) {
      if (a.id_ != b.id_)
        return a.id_ < b.id_;
      if (a.key_ != b.key_)
        return a.key_ < b.key_;
      return !a.id_.isValid() && std::less<const T*>()(a.item_, b.item_);
    }

  private:
    template <typename C>
    static const C* checkedProduct(const OrphanHandle<C>& h) {
      if (!h.isValid())
        throw Exception(errors::ProductNotFound) << "reference made from an empty put handle";
      return h.product();
    }
    const T* checked() const {
      if (item_)
        return item_;
      if (isNull())
        throw Exception(errors::InvalidReference) << "null reference followed";
      throwUnavailable();
    }
    [[noreturn]] void throwUnavailable() const {
      throw Exception(errors::ProductNotFound)
          << "reference to element " << key_ << " of product " << id_.id() << ", which is not available";
    }

    const T* item_ = nullptr;
    ProductID id_;
    key_type key_ = invalidKey();
  };

}  // namespace edm

#endif
