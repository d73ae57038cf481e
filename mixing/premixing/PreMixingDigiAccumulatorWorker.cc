/*
 * Adapts a digi accumulator to the worker interface: signal and pile-up events both go to
 * accumulate, in different overloads, and put becomes finalizeEvent. The adapter has no state
 * besides the accumulator and checks no call order, so it depends on the caller to initialize,
 * feed and finalize in turn.
 */
#include "mixing/premixing/PreMixingDigiAccumulatorWorker.h"

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "mixing/premixing/PreMixingWorkerFactory.h"

// The accumulator gets the module's own collectors, so what it produces and consumes is declared
// on behalf of the pre-mixing module.
PreMixingDigiAccumulatorWorker::PreMixingDigiAccumulatorWorker(const edm::ParameterSet& ps,
                                                               edm::ProducesCollector producer,
                                                               edm::ConsumesCollector&& iC)
    : accumulator_(edm::DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(
          ps.getParameter<edm::ParameterSet>("accumulator"), producer, iC)) {}

PreMixingDigiAccumulatorWorker::~PreMixingDigiAccumulatorWorker() = default;

void PreMixingDigiAccumulatorWorker::initializeEvent(const edm::Event& event, const edm::EventSetup& setup) {
  accumulator_->initializeEvent(event, setup);
}

// PreMixingModule makes this call once per active input source, so one crossing number can arrive
// more than once in an event.
void PreMixingDigiAccumulatorWorker::initializeBunchCrossing(const edm::Event& event, const edm::EventSetup& setup,
                                                             int bunchCrossing) {
  accumulator_->initializeBunchCrossing(event, setup, bunchCrossing);
}

void PreMixingDigiAccumulatorWorker::finalizeBunchCrossing(edm::Event& event, const edm::EventSetup& setup,
                                                           int bunchCrossing) {
  accumulator_->finalizeBunchCrossing(event, setup, bunchCrossing);
}

void PreMixingDigiAccumulatorWorker::addSignals(const edm::Event& event, const edm::EventSetup& setup) {
  accumulator_->accumulate(event, setup);
}

// This overload also needs a stream id, which comes from the principal wrapped in the pile-up
// event.
void PreMixingDigiAccumulatorWorker::addPileups(const edm::PileUpEventPrincipal& pileup, const edm::EventSetup& setup) {
  accumulator_->accumulate(pileup, setup, pileup.principal().streamID());
}

// The bunch spacing is dropped here along with the summaries. The event is passed as non-const, so
// the accumulator can still put products into it.
void PreMixingDigiAccumulatorWorker::put(edm::Event& event, const edm::EventSetup& setup,
                                         const std::vector<PileupSummaryInfo>&, int) {
  accumulator_->finalizeEvent(event, setup);
}

EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, PreMixingDigiAccumulatorWorker, "PreMixingDigiAccumulatorWorker");
