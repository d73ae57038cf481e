#ifndef PLATFORM_FRAMEWORK_EVENT_H
#define PLATFORM_FRAMEWORK_EVENT_H

// One event as a module sees it: ids, the products read through tokens, and put.
//
//   edm::Handle<VexFrameCollection> digis;
//   event.getByToken(eeDigiToken_, digis);        // digis.isValid() tells whether it exists
//   event.put(std::move(cells), processorName);   // under the instance label
//
// Products are keyed by type, module label, instance label and process. A product that was not
// put gives an invalid handle; using it throws "ProductNotFound" naming type, label and instance.

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/framework/EDGetToken.h"
#include "platform/framework/EventID.h"
#include "platform/framework/Handle.h"
#include "platform/framework/ModuleBase.h"

namespace edm {

  struct ProductDescription {
    std::type_index type;
    std::string typeName;
    std::string moduleLabel;
    std::string instance;
    std::string process;
  };

  // Every product the job's modules declared, indexed once at start.
  class ProductRegistry {
  public:
    unsigned add(ProductDescription d);
    const std::vector<ProductDescription>& products() const { return products_; }
    // Index of the product matching type and tag (empty process: any), or -1.
    int find(std::type_index type, const InputTag& tag) const;
    // Binds every consumes and produces declaration of a module to registry indices.
    void resolve(ModuleBase& module) const;
    const std::string& processName() const { return process_; }
    void setProcessName(std::string p) { process_ = std::move(p); }

  private:
    std::vector<ProductDescription> products_;
    std::string process_;
  };

  namespace detail {
    struct WrapperBase {
      virtual ~WrapperBase() = default;
    };
    template <typename T>
    struct Wrapper : WrapperBase {
      explicit Wrapper(std::unique_ptr<T> p) : product(std::move(p)) {}
      std::unique_ptr<T> product;
    };
  }  // namespace detail

  // The products of one event, one slot per registered product; reused from event to event.
  class EventPrincipal {
  public:
    EventPrincipal(const ProductRegistry* registry, StreamID stream);
    void reset(const EventID& id);
    const EventID& id() const { return id_; }
    StreamID streamID() const { return stream_; }
    const ProductRegistry& registry() const { return *registry_; }

    const detail::WrapperBase* slot(unsigned index) const { return slots_[index].get(); }
    void setSlot(unsigned index, std::unique_ptr<detail::WrapperBase> w) { slots_[index] = std::move(w); }

  private:
    const ProductRegistry* registry_;
    StreamID stream_;
    EventID id_;
    std::vector<std::unique_ptr<detail::WrapperBase>> slots_;
  };

  // A reference to a product of this event, possibly taken before the product is put.
  template <typename T>
  class RefProd {
  public:
    RefProd() = default;
    RefProd(const EventPrincipal* p, ProductID id) : principal_(p), id_(id) {}
    ProductID id() const { return id_; }
    bool isNull() const { return !id_.isValid(); }
    // The product, or null while it is not (yet) in the event.
    const T* get() const {
      if (!principal_ || !id_.isValid())
        return nullptr;
      auto* w = static_cast<const detail::Wrapper<T>*>(principal_->slot(id_.id() - 1));
      return w ? w->product.get() : nullptr;
    }
    const T* operator->() const { return get(); }
    const T& operator*() const { return *get(); }

  private:
    const EventPrincipal* principal_ = nullptr;
    ProductID id_;
  };

  namespace detail {
    std::string notFoundMessage(const std::string& typeName, const InputTag& tag, const char* why);
    [[noreturn]] void throwUndeclaredPut(const std::string& module, const std::string& typeName,
                                         const std::string& instance);
    [[noreturn]] void throwDoublePut(const std::string& module, const std::string& typeName,
                                     const std::string& instance);
  }  // namespace detail

  class Event {
  public:
    Event(EventPrincipal& principal, const ModuleBase& module) : principal_(principal), module_(module) {}

    const EventID& id() const { return principal_.id(); }
    StreamID streamID() const { return principal_.streamID(); }
    RunNumber_t run() const { return id().run(); }
    LuminosityBlockNumber_t luminosityBlock() const { return id().luminosityBlock(); }
    bool isRealData() const { return false; }
    // Every product of the event, for modules that handle products whatever their type (outputs).
    const EventPrincipal& principal() const { return principal_; }

    template <typename T>
    bool getByToken(EDGetTokenT<T> token, Handle<T>& handle) const {
      handle = getHandle(token);
      return handle.isValid();
    }
    template <typename T>
    Handle<T> getHandle(EDGetTokenT<T> token) const {
      const auto& c = module_.consumedProducts().at(token.index());
      if (c.productIndex < 0)
        return Handle<T>::failed(detail::notFoundMessage(c.typeName, c.tag, "no module of the job makes it"));
      auto* w = static_cast<const detail::Wrapper<T>*>(principal_.slot(c.productIndex));
      if (!w)
        return Handle<T>::failed(detail::notFoundMessage(c.typeName, c.tag, "it was not put in this event"));
      return Handle<T>(w->product.get(), ProductID(c.productIndex + 1));
    }
    // The product itself; throws ProductNotFound when missing.
    template <typename T>
    const T& get(EDGetTokenT<T> token) const {
      return *getHandle(token);
    }
    // Lookup by tag at call time (slower than a token; for code without a module constructor).
    template <typename T>
    bool getByLabel(const InputTag& tag, Handle<T>& handle) const {
      int index = principal_.registry().find(typeid(T), tag);
      const auto* w = index < 0 ? nullptr : static_cast<const detail::Wrapper<T>*>(principal_.slot(index));
      if (!w) {
        handle = Handle<T>::failed(detail::notFoundMessage(typeName<T>(), tag, "not in this event"));
        return false;
      }
      handle = Handle<T>(w->product.get(), ProductID(index + 1));
      return true;
    }

    template <typename T>
    OrphanHandle<T> put(std::unique_ptr<T> product, const std::string& instance = "") {
      return putAt<T>(indexOf<T>(instance), std::move(product), instance);
    }
    template <typename T>
    OrphanHandle<T> put(EDPutTokenT<T> token, std::unique_ptr<T> product) {
      const auto& p = module_.producedProducts().at(token.index());
      return putAt<T>(p.productIndex, std::move(product), p.instance);
    }
    template <typename T, typename... Args>
    OrphanHandle<T> emplace(EDPutTokenT<T> token, Args&&... args) {
      return put(token, std::make_unique<T>(std::forward<Args>(args)...));
    }
    template <typename T>
    RefProd<T> getRefBeforePut(const std::string& instance = "") {
      return RefProd<T>(&principal_, ProductID(indexOf<T>(instance) + 1));
    }

  private:
    template <typename T>
    int indexOf(const std::string& instance) const {
      for (const auto& p : module_.producedProducts())
        if (p.type == typeid(T) && p.instance == instance)
          return p.productIndex;
      detail::throwUndeclaredPut(module_.moduleLabel(), typeName<T>(), instance);
    }
    template <typename T>
    OrphanHandle<T> putAt(int index, std::unique_ptr<T> product, const std::string& instance) {
      if (principal_.slot(index))
        detail::throwDoublePut(module_.moduleLabel(), typeName<T>(), instance);
      // Products that keep an order (sorted collections) restore it as they enter the event.
      if constexpr (requires(T & t) { t.post_insert(); })
        product->post_insert();
      const T* raw = product.get();
      principal_.setSlot(index, std::make_unique<detail::Wrapper<T>>(std::move(product)));
      return OrphanHandle<T>(raw, ProductID(index + 1));
    }

    EventPrincipal& principal_;
    const ModuleBase& module_;
  };

  class Run {
  public:
    Run(RunNumber_t run) : run_(run) {}
    RunNumber_t run() const { return run_; }
    RunNumber_t id() const { return run_; }

  private:
    RunNumber_t run_;
  };

  class LuminosityBlock {
  public:
    LuminosityBlock(RunNumber_t run, LuminosityBlockNumber_t lumi) : run_(run), lumi_(lumi) {}
    RunNumber_t run() const { return run_; }
    LuminosityBlockNumber_t luminosityBlock() const { return lumi_; }
    LuminosityBlockNumber_t id() const { return lumi_; }

  private:
    RunNumber_t run_;
    LuminosityBlockNumber_t lumi_;
  };

}  // namespace edm

#endif
