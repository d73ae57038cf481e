#ifndef MIXING_DIGIACCUMULATOR_DIGIACCUMULATORMIXMOD_H
#define MIXING_DIGIACCUMULATOR_DIGIACCUMULATORMIXMOD_H

// A digitizer driven by a mixing module. Per event: initializeEvent, accumulate with the signal
// event, then for every bunch crossing that has pile-up initializeBunchCrossing, accumulate with
// each pile-up event of that crossing and finalizeBunchCrossing, and at the end finalizeEvent,
// which puts the products. Bunch-crossing, run and luminosity-block calls and the pile-up
// information default to doing nothing.

#include <vector>

#include "mixing/digiaccumulator/MixedPileupRecord.h"
#include "platform/framework/Event.h"
#include "platform/framework/EventID.h"
#include "platform/framework/EventSetup.h"

namespace edm {
  class PileUpEventPrincipal;
}

class DigiAccumulatorMixMod {
public:
  DigiAccumulatorMixMod();
  DigiAccumulatorMixMod(const DigiAccumulatorMixMod&) = delete;
  DigiAccumulatorMixMod& operator=(const DigiAccumulatorMixMod&) = delete;
  virtual ~DigiAccumulatorMixMod();

  virtual void initializeEvent(const edm::Event& event, const edm::EventSetup& setup) = 0;
  virtual void accumulate(const edm::Event& event, const edm::EventSetup& setup) = 0;
  virtual void accumulate(const edm::PileUpEventPrincipal& event, const edm::EventSetup& setup,
                          const edm::StreamID& stream) = 0;
  virtual void finalizeEvent(edm::Event& event, const edm::EventSetup& setup) = 0;

  virtual void initializeBunchCrossing(const edm::Event& event, const edm::EventSetup& setup, int bunchCrossing);
  virtual void finalizeBunchCrossing(edm::Event& event, const edm::EventSetup& setup, int bunchCrossing);
  virtual void beginRun(const edm::Run& run, const edm::EventSetup& setup);
  virtual void endRun(const edm::Run& run, const edm::EventSetup& setup);
  virtual void beginLuminosityBlock(const edm::LuminosityBlock& lumi, const edm::EventSetup& setup);
  virtual void endLuminosityBlock(const edm::LuminosityBlock& lumi, const edm::EventSetup& setup);

  // The event's pile-up information from the mixing module; ignored by default.
  virtual void StorePileupInformation(std::vector<int>& numInteractionList, std::vector<int>& bunchCrossingList,
                                      std::vector<float>& trueInteractionList, std::vector<edm::EventID>& eventList,
                                      int bunchSpacing);
  // A new record owned by the caller; the default prints a notice and returns an empty record.
  virtual MixedPileupRecord* getEventPileupInfo();
};

#endif
