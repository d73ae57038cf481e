// The framework modules of the mixing subsystem.
#include "mixing/cfwriter/CFWriter.h"
#include "platform/framework/ModuleFactory.h"

EDM_REGISTER_MODULE_AS(edm::CFWriter, "CFWriter");
