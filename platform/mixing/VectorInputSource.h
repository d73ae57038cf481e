#ifndef PLATFORM_MIXING_VECTORINPUTSOURCE_H
#define PLATFORM_MIXING_VECTORINPUTSOURCE_H

// A store of pile-up events read by index: the pile-up source reads the events it mixes from one.
//
// Every event has the products of `registry()`; `readEvent` fills an event principal built on that
// registry (EventPrincipal(&source.registry(), stream)) with event `index` (0 <= index < size()),
// replacing what the principal held. `readEvent` is const and may be called from several threads at
// once. Errors (a damaged file, an index out of range) are thrown as edm::Exception naming the
// source and the event.
//
// Implementations register in the factory "VectorInputSource" under their type name:
//   EDM_REGISTER_PLUGIN(VectorInputSourceFactory, EventFileVectorSource, "EventFileVectorSource");
// and are made from a parameter set whose "type" names them:
//   auto source = edm::makeVectorInputSource(ps);   // ps: { "type": "EventFileVectorSource", ... }

#include <cstddef>
#include <memory>
#include <string>

#include "platform/framework/Event.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

namespace edm {

  class VectorInputSource {
  public:
    virtual ~VectorInputSource();
    virtual const ProductRegistry& registry() const = 0;
    virtual std::size_t size() const = 0;
    virtual void readEvent(std::size_t index, EventPrincipal& principal) const = 0;
    // A short text naming the source in messages (a file name, say).
    virtual std::string description() const = 0;

  protected:
    // Throws LogicError unless the principal is built on this source's registry and index < size().
    void checkRead(std::size_t index, const EventPrincipal& principal) const;
  };

  // Made from the parameter set of the source (its "type" entry names the implementation).
  std::unique_ptr<VectorInputSource> makeVectorInputSource(const ParameterSet& ps);

}  // namespace edm

using VectorInputSourceFactory = edmplugin::PluginFactory<edm::VectorInputSource*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(VectorInputSourceFactory);

#endif
