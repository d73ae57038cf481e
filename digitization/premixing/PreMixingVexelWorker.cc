// Pre-mixing stage 2 of one Vexel section: the signal event's stored accumulation
// (PVexSimAccumulator, "digiTagSig") and that of every accepted pre-mixed pile-up event
// ("pileInputTag") are added into the digitization driver, which at put digitizes them in one go
// with the stream's engine and puts the VexFrameCollection under its label.
//
//   "vexEE": { "workerType": "PreMixingVexelWorker", "digiTagSig": "mixSignal:EE",
//              "pileInputTag": "mix:EE", "@include": ".../VexEE_digitizer.json" }

#include "mixing/premixing/PreMixingWorkerFactory.h"
#include "platform/dataformats/PVexSimAccumulator.h"
#include "platform/digitizer/VexDigitizer.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"

class PreMixingVexelWorker : public PreMixingWorker {
public:
  PreMixingVexelWorker(const edm::ParameterSet& ps, edm::ProducesCollector producer, edm::ConsumesCollector&& iC)
      : signalToken_(iC.consumes<PVexSimAccumulator>(ps.getParameter<edm::InputTag>("digiTagSig"))),
        pileInputTag_(ps.getParameter<edm::InputTag>("pileInputTag")),
        digitizer_(ps, iC) {
    producer.produces<VexFrameCollection>(digitizer_.digiCollection());
  }

  void initializeEvent(const edm::Event& e, const edm::EventSetup& es) override { digitizer_.initializeEvent(e, es); }

  void addSignals(const edm::Event& e, const edm::EventSetup&) override {
    digitizer_.accumulate_forPreMix(e.get(signalToken_), false);
  }

  void addPileups(const edm::PileUpEventPrincipal& pep, const edm::EventSetup&) override {
    edm::Handle<PVexSimAccumulator> handle;
    pep.getByLabel(pileInputTag_, handle);
    digitizer_.accumulate_forPreMix(*handle, true);
  }

  void put(edm::Event& e, const edm::EventSetup& es, const std::vector<PileupSummaryInfo>&, int) override {
    edm::Service<edm::RandomNumberGenerator> rng;
    digitizer_.finalizeEvent(e, es, &rng->getEngine(e.streamID()));
  }

private:
  edm::EDGetTokenT<PVexSimAccumulator> signalToken_;
  edm::InputTag pileInputTag_;
  VexDigitizer digitizer_;
};

EDM_REGISTER_PLUGIN(PreMixingWorkerFactory, PreMixingVexelWorker, "PreMixingVexelWorker");
