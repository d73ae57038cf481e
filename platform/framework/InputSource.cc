/*
 * Defines the input source factory and the out-of-line destructor of InputSource.
 */
#include "platform/framework/InputSource.h"

EDM_DEFINE_PLUGIN_FACTORY(edm::InputSourceFactory, "InputSourceFactory");

namespace edm {
  InputSource::~InputSource() = default;
}  // namespace edm
