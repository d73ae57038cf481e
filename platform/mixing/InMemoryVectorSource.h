#ifndef PLATFORM_MIXING_INMEMORYVECTORSOURCE_H
#define PLATFORM_MIXING_INMEMORYVECTORSOURCE_H

// Pile-up events built in code and kept in memory (tests and small studies).
//
//   auto source = std::make_shared<edm::InMemoryVectorSource>();
//   const unsigned hits = source->declare<std::vector<PCaloHit>>("g4SimHits", "VexelHitsEE");
//   const std::size_t e = source->addEvent(edm::EventID(1, 1, 1));
//   source->put(e, hits, std::vector<PCaloHit>{...});
//
// A source published under a name is also made by the factory, so that jobs can name it:
//   edm::InMemoryVectorSource::publish("minbias", source);
//   ... "input": { "type": "InMemoryVectorSource", "name": "minbias" } ...
// Declare every product before reading events (principals are sized by the registry).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixing/VectorInputSource.h"

namespace edm {

  class InMemoryVectorSource : public VectorInputSource {
  public:
    explicit InMemoryVectorSource(std::string process = "SIM");

    template <typename T>
    unsigned declare(const std::string& label, const std::string& instance = "") {
      return registry_.add({typeid(T), typeName<T>(), label, instance, registry_.processName()});
    }
    std::size_t addEvent(const EventID& id);
    template <typename T>
    void put(std::size_t event, unsigned product, T value) {
      auto shared = std::make_shared<const T>(std::move(value));
      events_.at(event).products.push_back(
          {product, [shared] { return std::make_unique<detail::Wrapper<T>>(std::make_unique<T>(*shared)); }});
    }

    const ProductRegistry& registry() const override { return registry_; }
    std::size_t size() const override { return events_.size(); }
    void readEvent(std::size_t index, EventPrincipal& principal) const override;
    std::string description() const override { return "in-memory pile-up events"; }

    static void publish(const std::string& name, std::shared_ptr<const InMemoryVectorSource> source);
    static void withdraw(const std::string& name);
    static std::shared_ptr<const InMemoryVectorSource> published(const std::string& name);

  private:
    struct Product {
      unsigned index;
      std::function<std::unique_ptr<detail::WrapperBase>()> copy;
    };
    struct StoredEvent {
      EventID id;
      std::vector<Product> products;
    };
    ProductRegistry registry_;
    std::vector<StoredEvent> events_;
  };

}  // namespace edm

#endif
