/*
 * Defines the factory from which workers are created by name.
 */
#include "reconstruction/local/rechit/VexelRecHitWorkerBaseClass.h"

EDM_DEFINE_PLUGIN_FACTORY(VexelRecHitWorkerFactory, "VexelRecHitWorkerFactory");
