#ifndef PLATFORM_FRAMEWORK_HANDLE_H
#define PLATFORM_FRAMEWORK_HANDLE_H

// Read access to an event product. A handle is valid when the product was found; using an
// invalid one throws edm::Exception of category ProductNotFound naming type, label and instance.

#include <memory>
#include <string>

#include "platform/framework/Exception.h"

namespace edm {

  // Identifies a product within one event (0: none).
  class ProductID {
  public:
    ProductID() = default;
    explicit ProductID(unsigned int index) : index_(index) {}
    unsigned int id() const { return index_; }
    bool isValid() const { return index_ != 0; }
    bool operator==(const ProductID&) const = default;
    auto operator<=>(const ProductID&) const = default;

  private:
    unsigned int index_ = 0;
  };

  namespace detail {
    [[noreturn]] void throwNotFound(const std::string& why);
  }

  template <typename T>
  class Handle {
  public:
    Handle() = default;
    Handle(const T* product, ProductID id) : product_(product), id_(id) {}
    // An invalid handle remembering why.
    static Handle failed(std::string why) {
      Handle h;
      h.whyFailed_ = std::make_shared<std::string>(std::move(why));
      return h;
    }

    bool isValid() const { return product_ != nullptr; }
    bool failedToGet() const { return whyFailed_ != nullptr; }
    const T* product() const {
      check();
      return product_;
    }
    const T* operator->() const { return product(); }
    const T& operator*() const { return *product(); }
    ProductID id() const { return id_; }
    void clear() { *this = Handle(); }

  private:
    void check() const {
      if (!product_)
        detail::throwNotFound(whyFailed_ ? *whyFailed_ : std::string("the handle was never filled"));
    }
    const T* product_ = nullptr;
    ProductID id_;
    std::shared_ptr<std::string> whyFailed_;
  };

  // What put returns: the product as it now sits in the event.
  template <typename T>
  class OrphanHandle {
  public:
    OrphanHandle() = default;
    OrphanHandle(const T* p, ProductID id) : product_(p), id_(id) {}
    bool isValid() const { return product_ != nullptr; }
    const T* product() const { return product_; }
    const T* operator->() const { return product_; }
    const T& operator*() const { return *product_; }
    ProductID id() const { return id_; }

  private:
    const T* product_ = nullptr;
    ProductID id_;
  };

}  // namespace edm

#endif
