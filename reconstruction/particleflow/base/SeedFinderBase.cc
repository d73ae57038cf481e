/*
 * Defines the plug-in factory from which seed finders are created.
 */
#include "reconstruction/particleflow/base/SeedFinderBase.h"

EDM_DEFINE_PLUGIN_FACTORY(SeedFinderFactory, "SeedFinderFactory");
