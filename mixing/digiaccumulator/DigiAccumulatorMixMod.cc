/*
 * Gives the optional calls of an accumulator bodies that do nothing, so a derived class has to
 * write only the four pure virtual ones and overrides the rest when it needs them.
 */
#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"

#include <iostream>

DigiAccumulatorMixMod::DigiAccumulatorMixMod() = default;
DigiAccumulatorMixMod::~DigiAccumulatorMixMod() = default;

void DigiAccumulatorMixMod::initializeBunchCrossing(const edm::Event&, const edm::EventSetup&, int) {}
void DigiAccumulatorMixMod::finalizeBunchCrossing(edm::Event&, const edm::EventSetup&, int) {}
void DigiAccumulatorMixMod::beginRun(const edm::Run&, const edm::EventSetup&) {}
void DigiAccumulatorMixMod::endRun(const edm::Run&, const edm::EventSetup&) {}
void DigiAccumulatorMixMod::beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) {}
void DigiAccumulatorMixMod::endLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) {}

// The lists are non-const references, yet the default leaves them as they were.
void DigiAccumulatorMixMod::StorePileupInformation(std::vector<int>&, std::vector<int>&, std::vector<float>&,
                                                   std::vector<edm::EventID>&, int) {}

// Each call allocates, so a caller that drops the pointer leaks a record.
MixedPileupRecord* DigiAccumulatorMixMod::getEventPileupInfo() {
  std::cout << " You must override the virtual functions in DigiAccumulatorMixMod in"
            << "order to access PileupInformation.  Returning empty object." << std::endl;
  return new MixedPileupRecord();
}
