// "VexelUncalibRecHitProducer": the digis of the four sections (EE, front hadronic silicon, back
// hadronic scintillator, Prow) become uncalibrated hits, one sorted collection per section. The
// worker named by "algo" converts each digi; this module only moves data. The Prow digis are
// optional: without them no Prow collection is put.

#include <memory>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerBaseClass.h"

// Holds the tokens, the instance names and the worker. The worker carries state from one event to
// the next, which set() refreshes before the conversion starts.
class VexelUncalibRecHitProducer : public edm::stream::EDProducer<> {
public:
  // The worker is created with the full parameter set and this module's consumes collector, so its
  // event-setup inputs are declared while the module is being constructed. An "algo" name that no
  // plugin registered makes the job fail.
  explicit VexelUncalibRecHitProducer(const edm::ParameterSet& ps)
      : eeDigiCollection_(consumes<VexFrameCollection>(ps.getParameter<edm::InputTag>("VexEEdigiCollection"))),
        hefDigiCollection_(consumes<VexFrameCollection>(ps.getParameter<edm::InputTag>("VexHEFdigiCollection"))),
        hebDigiCollection_(consumes<VexFrameCollection>(ps.getParameter<edm::InputTag>("VexHEBdigiCollection"))),
        prowDigiCollection_(consumes<VexFrameCollection>(ps.getParameter<edm::InputTag>("VexProwdigiCollection"))),
        eeHitCollection_(ps.getParameter<std::string>("VexEEhitCollection")),
        hefHitCollection_(ps.getParameter<std::string>("VexHEFhitCollection")),
        hebHitCollection_(ps.getParameter<std::string>("VexHEBhitCollection")),
        prowHitCollection_(ps.getParameter<std::string>("VexProwhitCollection")),
        worker_(VexelUncalibRecHitWorkerFactory::get()->create(ps.getParameter<std::string>("algo"), ps,
                                                               consumesCollector())) {
    // All four products are declared, including the Prow one, although an event without Prow digis
    // does not put it.
    produces<VexUncalibratedRecHitCollection>(eeHitCollection_);
    produces<VexUncalibratedRecHitCollection>(hefHitCollection_);
    produces<VexUncalibratedRecHitCollection>(hebHitCollection_);
    produces<VexUncalibratedRecHitCollection>(prowHitCollection_);
  }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    // Must come before the first digi: the worker picks up here the geometry that its conversions
    // use.
    worker_->set(es);
    auto ee = std::make_unique<VexUncalibratedRecHitCollection>();
    auto hef = std::make_unique<VexUncalibratedRecHitCollection>();
    auto heb = std::make_unique<VexUncalibratedRecHitCollection>();
    auto prow = std::make_unique<VexUncalibratedRecHitCollection>();

    using Run = bool (VexelUncalibRecHitWorkerBaseClass::*)(const VexelUncalibRecHitWorkerBaseClass::DigiIterator&,
                                                            VexUncalibratedRecHitCollection&);
    // One loop serves all sections; the member pointer selects the section's method and still
    // dispatches virtually to the concrete worker. The returned bool is ignored, so a digi that
    // the worker does not handle simply leaves no hit.
    auto convert = [this](const VexFrameCollection& digis, Run run, VexUncalibratedRecHitCollection& out) {
      out.reserve(digis.size());
      for (auto it = digis.begin(); it != digis.end(); ++it)
        (worker_.get()->*run)(it, out);
    };
    // These three inputs are mandatory: get() fails the job when a collection is missing, whereas
    // an empty one gives an empty product.
    convert(event.get(eeDigiCollection_), &VexelUncalibRecHitWorkerBaseClass::runVexEE, *ee);
    convert(event.get(hefDigiCollection_), &VexelUncalibRecHitWorkerBaseClass::runVexHEsil, *hef);
    convert(event.get(hebDigiCollection_), &VexelUncalibRecHitWorkerBaseClass::runVexHEscint, *heb);
    edm::Handle<VexFrameCollection> prowDigis;
    // Separates three cases: no digi product puts nothing, an empty one puts an empty hit
    // collection, and a filled one is converted.
    const bool haveProw = event.getByToken(prowDigiCollection_, prowDigis);
    if (haveProw && !prowDigis->empty())
      convert(*prowDigis, &VexelUncalibRecHitWorkerBaseClass::runVexProw, *prow);

    // Ownership passes to the event, so the pointers must not be used afterwards. The instance
    // names have to be those declared with produces().
    event.put(std::move(ee), eeHitCollection_);
    event.put(std::move(hef), hefHitCollection_);
    event.put(std::move(heb), hebHitCollection_);
    if (haveProw)
      event.put(std::move(prow), prowHitCollection_);
  }

private:
  const edm::EDGetTokenT<VexFrameCollection> eeDigiCollection_;
  const edm::EDGetTokenT<VexFrameCollection> hefDigiCollection_;
  const edm::EDGetTokenT<VexFrameCollection> hebDigiCollection_;
  const edm::EDGetTokenT<VexFrameCollection> prowDigiCollection_;
  const std::string eeHitCollection_;
  const std::string hefHitCollection_;
  const std::string hebHitCollection_;
  const std::string prowHitCollection_;
  // Owned by this module and called through the base class.
  std::unique_ptr<VexelUncalibRecHitWorkerBaseClass> worker_;
};

// The class name is the "@type" that configurations use.
EDM_REGISTER_MODULE(VexelUncalibRecHitProducer);
