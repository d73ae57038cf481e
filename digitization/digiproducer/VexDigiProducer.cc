/*
 * Each mixing call is passed on to the owned digitizer, between initializeEvent, which borrows the
 * stream's random engine, and finalizeEvent, which gives it up; the accumulate calls in between
 * rely on that pointer. The flag read in the constructor decides both the product type declared to
 * the framework and the accumulate variant called later, so the two have to change together.
 */
#include "digitization/digiproducer/VexDigiProducer.h"

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"

VexDigiProducer::VexDigiProducer(const edm::ParameterSet& ps, edm::ProducesCollector producer,
                                 edm::ConsumesCollector& iC)
    : premixStage1_(false), theDigitizer_(ps, iC) {
  premixStage1_ = ps.getParameter<bool>("premixStage1");
  if (premixStage1_)
    producer.produces<PVexSimAccumulator>(theDigitizer_.digiCollection());
  else
    producer.produces<VexFrameCollection>(theDigitizer_.digiCollection());
}

VexDigiProducer::~VexDigiProducer() = default;

void VexDigiProducer::initializeEvent(const edm::Event& e, const edm::EventSetup& es) {
  edm::Service<edm::RandomNumberGenerator> rng;
  randomEngine_ = &rng->getEngine(e.streamID());
  theDigitizer_.initializeEvent(e, es);
}

void VexDigiProducer::accumulate(const edm::Event& e, const edm::EventSetup& es) {
  if (premixStage1_)
    theDigitizer_.accumulate_forPreMix(e, es, randomEngine_);
  else
    theDigitizer_.accumulate(e, es, randomEngine_);
}

void VexDigiProducer::accumulate(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es, const edm::StreamID&) {
  if (premixStage1_)
    theDigitizer_.accumulate_forPreMix(e, es, randomEngine_);
  else
    theDigitizer_.accumulate(e, es, randomEngine_);
}

void VexDigiProducer::finalizeEvent(edm::Event& e, const edm::EventSetup& es) {
  theDigitizer_.finalizeEvent(e, es, randomEngine_);
  // Cleared after the driver's last use of it: the engine belongs to the service and is fetched
  // anew for the next event.
  randomEngine_ = nullptr;
}

EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, VexDigiProducer, "VexDigiProducer");
