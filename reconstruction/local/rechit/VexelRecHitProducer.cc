// "VexelRecHitProducer": the uncalibrated hits of the four sections become calibrated hits, one
// collection per section sorted by detector id. The worker named by "algo" calibrates each hit.
// The Prow input is optional: without it no Prow collection (and no Prow message) is made.

#include <memory>
#include <string>

#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerBaseClass.h"

// A stream module has one instance per stream, so the worker can hold the geometry of the current
// event without locking.
class VexelRecHitProducer : public edm::stream::EDProducer<> {
public:
  // The worker receives the whole parameter set, so its own parameters stand beside the collection
  // names. It is created during construction because it registers its event-setup reads through
  // the collector.
  explicit VexelRecHitProducer(const edm::ParameterSet& ps)
      : eeUncalibRecHitCollection_(
            consumes<VexUncalibratedRecHitCollection>(ps.getParameter<edm::InputTag>("VexEEuncalibRecHitCollection"))),
        hefUncalibRecHitCollection_(
            consumes<VexUncalibratedRecHitCollection>(ps.getParameter<edm::InputTag>("VexHEFuncalibRecHitCollection"))),
        hebUncalibRecHitCollection_(
            consumes<VexUncalibratedRecHitCollection>(ps.getParameter<edm::InputTag>("VexHEBuncalibRecHitCollection"))),
        prowUncalibRecHitCollection_(consumes<VexUncalibratedRecHitCollection>(
            ps.getParameter<edm::InputTag>("VexProwuncalibRecHitCollection"))),
        eeRechitCollection_(ps.getParameter<std::string>("VexEErechitCollection")),
        hefRechitCollection_(ps.getParameter<std::string>("VexHEFrechitCollection")),
        hebRechitCollection_(ps.getParameter<std::string>("VexHEBrechitCollection")),
        prowRechitCollection_(ps.getParameter<std::string>("VexProwrechitCollection")),
        worker_(
            VexelRecHitWorkerFactory::get()->create(ps.getParameter<std::string>("algo"), ps, consumesCollector())) {
    // The strings are instance labels and must be the same ones that produce() passes to put. The
    // Prow label is declared here even though an event may bring no Prow product.
    produces<VexRecHitCollection>(eeRechitCollection_);
    produces<VexRecHitCollection>(hefRechitCollection_);
    produces<VexRecHitCollection>(hebRechitCollection_);
    produces<VexRecHitCollection>(prowRechitCollection_);
  }

  // The three required sections are calibrated, reported and stored first, then Prow if its input
  // is there.
  void produce(edm::Event& evt, const edm::EventSetup& es) override {
    const auto& eeUncalib = evt.get(eeUncalibRecHitCollection_);
    const auto& hefUncalib = evt.get(hefUncalibRecHitCollection_);
    const auto& hebUncalib = evt.get(hebUncalibRecHitCollection_);
    // Prow goes through a handle whose result is tested, while the other three inputs are taken
    // directly as references.
    edm::Handle<VexUncalibratedRecHitCollection> prowUncalib;
    const bool haveProw = evt.getByToken(prowUncalibRecHitCollection_, prowUncalib);

    auto ee = std::make_unique<VexRecHitCollection>();
    auto hef = std::make_unique<VexRecHitCollection>();
    auto heb = std::make_unique<VexRecHitCollection>();
    // Must come before the first calibrate call, because the worker looks up layers and wafer
    // types in what it reads here. One call serves all sections, Prow included.
    worker_->set(es);
    calibrate(evt, eeUncalib, *ee);
    calibrate(evt, hefUncalib, *hef);
    calibrate(evt, hebUncalib, *heb);
    // The sizes are logged before the put calls, which move the collections away. A count can be
    // lower than the input size, since the worker may skip hits.
    report("total # Vexee calibrated rechits: ", *ee);
    report("total # Vexhef calibrated rechits: ", *hef);
    report("total # Vexheb calibrated rechits: ", *heb);
    evt.put(std::move(ee), eeRechitCollection_);
    evt.put(std::move(hef), hefRechitCollection_);
    evt.put(std::move(heb), hebRechitCollection_);

    if (haveProw) {
      auto prow = std::make_unique<VexRecHitCollection>();
      calibrate(evt, *prowUncalib, *prow);
      report("total # Vexprow calibrated rechits: ", *prow);
      evt.put(std::move(prow), prowRechitCollection_);
    }
  }

private:
  // Every hit through the worker, in collection order; the result sorted by detector id.
  void calibrate(const edm::Event& evt, const VexUncalibratedRecHitCollection& in, VexRecHitCollection& out) {
    // The input size is an upper bound when a worker appends at most one hit per input hit, so the
    // loop does not reallocate.
    out.reserve(in.size());
    // The return value is not used: a hit for which the worker appends nothing is simply absent
    // from the output.
    for (const auto& hit : in)
      worker_->run(evt, hit, out);
    // Sorting waits until all hits are in, as the worker only appends and the input order need not
    // follow the ids.
    out.sort();
  }
  static void report(const char* what, const VexRecHitCollection& hits) {
    edm::LogInfo("VexelRecHitInfo") << what << hits.size();
  }

  const edm::EDGetTokenT<VexUncalibratedRecHitCollection> eeUncalibRecHitCollection_;
  const edm::EDGetTokenT<VexUncalibratedRecHitCollection> hefUncalibRecHitCollection_;
  const edm::EDGetTokenT<VexUncalibratedRecHitCollection> hebUncalibRecHitCollection_;
  const edm::EDGetTokenT<VexUncalibratedRecHitCollection> prowUncalibRecHitCollection_;
  const std::string eeRechitCollection_;
  const std::string hefRechitCollection_;
  const std::string hebRechitCollection_;
  const std::string prowRechitCollection_;
  // Owned here and shared by all sections; it keeps what the latest set call gave it.
  std::unique_ptr<VexelRecHitWorkerBaseClass> worker_;
};

EDM_REGISTER_MODULE(VexelRecHitProducer);
