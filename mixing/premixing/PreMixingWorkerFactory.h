#ifndef MIXING_PREMIXING_PREMIXINGWORKERFACTORY_H
#define MIXING_PREMIXING_PREMIXINGWORKERFACTORY_H

// Pre-mixing workers by name ("workerType"). A maker takes the worker's parameter set, a
// producer-registration collector and the module's consumes collector (as a temporary):
//
//   EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, PreMixingVexelWorker, "PreMixingVexelWorker");

#include "mixing/premixing/PreMixingWorker.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

using PreMixingWorkerFactory = edmplugin::PluginFactory<PreMixingWorker*(
    const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&&)>;
EDM_DECLARE_PLUGIN_FACTORY(PreMixingWorkerFactory);

#endif
