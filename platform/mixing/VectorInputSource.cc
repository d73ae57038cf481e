/*
 * Defines the plug-in factory for pile-up sources, the function that makes one from its parameter
 * set, and the argument check that implementations can call before reading.
 */
#include "platform/mixing/VectorInputSource.h"

#include "platform/framework/Exception.h"

EDM_DEFINE_PLUGIN_FACTORY(VectorInputSourceFactory, "VectorInputSource");

namespace edm {

  VectorInputSource::~VectorInputSource() = default;

  void VectorInputSource::checkRead(std::size_t index, const EventPrincipal& principal) const {
    // Compares addresses, not contents: an equal registry belonging to another source is refused
    // as well.
    if (&principal.registry() != &registry())
      throw Exception(errors::LogicError)
          << description() << ": the event principal to read into is not built on this source's registry";
    if (index >= size())
      throw Exception(errors::LogicError)
          << description() << ": event index " << index << " out of range (" << size() << " events)";
  }

  std::unique_ptr<VectorInputSource> makeVectorInputSource(const ParameterSet& ps) {
    const auto type = ps.getParameter<std::string>("type");
    // Checked first so that the error can name the parameter set's path.
    if (!VectorInputSourceFactory::get()->has(type))
      throw Exception(errors::Configuration)
          << ps.path() << ": no pile-up input of type '" << type << "' (is its plug-in loaded?)";
    return VectorInputSourceFactory::get()->create(type, ps);
  }

}  // namespace edm
