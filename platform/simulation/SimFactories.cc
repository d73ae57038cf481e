// The simulation framework's two factories: sensitive-detector makers and watcher makers.

#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/SimWatcherFactory.h"

EDM_DEFINE_PLUGIN_FACTORY(SensitiveDetectorPluginFactory, "SensitiveDetectorPluginFactory");
EDM_DEFINE_PLUGIN_FACTORY(SimWatcherFactory, "SimWatcherFactory");
