#ifndef PLATFORM_FRAMEWORK_EVENTSETUP_H
#define PLATFORM_FRAMEWORK_EVENTSETUP_H

// Event setup: conditions and geometry, found by record type and product type (and a label).
//
//   auto token = esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>();
//   const auto& geometry = setup.getData(token);
//   edm::ESHandle<CaloGeometry> calo;
//   setup.get<CaloGeometryRecord>().get(calo);
//
// Products are made by event-setup producers (ESProducer.h) on first request, once for the job,
// and shared read-only by all streams. A missing product throws when it is asked for.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/InputTag.h"
#include "platform/framework/ModuleContext.h"
#include "platform/framework/TypeName.h"

namespace edm {

  template <typename T>
  class ESHandle {
  public:
    ESHandle() = default;
    explicit ESHandle(const T* p) : product_(p) {}
    static ESHandle failed(std::string why) {
      ESHandle h;
      h.whyFailed_ = std::make_shared<std::string>(std::move(why));
      return h;
    }
    bool isValid() const { return product_ != nullptr; }
    const T* product() const {
      if (!product_)
        throw Exception(errors::ProductNotFound)
            << (whyFailed_ ? *whyFailed_ : std::string("empty event-setup handle"));
      return product_;
    }
    const T* operator->() const { return product(); }
    const T& operator*() const { return *product(); }

  private:
    const T* product_ = nullptr;
    std::shared_ptr<std::string> whyFailed_;
  };

  template <typename T, typename R>
  class ESGetToken {
  public:
    ESGetToken() = default;
    explicit ESGetToken(ESInputTag tag) : tag_(std::move(tag)), initialized_(true) {}
    const ESInputTag& tag() const { return tag_; }
    bool isInitialized() const { return initialized_; }

  private:
    ESInputTag tag_;
    bool initialized_ = false;
  };

  class EventSetupImpl;

  // Common part of every record: product access by type and label.
  class ESRecordBase {
  public:
    explicit ESRecordBase(const EventSetupImpl* impl, std::type_index record) : impl_(impl), record_(record) {}
    const EventSetupImpl* impl() const { return impl_; }
    // Changes whenever the record's products may have changed (never 0); see ESWatcher.h.
    unsigned long long cacheIdentifier() const;

  protected:
    const void* find(std::type_index type, const std::string& typeName, const std::string& label,
                     std::string* whyNot) const;
    const EventSetupImpl* impl_;
    std::type_index record_;
  };

  // Records are empty types deriving from ESRecord<Self>.
  template <typename Self>
  class ESRecord : public ESRecordBase {
  public:
    ESRecord() : ESRecordBase(nullptr, typeid(Self)) {}
    void setImpl(const EventSetupImpl* impl) { impl_ = impl; }

    template <typename T>
    void get(ESHandle<T>& handle) const {
      get("", handle);
    }
    template <typename T>
    void get(const std::string& label, ESHandle<T>& handle) const {
      handle = getHandleFor<T>(label);
      handle.product();  // a missing product throws here
    }
    template <typename T>
    const T& getData(const ESGetToken<T, Self>& token) const {
      return *getHandle(token).product();
    }
    template <typename T>
    ESHandle<T> getHandle(const ESGetToken<T, Self>& token) const {
      return getHandleFor<T>(token.tag().data());
    }
    template <typename R>
    R getRecord() const {
      R r;
      r.setImpl(impl_);
      return r;
    }

  private:
    template <typename T>
    ESHandle<T> getHandleFor(const std::string& label) const {
      // Modules look products up every event: the type's name (a demangled string) is made only
      // to say why a product is missing.
      if (const void* p = find(typeid(T), std::string(), label, nullptr))
        return ESHandle<T>(static_cast<const T*>(p));
      std::string why;
      find(typeid(T), typeName<T>(), label, &why);
      return ESHandle<T>::failed(why);
    }
  };

  class EventSetup {
  public:
    explicit EventSetup(const EventSetupImpl* impl) : impl_(impl) {}

    template <typename R>
    R get() const {
      R r;
      r.setImpl(impl_);
      return r;
    }
    template <typename T, typename R>
    const T& getData(const ESGetToken<T, R>& token) const {
      return get<R>().getData(token);
    }
    template <typename T, typename R>
    ESHandle<T> getHandle(const ESGetToken<T, R>& token) const {
      return get<R>().getHandle(token);
    }
    template <typename T, typename R>
    bool tryToGet(const ESGetToken<T, R>& token, ESHandle<T>& h) const {
      h = getHandle(token);
      return h.isValid();
    }
    const EventSetupImpl* impl() const { return impl_; }

    // The record, after checking that some producer makes a product of it: a record nobody
    // makes throws "NoRecord" naming it.
    template <typename R>
    R getRecordChecked() const;

  private:
    const EventSetupImpl* impl_;
  };

  class ESProducer;

  // Owns the event-setup producers and the products; products are made lazily, once.
  class EventSetupImpl {
  public:
    EventSetupImpl();
    ~EventSetupImpl();
    EventSetupImpl(const EventSetupImpl&) = delete;
    EventSetupImpl& operator=(const EventSetupImpl&) = delete;

    // Takes a producer and the products it declared.
    void add(std::unique_ptr<ESProducer> producer, const std::string& producerLabel = "");

    // Puts a ready-made product (tests, or data built outside a producer).
    template <typename R, typename T>
    void put(std::shared_ptr<const T> product, const std::string& label = "") {
      addMaker(typeid(R), typeName<R>(), typeid(T), typeName<T>(), label, "",
               [p = std::move(product)](const EventSetupImpl&) { return std::shared_ptr<const void>(p); });
    }
    template <typename R, typename T>
    void put(std::unique_ptr<T> product, const std::string& label = "") {
      put<R, T>(std::shared_ptr<const T>(std::move(product)), label);
    }

    EventSetup eventSetup() const { return EventSetup(this); }

    // Products are made once per event setup, so one identifier, unique among the event setups
    // of the process and never 0, serves all its records.
    unsigned long long cacheIdentifier() const { return cacheIdentifier_; }

    using Maker = std::function<std::shared_ptr<const void>(const EventSetupImpl&)>;
    void addMaker(std::type_index record, std::string recordName, std::type_index type, std::string typeName,
                  std::string label, std::string producerLabel, Maker maker);

    // Whether some producer (or put product) belongs to the record.
    bool hasRecord(std::type_index record) const;

    // Null when missing; `whyNot` then says what was looked for and what exists.
    const void* find(std::type_index record, std::type_index type, const std::string& typeName,
                     const std::string& label, std::string* whyNot) const;

  private:
    struct Entry;
    struct Key {
      std::type_index record, type;
      std::string label;
      bool operator==(const Key&) const = default;
    };
    struct KeyHash {
      std::size_t operator()(const Key& k) const;
    };
    unsigned long long cacheIdentifier_;
    std::vector<std::unique_ptr<ESProducer>> producers_;
    std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash> entries_;
  };

  inline unsigned long long ESRecordBase::cacheIdentifier() const { return impl_ ? impl_->cacheIdentifier() : 0; }

  inline const void* ESRecordBase::find(std::type_index type, const std::string& typeName, const std::string& label,
                                        std::string* whyNot) const {
    if (!impl_) {
      if (whyNot)
        *whyNot = "record used outside an event setup";
      return nullptr;
    }
    return impl_->find(record_, type, typeName, label, whyNot);
  }

  template <typename R>
  R EventSetup::getRecordChecked() const {
    if (!impl_ || !impl_->hasRecord(typeid(R)))
      throw vyr::Exception("NoRecord") << "the event setup has no record " << typeName<R>()
                                       << " (no event-setup producer makes any of its products)";
    return get<R>();
  }

}  // namespace edm

#endif
