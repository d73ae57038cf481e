// Generator jets as a module: puts std::vector<reco::GenJet> (empty instance label), anti-kt
// jets over the stable visible particles of the generator event (see GenJetClustering.h).
//
//   "genJets": { "@type": "GenJetProducer", "src": "generator", "rParam": 0.4, "jetPtMin": 1.0 }
//   (rParam and jetPtMin, GeV, untracked, with these defaults)

#include <cmath>
#include <memory>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/generator/GenJetClustering.h"

class GenJetProducer : public edm::global::EDProducer<> {
public:
  explicit GenJetProducer(const edm::ParameterSet& ps)
      : src_(consumes<edm::HepMCProduct>(ps.getParameter<edm::InputTag>("src"))),
        put_(produces<std::vector<reco::GenJet>>()),
        clustering_(checked(ps, "rParam", 0.4, false), checked(ps, "jetPtMin", 1.0, true)) {}

  void produce(edm::StreamID, edm::Event& event, const edm::EventSetup&) const override {
    const auto& product = event.get(src_);
    auto jets = std::make_unique<std::vector<reco::GenJet>>();
    if (product.GetEvent())
      *jets = clustering_.cluster(*product.GetEvent());
    event.put(put_, std::move(jets));
  }

private:
  // A finite value above 0 (or at least 0 when zero is allowed).
  static double checked(const edm::ParameterSet& ps, const char* name, double def, bool zeroAllowed) {
    const double v = ps.getUntrackedParameter<double>(name, def);
    if (!std::isfinite(v) || v < 0 || (v == 0 && !zeroAllowed))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << "." << name << ": " << v << " must be finite and " << (zeroAllowed ? ">= 0" : "> 0");
    return v;
  }

  edm::EDGetTokenT<edm::HepMCProduct> src_;
  edm::EDPutTokenT<std::vector<reco::GenJet>> put_;
  vexgen::GenJetClustering clustering_;
};

EDM_REGISTER_MODULE(GenJetProducer);
