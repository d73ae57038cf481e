#ifndef PLATFORM_SIMULATION_TEST_PRODUCERHARNESS_H
#define PLATFORM_SIMULATION_TEST_PRODUCERHARNESS_H

// Runs a SimProducer's produce on an event of its own, as the simulation module "sim" would, and
// reads back what it put.

#include <memory>
#include <string>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/simulation/SimWatcher.h"

namespace simtest {

  class ProducerHarness {
  public:
    explicit ProducerHarness(const SimProducer& producer) {
      module_.setModuleDescription("sim", "BoxSimProducer");
      registry_.setProcessName("TEST");
      producer.registerProducts(module_.producesCollector());
      for (const auto& p : module_.producedProducts())
        registry_.add({p.type, p.typeName, "sim", p.instance, "TEST"});
      registry_.resolve(module_);
    }
    // A fresh event, produced into by `producer`.
    void produce(SimProducer& producer) {
      principal_ = std::make_unique<edm::EventPrincipal>(&registry_, edm::StreamID(0));
      principal_->reset(edm::EventID(1, 1, 1));
      edm::Event event(*principal_, module_);
      producer.produce(event, edm::EventSetup(nullptr));
    }
    template <typename T>
    const T* get(const std::string& instance) const {
      const int i = registry_.find(typeid(T), edm::InputTag("sim", instance));
      if (i < 0 || !principal_ || !principal_->slot(i))
        return nullptr;
      return static_cast<const edm::detail::Wrapper<T>*>(principal_->slot(i))->product.get();
    }
    const edm::ProductRegistry& registry() const { return registry_; }

  private:
    edm::ModuleBase module_;
    edm::ProductRegistry registry_;
    std::unique_ptr<edm::EventPrincipal> principal_;
  };

}  // namespace simtest

#endif
