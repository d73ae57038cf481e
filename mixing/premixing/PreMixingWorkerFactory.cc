/*
 * Gives the factory declared in the header its definition.
 */
#include "mixing/premixing/PreMixingWorkerFactory.h"

EDM_DEFINE_PLUGIN_FACTORY(PreMixingWorkerFactory, "PreMixingWorkerFactory");
