// The particle gun as a module: puts one edm::HepMCProduct per event (empty instance label),
// drawn from the stream's engine of the random-number service (see ParticleGun.h).
//
//   "generator": { "@type": "ParticleGunProducer", "particles": [ { "pdgId": 22, "multiplicity": 2 } ],
//                  "energyRange": [10, 200], "etaRange": [1.7, 2.7] }

#include <memory>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"
#include "platform/generator/ParticleGun.h"

class ParticleGunProducer : public edm::stream::EDProducer<> {
public:
  explicit ParticleGunProducer(const edm::ParameterSet& ps) : gun_(ps), token_(produces<edm::HepMCProduct>()) {}

  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Service<edm::RandomNumberGenerator> rng;
    auto evt = gun_.shoot(rng->getEngine(event.streamID()), int(event.id().event()));
    event.put(token_, std::make_unique<edm::HepMCProduct>(std::move(evt)));
  }

private:
  vexgen::ParticleGun gun_;
  edm::EDPutTokenT<edm::HepMCProduct> token_;
};

EDM_REGISTER_MODULE(ParticleGunProducer);
