// The generator particles of the event as std::vector<reco::GenParticle> (empty instance label),
// one per particle of the generator event, in its order: four-momentum, production vertex (cm),
// integer charge (three times the charge in the particle table, divided by 3; 0 for a particle
// the table does not know), PDG id, status, the status-flag bits of GenParticle.h and the
// daughters (the outgoing particles of its end vertex) as keys into the same collection.
//
//   "genParticles": { "@type": "GenParticleProducer", "src": "generator" }
//
// Needs the particle table of PDTRecord.

#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/pdt/ParticleDataTable.h"
#include "trigger/dataformats/GenParticle.h"

class GenParticleProducer : public edm::global::EDProducer<> {
public:
  explicit GenParticleProducer(const edm::ParameterSet& ps)
      : src_(consumes<edm::HepMCProduct>(ps.getParameter<edm::InputTag>("src"))),
        put_(produces<std::vector<reco::GenParticle>>()) {}

  void produce(edm::StreamID, edm::Event& event, const edm::EventSetup& setup) const override {
    const auto& product = event.get(src_);
    edm::ESHandle<HepPDT::ParticleDataTable> pdt;
    setup.get<PDTRecord>().get(pdt);
    auto out = std::make_unique<std::vector<reco::GenParticle>>();
    if (const HepMC::GenEvent* evt = product.GetEvent())
      convert(evt->hepmc3(), *pdt, *out);
    event.put(put_, std::move(out));
  }

private:
  static void convert(const HepMC3::GenEvent& evt, const HepPDT::ParticleDataTable& pdt,
                      std::vector<reco::GenParticle>& out) {
    const auto& particles = evt.particles();
    // Index of each particle in the event's list, by HepMC id (ids are 1 ... n in list order).
    auto key = [&particles](const HepMC3::ConstGenParticlePtr& p) { return unsigned(p->id() - 1); };
    std::vector<char> fromTau(particles.size(), 0);
    out.reserve(particles.size());
    for (const auto& p : particles) {
      const auto& m = p->momentum();
      const auto* info = pdt.particle(p->pid());
      const auto prod = p->production_vertex();
      const auto& v = prod ? prod->position() : HepMC3::FourVector::ZERO_VECTOR();
      reco::GenParticle g(info ? info->threeCharge() / 3 : 0,
                          reco::Candidate::LorentzVector(m.px(), m.py(), m.pz(), m.e()),
                          reco::Candidate::Point(0.1 * v.x(), 0.1 * v.y(), 0.1 * v.z()), p->pid(), p->status());
      reco::GenParticle::StatusFlags flags;
      bool lastCopy = true;
      if (const auto end = p->end_vertex())
        for (const auto& d : end->particles_out()) {
          g.addDaughter(key(d));
          lastCopy &= d->pid() != p->pid();
        }
      // A tau ancestor: mothers come before their daughters in the list.
      if (prod)
        for (const auto& mother : prod->particles_in()) {
          const bool tau = std::abs(mother->pid()) == 15;
          const unsigned k = key(mother);
          if (tau || (k < fromTau.size() && fromTau[k]))
            flags.set(reco::GenParticle::kTauDecayProduct);
          if (tau)
            flags.set(reco::GenParticle::kDirectPromptTauDecayProduct);
        }
      fromTau[key(p)] = flags.test(reco::GenParticle::kTauDecayProduct);
      flags.set(reco::GenParticle::kLastCopy, lastCopy);
      g.setStatusFlags(flags);
      out.push_back(std::move(g));
    }
  }

  edm::EDGetTokenT<edm::HepMCProduct> src_;
  edm::EDPutTokenT<std::vector<reco::GenParticle>> put_;
};

EDM_REGISTER_MODULE(GenParticleProducer);
