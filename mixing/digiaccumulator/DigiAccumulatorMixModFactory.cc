/*
 * Turns an accumulator's parameter set into an object: it reads the plug-in name, asks the plug-in
 * factory for that name and hands ownership to the caller. The class holds no state of its own;
 * the registered makers live in the plug-in factory.
 */
#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"

#include <iostream>
#include <string>

#include "platform/framework/DebugMacros.h"
#include "platform/framework/Exception.h"

EDM_DEFINE_PLUGIN_FACTORY(DigiAccumulatorMixModPluginFactory, "DigiAccumulator");

namespace edm {

  const DigiAccumulatorMixModFactory DigiAccumulatorMixModFactory::singleInstance_;

  const DigiAccumulatorMixModFactory* DigiAccumulatorMixModFactory::get() { return &singleInstance_; }

  std::unique_ptr<DigiAccumulatorMixMod> DigiAccumulatorMixModFactory::makeDigiAccumulator(
      const ParameterSet& ps, ProducesCollector producer, ConsumesCollector& consumer) const {
    // Read before anything else, so a set without the name fails here with no trace line.
    const auto type = ps.getParameter<std::string>("accumulatorType");
    if (debugit() > 0)
      std::cerr << "DigiAccumulatorMixModFactory: digi_accumulator_type = " << type << std::endl;
    auto accumulator = DigiAccumulatorMixModPluginFactory::get()->create(type, ps, producer, consumer);
    // Null means that a maker ran and returned nothing; the trace then has the first line only.
    if (accumulator) {
      if (debugit() > 0)
        std::cerr << "DigiAccumulatorMixModFactory: created a Digi Accumulator " << type << std::endl;
      return accumulator;
    }
    throw Exception(errors::Configuration, "NoSourceModule")
        << "DigiAccumulator Factory:\n"
        << "Cannot find dig type from ParameterSet: " << type << "\n"
        << "Perhaps your source type is misspelled or is not an EDM Plugin?\n"
        << "Try running EdmPluginDump to obtain a list of available Plugins.";
  }

}  // namespace edm
