// The framework modules of the mixing subsystem.
#include "mixing/cfwriter/CFWriter.h"
#include "mixing/mixingtodb/Mixing2DB.h"
#include "platform/framework/ModuleFactory.h"

EDM_REGISTER_MODULE_AS(edm::CFWriter, "CFWriter");
EDM_REGISTER_MODULE(Mixing2DB);
