// The simulation module of the test-beam jobs: transports the generator event's final-state
// particles through a geometry of boxes with the stepping engine, drives the sensitive detectors
// and watchers the configuration and the geometry ask for, and puts their products.
//
//   "testBeamSim": {
//     "@type": "BoxSimProducer",
//     "GeometryFile": "testbeam/data/VexelTBSiliconStack.json",
//     "HepMCProductLabel": "generator",
//     "Physics": { "DeltaRayCut": 1.0 },                      // optional, see SteppingEngine.h
//     "Watchers": [ { "type": "VexPassive", "VexPassive": { ... } } ],   // optional
//     "VexelTestBeamSD": { ... }, "AHCalSD": { ... }, "CaloSD": { ... }   // read by the detectors
//   }
//
// Every sensitive-detector class of the geometry's catalog is made by name from the
// sensitive-detector factory (its maker gets this module's parameter set); it makes one detector
// per read-out name, whose hits go into a PCaloHitContainer with the read-out name as instance
// label. Watchers are made by "type" from the watcher factory with their own parameter set;
// producers among them add their products. One instance per stream, each with its own engine,
// detectors and watchers; the geometry is shared.

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/simulation/BoxGeometry.h"
#include "platform/simulation/G4ParticleDefinition.h"
#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/SimWatcherFactory.h"
#include "platform/simulation/SteppingEngine.h"

class BoxSimProducer : public edm::stream::EDProducer<> {
public:
  explicit BoxSimProducer(const edm::ParameterSet& p)
      : geometry_(BoxGeometry::shared(p.getParameter<edm::FileInPath>("GeometryFile").fullPath())),
        genToken_(consumes<edm::HepMCProduct>(p.getParameter<edm::InputTag>("HepMCProductLabel"))),
        engine_(std::make_unique<SteppingEngine>(
            geometry_, p.getUntrackedParameter<edm::ParameterSet>("Physics", edm::ParameterSet()))) {
    makeWatchers(p);
    makeSensitiveDetectors(p);
  }

  void beginRun(const edm::Run& run, const edm::EventSetup& es) override {
    for (auto& m : makers_)
      m->beginRun(es);
    for (auto& w : watchers_)
      w->beginRun(es);
    engine_->beginRun(int(run.run()));
  }

  void endRun(const edm::Run&, const edm::EventSetup&) override { engine_->endRun(); }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    engine_->simulateEvent(int(event.id().event()), primaries(event));
    for (const auto& out : outputs_) {
      auto hits = std::make_unique<PCaloHitContainer>();
      out.detector->fillHits(*hits, out.readout);
      event.put(out.token, std::move(hits));
    }
    for (auto& producer : producers_)
      producer->produce(event, es);
  }

private:
  struct Output {
    SensitiveCaloDetector* detector;
    std::string readout;
    edm::EDPutTokenT<PCaloHitContainer> token;
  };

  void makeWatchers(const edm::ParameterSet& p) {
    for (const auto& w : p.getUntrackedParameter<std::vector<edm::ParameterSet>>("Watchers", {})) {
      auto maker = SimWatcherFactory::get()->create(w.getParameter<std::string>("type"));
      std::shared_ptr<SimWatcher> watcher;
      std::shared_ptr<SimProducer> producer;
      maker->make(w, engine_->registry(), watcher, producer);
      if (producer) {
        producer->registerProducts(producesCollector());
        producers_.push_back(producer);
      }
      watchers_.push_back(watcher);
    }
  }

  void makeSensitiveDetectors(const edm::ParameterSet& p) {
    const SensitiveDetectorCatalog& catalog = geometry_->catalog();
    for (const auto& className : catalog.classNames()) {
      makers_.push_back(SensitiveDetectorPluginFactory::get()->create(className, p, consumesCollector()));
      for (const auto& readout : catalog.readoutNames(className)) {
        detectors_.push_back(makers_.back()->make(readout, catalog, p, &engine_->trackManager(), engine_->registry()));
        engine_->attachSensitiveDetector(readout, detectors_.back().get());
        outputs_.push_back({detectors_.back().get(), readout, produces<PCaloHitContainer>(readout)});
      }
    }
  }

  // The final-state particles of the generator event, at their production vertices (mm, GeV).
  std::vector<SteppingEngine::Primary> primaries(const edm::Event& event) const {
    std::vector<SteppingEngine::Primary> out;
    const HepMC::GenEvent* gen = event.get(genToken_).GetEvent();
    if (!gen)
      return out;
    for (const auto& particle : gen->hepmc3().particles()) {
      if (particle->status() != 1 || !particle->production_vertex())
        continue;
      const auto& v = particle->production_vertex()->position();
      const auto& m = particle->momentum();
      const G4ParticleDefinition* def = G4ParticleTable::GetParticleTable()->FindParticle(particle->pid());
      const double mass = def ? def->GetPDGMass() : 0.;
      out.push_back({particle->pid(), std::max(0., m.e() * CLHEP::GeV - mass),
                     G4ThreeVector(v.x(), v.y(), v.z()) * CLHEP::mm, G4ThreeVector(m.px(), m.py(), m.pz()),
                     v.t() * CLHEP::mm / CLHEP::c_light});
    }
    return out;
  }

  std::shared_ptr<const BoxGeometry> geometry_;
  edm::EDGetTokenT<edm::HepMCProduct> genToken_;
  std::unique_ptr<SteppingEngine> engine_;
  std::vector<std::shared_ptr<SimWatcher>> watchers_;
  std::vector<std::shared_ptr<SimProducer>> producers_;
  std::vector<std::unique_ptr<SensitiveDetectorMakerBase>> makers_;
  std::vector<std::unique_ptr<SensitiveCaloDetector>> detectors_;
  std::vector<Output> outputs_;
};

EDM_REGISTER_MODULE(BoxSimProducer);
