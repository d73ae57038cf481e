#ifndef PLATFORM_SIMULATION_SIMWATCHER_H
#define PLATFORM_SIMULATION_SIMWATCHER_H

// Watchers look at the simulation through observer signals; producers among them also put
// products into the event once the event has been simulated.
//
// A producer declares its products in its constructor (`produces<std::vector<X>>("label")`);
// the simulation module registers them as its own and calls `produce` after each event.

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"

class SimWatcher {
public:
  virtual ~SimWatcher() = default;
  // Called at each run start of the simulation module, before the run's signals.
  virtual void beginRun(const edm::EventSetup&) {}
};

class SimProducer : public SimWatcher {
public:
  virtual void produce(edm::Event&, const edm::EventSetup&) = 0;

  // Declares the products with the simulation module.
  void registerProducts(edm::ProducesCollector collector) const {
    for (const auto& r : products_)
      r(collector);
  }
  std::size_t numberOfProducts() const { return products_.size(); }

protected:
  template <typename T>
  void produces(const std::string& instance = "") {
    products_.push_back([instance](edm::ProducesCollector c) { c.produces<T>(instance); });
  }

private:
  std::vector<std::function<void(edm::ProducesCollector)>> products_;
};

#endif
