/*
 * Defines the worker factory under the name that the header declares.
 */
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerBaseClass.h"

EDM_DEFINE_PLUGIN_FACTORY(VexelUncalibRecHitWorkerFactory, "VexelUncalibRecHitWorkerFactory");
