/*
 * Holds the one definition of the factory the header declares.
 */
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

EDM_DEFINE_PLUGIN_FACTORY(VexelTriggerNtupleFactory, "VexelTriggerNtupleFactory");
