// The minimum-bias generator as a module: puts one edm::HepMCProduct per event (empty instance
// label), drawn from the stream's engine of the random-number service (see MinimumBiasGenerator.h).
//
//   "generator": { "@type": "MinimumBiasProducer",
//                  "particles": [ { "pdgId": 211, "mean": 18 }, { "pdgId": 22, "mean": 22 } ] }

#include <memory>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"
#include "platform/generator/MinimumBiasGenerator.h"

class MinimumBiasProducer : public edm::stream::EDProducer<> {
public:
  explicit MinimumBiasProducer(const edm::ParameterSet& ps) : generator_(ps), token_(produces<edm::HepMCProduct>()) {}

  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Service<edm::RandomNumberGenerator> rng;
    auto evt = generator_.generate(rng->getEngine(event.streamID()), int(event.id().event()));
    event.put(token_, std::make_unique<edm::HepMCProduct>(std::move(evt)));
  }

private:
  vexgen::MinimumBiasGenerator generator_;
  edm::EDPutTokenT<edm::HepMCProduct> token_;
};

EDM_REGISTER_MODULE(MinimumBiasProducer);
