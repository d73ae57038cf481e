// A beam gun for test-beam jobs: one particle per event travelling along +z from a start plane,
// its transverse position drawn around the beam axis. Puts the generator event as an
// edm::HepMCProduct (one vertex, one outgoing particle; mm and GeV).
//
//   "gun": { "@type": "BeamGunProducer", "PartID": 13, "Energies": [150.],
//            "BeamMeanX": 0., "BeamMeanY": 0., "BeamSigmaX": 5., "BeamSigmaY": 5., "BeamZ": -1000. }
//
// "Energies" (GeV, total energy) are used in turn: event n (from 1) gets Energies[(n - 1) % size],
// so that a job scans several beam energies independently of the streams. The position is Gaussian
// (sigmas 0: on the mean); x, y and z in mm. The engine is the stream's from the random service.

#include <cmath>
#include <memory>
#include <vector>

#include <CLHEP/Random/RandGauss.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"
#include "platform/simulation/G4ParticleDefinition.h"

class BeamGunProducer : public edm::stream::EDProducer<> {
public:
  explicit BeamGunProducer(const edm::ParameterSet& p)
      : pdg_(p.getParameter<int>("PartID")),
        energies_(p.getParameter<std::vector<double>>("Energies")),
        meanX_(p.getUntrackedParameter<double>("BeamMeanX", 0.)),
        meanY_(p.getUntrackedParameter<double>("BeamMeanY", 0.)),
        sigmaX_(p.getUntrackedParameter<double>("BeamSigmaX", 0.)),
        sigmaY_(p.getUntrackedParameter<double>("BeamSigmaY", 0.)),
        z_(p.getUntrackedParameter<double>("BeamZ", 0.)),
        token_(produces<edm::HepMCProduct>()) {
    const G4ParticleDefinition* def = G4ParticleTable::GetParticleTable()->FindParticle(pdg_);
    if (!def)
      throw vyr::Exception("BadConfiguration") << p.path() << ".PartID: unknown particle code " << pdg_;
    mass_ = def->GetPDGMass() / CLHEP::GeV;
    if (energies_.empty())
      throw vyr::Exception("BadConfiguration") << p.path() << ".Energies: at least one energy is needed";
    for (double e : energies_)
      if (!(e > mass_) || !std::isfinite(e))
        throw vyr::Exception("BadConfiguration")
            << p.path() << ".Energies: " << e << " GeV is not above the particle's mass";
    if (!(sigmaX_ >= 0) || !(sigmaY_ >= 0))
      throw vyr::Exception("BadConfiguration") << p.path() << ": BeamSigmaX and BeamSigmaY must not be negative";
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    CLHEP::HepRandomEngine& engine = edm::Service<edm::RandomNumberGenerator>()->getEngine(event.streamID());
    // A distribution object of this event: the static draw keeps its spare Gaussian in state shared
    // by every stream, so one stream's spare would land in another's event.
    CLHEP::RandGauss gauss(engine);
    const double x = meanX_ + (sigmaX_ > 0 ? gauss.fire(0., sigmaX_) : 0.);
    const double y = meanY_ + (sigmaY_ > 0 ? gauss.fire(0., sigmaY_) : 0.);
    const double e = energies_[(event.id().event() - 1) % energies_.size()];
    const double pz = std::sqrt(e * e - mass_ * mass_);

    auto gen = std::make_unique<HepMC::GenEvent>();
    gen->set_event_number(int(event.id().event()));
    auto vertex = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(x, y, z_, 0.));
    vertex->add_particle_out(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0., 0., pz, e), pdg_, 1));
    gen->hepmc3().add_vertex(vertex);
    gen->set_signal_process_vertex(vertex);
    event.put(token_, std::make_unique<edm::HepMCProduct>(std::move(gen)));
  }

private:
  int pdg_;
  std::vector<double> energies_;
  double meanX_, meanY_, sigmaX_, sigmaY_, z_;
  double mass_ = 0;
  edm::EDPutTokenT<edm::HepMCProduct> token_;
};

EDM_REGISTER_MODULE(BeamGunProducer);
