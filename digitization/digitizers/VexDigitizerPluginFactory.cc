/*
 * Defines the registry in which section digitizers are found by name.
 */
#include "digitization/digitizers/VexDigitizerPluginFactory.h"

EDM_DEFINE_PLUGIN_FACTORY(VexDigitizerPluginFactory, "VexDigitizerPluginFactory");
