#ifndef DIGITIZATION_DIGIPRODUCER_VEXDIGIPRODUCER_H
#define DIGITIZATION_DIGIPRODUCER_VEXDIGIPRODUCER_H

// The digi accumulator of one Vexel section: forwards the mixing module's calls to the
// digitization driver it owns, with the random engine of the event's stream. With "premixStage1"
// it puts the accumulated charges (PVexSimAccumulator) instead of the digis (VexFrameCollection),
// under the driver's product label.

#include "mixing/digiaccumulator/DigiAccumulatorMixMod.h"
#include "platform/digitizer/VexDigitizer.h"
#include "platform/framework/ModuleBase.h"

class VexDigiProducer : public DigiAccumulatorMixMod {
public:
  VexDigiProducer(const edm::ParameterSet& ps, edm::ProducesCollector producer, edm::ConsumesCollector& iC);
  ~VexDigiProducer() override;

  void initializeEvent(const edm::Event& e, const edm::EventSetup& es) override;
  void accumulate(const edm::Event& e, const edm::EventSetup& es) override;
  void accumulate(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es, const edm::StreamID&) override;
  void finalizeEvent(edm::Event& e, const edm::EventSetup& es) override;

  const VexDigitizer& digitizer() const { return theDigitizer_; }
  CLHEP::HepRandomEngine* engine() const { return randomEngine_; }

private:
  bool premixStage1_;
  VexDigitizer theDigitizer_;
  CLHEP::HepRandomEngine* randomEngine_ = nullptr;
};

#endif
