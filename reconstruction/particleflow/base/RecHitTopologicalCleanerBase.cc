/*
 * Defines the plug-in factory from which hit cleaners are created.
 */
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"

EDM_DEFINE_PLUGIN_FACTORY(RecHitTopologicalCleanerFactory, "RecHitTopologicalCleanerFactory");
