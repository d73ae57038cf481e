#ifndef MIXING_PREMIXING_PREMIXINGWORKER_H
#define MIXING_PREMIXING_PREMIXINGWORKER_H

// One kind of product of the pre-mixing module: per event initializeEvent, addSignals with the
// signal event, then for each bunch crossing with pile-up initializeBunchCrossing, addPileups for
// each accepted pile-up event and finalizeBunchCrossing, and last put, which receives the pile-up
// summaries and the bunch spacing kept from the pile-up event. Run, luminosity-block and
// bunch-crossing calls do nothing by default; there is no end of a luminosity block.

#include <vector>

#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/mixing/PileUpEventPrincipal.h"

class PreMixingWorker {
public:
  PreMixingWorker() = default;
  PreMixingWorker(const PreMixingWorker&) = delete;
  PreMixingWorker& operator=(const PreMixingWorker&) = delete;
  virtual ~PreMixingWorker() = default;

  virtual void beginRun(const edm::Run&, const edm::EventSetup&) {}
  virtual void endRun() {}
  virtual void beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) {}
  virtual void initializeBunchCrossing(const edm::Event&, const edm::EventSetup&, int) {}
  virtual void finalizeBunchCrossing(edm::Event&, const edm::EventSetup&, int) {}

  virtual void initializeEvent(const edm::Event& event, const edm::EventSetup& setup) = 0;
  virtual void addSignals(const edm::Event& event, const edm::EventSetup& setup) = 0;
  virtual void addPileups(const edm::PileUpEventPrincipal& pileup, const edm::EventSetup& setup) = 0;
  virtual void put(edm::Event& event, const edm::EventSetup& setup, const std::vector<PileupSummaryInfo>& summaries,
                   int bunchSpacing) = 0;
};

#endif
