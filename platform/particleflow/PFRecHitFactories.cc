/*
 * Defines, once for the program, the plugin factories of hit creators and navigators.
 */
#include "platform/particleflow/PFRecHitCreatorBase.h"
#include "platform/particleflow/PFRecHitNavigatorBase.h"

EDM_DEFINE_PLUGIN_FACTORY(PFRecHitFactory, "PFRecHitFactory");
EDM_DEFINE_PLUGIN_FACTORY(PFRecHitNavigationFactory, "PFRecHitNavigationFactory");
