/*
 * Defines the plug-in factory from which position calculators are created.
 */
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"

EDM_DEFINE_PLUGIN_FACTORY(PFCPositionCalculatorFactory, "PFCPositionCalculatorFactory");
