#ifndef MIXING_PREMIXING_PREMIXINGDIGIACCUMULATORWORKER_H
#define MIXING_PREMIXING_PREMIXINGDIGIACCUMULATORWORKER_H

// A digi accumulator as a pre-mixing worker: the nested set "accumulator" names it
// ("accumulatorType") and configures it. Every event and bunch-crossing call goes to the
// accumulator; run and luminosity-block calls do not, and neither do the pile-up summaries.

#include <memory>

#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"
#include "mixing/premixing/PreMixingWorker.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"

class PreMixingDigiAccumulatorWorker : public PreMixingWorker {
public:
  PreMixingDigiAccumulatorWorker(const edm::ParameterSet& ps, edm::ProducesCollector producer,
                                 edm::ConsumesCollector&& iC);
  ~PreMixingDigiAccumulatorWorker() override;

  void initializeEvent(const edm::Event& event, const edm::EventSetup& setup) override;
  void initializeBunchCrossing(const edm::Event& event, const edm::EventSetup& setup, int bunchCrossing) override;
  void finalizeBunchCrossing(edm::Event& event, const edm::EventSetup& setup, int bunchCrossing) override;
  void addSignals(const edm::Event& event, const edm::EventSetup& setup) override;
  void addPileups(const edm::PileUpEventPrincipal& pileup, const edm::EventSetup& setup) override;
  void put(edm::Event& event, const edm::EventSetup& setup, const std::vector<PileupSummaryInfo>&, int) override;

private:
  std::unique_ptr<DigiAccumulatorMixMod> accumulator_;
};

#endif
