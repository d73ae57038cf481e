/*
 * Defines the six plugin factories declared in the header, each under its own type name as a
 * string, through which processors are created by name.
 */
#include "trigger/frontend/base/VexelProcessorBase.h"

EDM_DEFINE_PLUGIN_FACTORY(VexelVFEProcessorBaseFactory, "VexelVFEProcessorBaseFactory");
EDM_DEFINE_PLUGIN_FACTORY(VexelConcentratorFactory, "VexelConcentratorFactory");
EDM_DEFINE_PLUGIN_FACTORY(VexelBackendLayer1Factory, "VexelBackendLayer1Factory");
EDM_DEFINE_PLUGIN_FACTORY(VexelBackendLayer2Factory, "VexelBackendLayer2Factory");
EDM_DEFINE_PLUGIN_FACTORY(VexelTowerMapFactory, "VexelTowerMapFactory");
EDM_DEFINE_PLUGIN_FACTORY(VexelTowerFactory, "VexelTowerFactory");
