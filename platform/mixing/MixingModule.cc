#include "platform/mixing/MixingModule.h"

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"

namespace edm {

  MixingModule::MixingModule(const ParameterSet& ps)
      : bunchSpace_(ps.getUntrackedParameter<int>("bunchspace", 25)),
        minBunch_(ps.getUntrackedParameter<int>("minBunch", 0)),
        maxBunch_(ps.getUntrackedParameter<int>("maxBunch", 0)) {
    if (bunchSpace_ <= 0 || minBunch_ > 0 || maxBunch_ < 0)
      throw Exception(errors::Configuration)
          << ps.path() << ": bunchspace must be positive and the crossing window [minBunch, maxBunch] hold 0";
    const auto digitizers = ps.getParameter<ParameterSet>("digitizers");
    auto consumes = consumesCollector();
    for (const auto& name : digitizers.getParameterNames())
      accumulators_.push_back(DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(
          digitizers.getParameter<ParameterSet>(name), producesCollector(), consumes));
    for (int bx = minBunch_; bx <= maxBunch_; ++bx)
      crossings_.push_back({bx, {}});
  }

  MixingModule::~MixingModule() = default;

  void MixingModule::beginRun(const Run& run, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->beginRun(run, setup);
  }
  void MixingModule::beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->beginLuminosityBlock(lumi, setup);
  }
  void MixingModule::endLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->endLuminosityBlock(lumi, setup);
  }
  void MixingModule::endRun(const Run& run, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->endRun(run, setup);
  }

  void MixingModule::produce(Event& event, const EventSetup& setup) {
    initializeEvent(event, setup);
    addSignals(event, setup);
    doPileUp(event, setup);
    put(event, setup);
  }

  void MixingModule::initializeEvent(const Event& event, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->initializeEvent(event, setup);
  }

  void MixingModule::addSignals(const Event& event, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->accumulate(event, setup);
  }

  void MixingModule::doPileUp(Event& event, const EventSetup& setup) {
    for (const Crossing& crossing : crossings_) {
      if (crossing.events.empty())
        continue;
      for (auto& a : accumulators_)
        a->initializeBunchCrossing(event, setup, crossing.bunchCrossing);
      for (const EventPrincipal* pileUp : crossing.events) {
        const PileUpEventPrincipal principal(*pileUp, crossing.bunchCrossing, bunchSpace_);
        for (auto& a : accumulators_)
          a->accumulate(principal, setup, event.streamID());
      }
      for (auto& a : accumulators_)
        a->finalizeBunchCrossing(event, setup, crossing.bunchCrossing);
    }
  }

  void MixingModule::put(Event& event, const EventSetup& setup) {
    for (auto& a : accumulators_)
      a->finalizeEvent(event, setup);
  }

}  // namespace edm

EDM_REGISTER_MODULE_AS(edm::MixingModule, "MixingModule");
