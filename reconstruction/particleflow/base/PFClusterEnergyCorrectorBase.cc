/*
 * Defines the plug-in factory from which energy correctors are created.
 */
#include "reconstruction/particleflow/base/PFClusterEnergyCorrectorBase.h"

EDM_DEFINE_PLUGIN_FACTORY(PFClusterEnergyCorrectorFactory, "PFClusterEnergyCorrectorFactory");
