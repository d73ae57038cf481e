#ifndef DIGITIZATION_DIGITIZERS_VEXDIGITIZERPLUGINFACTORY_H
#define DIGITIZATION_DIGITIZERS_VEXDIGITIZERPLUGINFACTORY_H

// Section digitizers created by name from the digitizer's parameter set:
//   VexDigitizerPluginFactory::get()->create("VexEEDigitizer", pset)

#include "digitization/digitizers/VexDigitizerBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

using VexDigitizerPluginFactory = edmplugin::PluginFactory<VexDigitizerBase*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(VexDigitizerPluginFactory);

#endif
