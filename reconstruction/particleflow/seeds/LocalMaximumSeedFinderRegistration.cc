/*
 * Makes LocalMaximumSeedFinder available from SeedFinderFactory under its own class name.
 */
#include "reconstruction/particleflow/seeds/LocalMaximumSeedFinder.h"

EDM_REGISTER_PLUGIN(SeedFinderFactory, LocalMaximumSeedFinder, "LocalMaximumSeedFinder");
