#ifndef PLATFORM_FRAMEWORK_INPUTSOURCE_H
#define PLATFORM_FRAMEWORK_INPUTSOURCE_H

// A source of events that hold products, made by name from the job's "source" block:
//
//   "source": { "@type": "EventFileSource", "fileNames": [ "minbias.vxe" ] }
//
// The job runner adds the source's products to the job's product registry before the modules'
// products, then runs the source's events in their order (the event ids come from the source;
// runs and luminosity blocks follow the ids), and before the path of each event has the source
// fill its products into the event. Without a "source" block, or with "EmptySource", the runner
// numbers empty events itself.

#include <cstddef>

#include "platform/framework/Event.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

namespace edm {

  class InputSource {
  public:
    virtual ~InputSource();
    // Adds the products this source fills to the job's registry (once, before any read).
    virtual void registerProducts(ProductRegistry& registry) = 0;
    // Number of events the source holds.
    virtual std::size_t size() const = 0;
    // Id of event `index` (0 to size() - 1); the events come in increasing run and block order.
    virtual EventID eventID(std::size_t index) const = 0;
    // Puts the source's products of event `index` into the principal (already reset to its id).
    // Called from several streams at once.
    virtual void read(std::size_t index, EventPrincipal& principal) const = 0;
  };

  using InputSourceFactory = edmplugin::PluginFactory<InputSource*(const ParameterSet&)>;

}  // namespace edm

EDM_DECLARE_PLUGIN_FACTORY(edm::InputSourceFactory);

#define EDM_REGISTER_INPUT_SOURCE(TYPE) EDM_REGISTER_PLUGIN(edm::InputSourceFactory, TYPE, #TYPE)

#endif
