#ifndef PLATFORM_SIMULATION_SIMWATCHERFACTORY_H
#define PLATFORM_SIMULATION_SIMWATCHERFACTORY_H

// The watcher factory: makers by name, each creating its watcher from the watcher's parameter
// set and connecting every observer interface of it to the thread's activity registry.
//
//   SIM_REGISTER_WATCHER(VexelTBMB);   // registered as "VexelTBMB"

#include <memory>

#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimWatcher.h"

class SimWatcherMakerBase {
public:
  virtual ~SimWatcherMakerBase() = default;
  // Creates the watcher; `producer` is set as well when the watcher is a SimProducer.
  virtual void make(const edm::ParameterSet& p, SimActivityRegistry& registry, std::shared_ptr<SimWatcher>& watcher,
                    std::shared_ptr<SimProducer>& producer) const = 0;
};

template <typename T>
class SimWatcherMaker : public SimWatcherMakerBase {
public:
  void make(const edm::ParameterSet& p, SimActivityRegistry& registry, std::shared_ptr<SimWatcher>& watcher,
            std::shared_ptr<SimProducer>& producer) const override {
    auto w = std::make_shared<T>(p);
    registry.connectAll(w.get());
    if constexpr (std::is_base_of_v<SimProducer, T>)
      producer = w;
    else
      producer.reset();
    watcher = w;
  }
};

using SimWatcherFactory = edmplugin::PluginFactory<SimWatcherMakerBase*()>;
EDM_DECLARE_PLUGIN_FACTORY(SimWatcherFactory);

#define SIM_REGISTER_WATCHER(TYPE) EDM_REGISTER_PLUGIN(SimWatcherFactory, SimWatcherMaker<TYPE>, #TYPE)

#endif
