// Registers the mixing subsystem's framework modules.

#include "mixing/mixingtodb/Mixing2DB.h"
#include "platform/framework/ModuleFactory.h"

EDM_REGISTER_MODULE(Mixing2DB);
