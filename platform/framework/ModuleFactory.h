#ifndef PLATFORM_FRAMEWORK_MODULEFACTORY_H
#define PLATFORM_FRAMEWORK_MODULEFACTORY_H

// What a module file needs to register its module with the job runner:
//
//   #include "platform/framework/ModuleFactory.h"
//
//   class MyProducer : public edm::stream::EDProducer<> { ... };
//   EDM_REGISTER_MODULE(MyProducer);                   // registered as "MyProducer"
//   EDM_REGISTER_MODULE_AS(vex::MyAnalyzer, "MyAnalyzer");
//
// A module with a static fillDescriptions(edm::ConfigurationDescriptions&) gets its described
// defaults shown by `ptomaine --describe NAME`.

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/detail/Worker.h"

// Registers a module under its class name, as a module maker and as a description filler.
#define EDM_REGISTER_MODULE(TYPE) EDM_REGISTER_MODULE_AS(TYPE, #TYPE)
// The same under a given name, for classes inside a namespace ("l1t::X" registered as "X").
#define EDM_REGISTER_MODULE_AS(TYPE, NAME)                               \
  EDM_REGISTER_PLUGIN(edm::ModuleFactory, edm::WorkerMaker<TYPE>, NAME); \
  EDM_REGISTER_PLUGIN(edm::ParameterDescriptionFactory, edm::DescriptionFiller<TYPE>, NAME)

#endif
