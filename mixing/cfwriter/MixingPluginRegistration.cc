// The framework modules of the mixing subsystem.
#include "mixing/cfwriter/CFWriter.h"
#include "mixing/mixingtodb/Mixing2DB.h"
#include "mixing/testanalyzers/InputAnalyzer.h"
#include "mixing/testanalyzers/TestMix.h"
#include "mixing/testanalyzers/TestMixedSource.h"
#include "platform/framework/ModuleFactory.h"

EDM_REGISTER_MODULE_AS(edm::CFWriter, "CFWriter");
EDM_REGISTER_MODULE(Mixing2DB);
EDM_REGISTER_MODULE_AS(edm::TestMix, "TestMix");
EDM_REGISTER_MODULE_AS(edm::TestMixedSource, "TestMixedSource");
EDM_REGISTER_MODULE_AS(edm::InputAnalyzer, "InputAnalyzer");
