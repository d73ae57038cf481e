/*
 * Defines the factory that creates trigger geometries by name and stores each geometry's
 * configured name.
 */
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

EDM_DEFINE_PLUGIN_FACTORY(VexelTriggerGeometryFactory, "VexelTriggerGeometryFactory");

VexelTriggerGeometryBase::VexelTriggerGeometryBase(const edm::ParameterSet& conf)
    : name_(conf.getParameter<std::string>("TriggerGeometryName")) {}
