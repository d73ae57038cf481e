#ifndef MIXING_DIGIACCUMULATOR_DIGIACCUMULATORMIXMODFACTORY_H
#define MIXING_DIGIACCUMULATOR_DIGIACCUMULATORMIXMODFACTORY_H

// Creates digi accumulators by the name in "accumulatorType" from the plug-in factory
// "DigiAccumulator". A maker takes the accumulator's parameter set, a producer-registration
// collector and the module's consumes collector:
//
//   EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, VexDigiProducer, "VexDigiProducer");

#include <memory>

#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

using DigiAccumulatorMixModPluginFactory = edmplugin::PluginFactory<DigiAccumulatorMixMod*(
    const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&)>;
EDM_DECLARE_PLUGIN_FACTORY(DigiAccumulatorMixModPluginFactory);

namespace edm {

  class DigiAccumulatorMixModFactory {
  public:
    static const DigiAccumulatorMixModFactory* get();

    // The accumulator named by "accumulatorType", made from the whole parameter set. A maker
    // that yields nothing is the configuration error "NoSourceModule".
    std::unique_ptr<DigiAccumulatorMixMod> makeDigiAccumulator(const ParameterSet& ps, ProducesCollector producer,
                                                               ConsumesCollector& consumer) const;

    DigiAccumulatorMixModFactory(const DigiAccumulatorMixModFactory&) = delete;
    DigiAccumulatorMixModFactory& operator=(const DigiAccumulatorMixModFactory&) = delete;

  private:
    DigiAccumulatorMixModFactory() = default;
    static const DigiAccumulatorMixModFactory singleInstance_;
  };

}  // namespace edm

#endif
