/*
 * Gives modules the calls that declare their event data and event-setup needs, and keeps the event
 * data declarations for the framework to read. Each consumes or produces call appends an entry to
 * a list and returns a token holding that entry's position, so the two lists tie tokens to
 * products. Event-setup requests leave no entry, since their token carries the tag itself. The two
 * collector classes forward to a module, so helpers can declare into the same lists.
 */
#ifndef PLATFORM_FRAMEWORK_MODULEBASE_H
#define PLATFORM_FRAMEWORK_MODULEBASE_H

// What every module declares in its constructor: the products it reads (consumes), the
// event-setup products it reads (esConsumes) and the products it makes (produces). Plug-ins
// that read data receive the module's ConsumesCollector (and ProducesCollector) and declare
// through it on the module's behalf.

#include <string>
#include <typeindex>
#include <vector>

#include "platform/framework/EDGetToken.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/InputTag.h"
#include "platform/framework/ModuleContext.h"
#include "platform/framework/TypeName.h"

namespace edm {

  class ConsumesCollector;
  class ProducesCollector;

  class ModuleBase {
  public:
    // Virtual so that a module can be deleted through a ModuleBase pointer.
    virtual ~ModuleBase();

    template <typename T>
    EDGetTokenT<T> consumes(const InputTag& tag) {
      consumes_.push_back({typeid(T), typeName<T>(), tag, -1});
      // The token is the entry's position: the third call returns 2. Entries must therefore not be
      // removed or reordered once tokens exist. Repeated tags are not merged, so each call gets an
      // entry of its own.
      return EDGetTokenT<T>(static_cast<unsigned>(consumes_.size() - 1));
    }
    template <typename T>
    EDGetTokenT<T> mayConsume(const InputTag& tag) {
      // Recorded exactly like consumes(); nothing marks the entry as optional.
      return consumes<T>(tag);
    }
    template <typename T, typename R, Transition = Transition::Event>
    ESGetToken<T, R> esConsumes(const ESInputTag& tag = ESInputTag()) {
      return ESGetToken<T, R>(tag);
    }
    // Type-deduced form: `token_ = esConsumes();` with the token's type giving T and R.
    struct ESConsumesDeducer {
      ESInputTag tag;
      // T and R are deduced from the token type being converted to, so the result must go to a
      // declared ESGetToken; with `auto` it would stay a deducer.
      template <typename T, typename R>
      operator ESGetToken<T, R>() const {
        return ESGetToken<T, R>(tag);
      }
    };
    ESConsumesDeducer esConsumes() { return {ESInputTag()}; }
    ESConsumesDeducer esConsumes(const ESInputTag& tag) { return {tag}; }
    // Chosen when the only template argument is a transition, as in
    // esConsumes<Transition::BeginRun>(); the value itself is not used.
    template <Transition>
    ESConsumesDeducer esConsumes(const ESInputTag& tag = ESInputTag()) {
      return {tag};
    }

    template <typename T>
    EDPutTokenT<T> produces(const std::string& instance = "") {
      // Type and instance together identify a product, so one type may be declared under several
      // instances. The check comes before the append, so a rejected duplicate leaves the list
      // unchanged.
      for (const auto& p : produces_)
        if (p.type == typeid(T) && p.instance == instance)
          throw Exception(errors::Configuration)
              << "product " << typeName<T>() << " with instance '" << instance << "' declared twice";
      produces_.push_back({typeid(T), typeName<T>(), instance, -1});
      return EDPutTokenT<T>(static_cast<unsigned>(produces_.size() - 1));
    }

    ConsumesCollector consumesCollector();
    ProducesCollector producesCollector();

    // Shared resources a one-module asks for (serialisation is per module here, always).
    void usesResource(const std::string& name) { resources_.push_back(name); }
    void usesResource() {}

    // Label and type are empty until setModuleDescription() has run.
    const std::string& moduleLabel() const { return label_; }
    const std::string& moduleType() const { return type_; }

    // Filled by the framework.
    struct ConsumeEntry {
      std::type_index type;
      std::string typeName;
      InputTag tag;
      // Starts at -1, which is no valid position, until it is filled in.
      int productIndex;
    };
    struct ProduceEntry {
      std::type_index type;
      std::string typeName;
      std::string instance;
      int productIndex;
    };
    // A later declaration may reallocate the vector, so don't keep references to its entries while
    // modules can still declare.
    std::vector<ConsumeEntry>& consumedProducts() { return consumes_; }
    std::vector<ProduceEntry>& producedProducts() { return produces_; }
    const std::vector<ConsumeEntry>& consumedProducts() const { return consumes_; }
    const std::vector<ProduceEntry>& producedProducts() const { return produces_; }
    void setModuleDescription(std::string label, std::string type) {
      label_ = std::move(label);
      type_ = std::move(type);
    }

  private:
    std::vector<ConsumeEntry> consumes_;
    std::vector<ProduceEntry> produces_;
    std::vector<std::string> resources_;
    std::string label_, type_;
  };

  class ConsumesCollector {
  public:
    // The pointer is not owned: the module must outlive the collector and its copies, which all
    // declare into that one module.
    explicit ConsumesCollector(ModuleBase* m) : module_(m) {}
    template <typename T>
    EDGetTokenT<T> consumes(const InputTag& tag) {
      return module_->consumes<T>(tag);
    }
    template <typename T>
    EDGetTokenT<T> mayConsume(const InputTag& tag) {
      return module_->consumes<T>(tag);
    }
    template <typename T, typename R, Transition tr = Transition::Event>
    ESGetToken<T, R> esConsumes(const ESInputTag& tag = ESInputTag()) {
      return module_->esConsumes<T, R, tr>(tag);
    }
    // Builds the deducer directly, without touching the module, as there is nothing to record.
    ModuleBase::ESConsumesDeducer esConsumes(const ESInputTag& tag = ESInputTag()) { return {tag}; }
    template <Transition>
    ModuleBase::ESConsumesDeducer esConsumes(const ESInputTag& tag = ESInputTag()) {
      return {tag};
    }

  private:
    ModuleBase* module_;
  };

  class ProducesCollector {
  public:
    explicit ProducesCollector(ModuleBase* m) : module_(m) {}
    template <typename T>
    EDPutTokenT<T> produces(const std::string& instance = "") {
      return module_->produces<T>(instance);
    }

  private:
    ModuleBase* module_;
  };

  // Defined down here because the collectors are only forward-declared above ModuleBase and
  // returning one by value needs the complete class.
  inline ConsumesCollector ModuleBase::consumesCollector() { return ConsumesCollector(this); }
  inline ProducesCollector ModuleBase::producesCollector() { return ProducesCollector(this); }

}  // namespace edm

#endif
