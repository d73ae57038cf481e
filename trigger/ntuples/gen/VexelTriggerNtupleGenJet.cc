// The generator jets of the trigger ntuple ("genjet_"): their number and, per jet in collection
// order, energy, pt, eta and phi.

#include <vector>

#include "platform/dataformats/GenJet.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

// Copies each event's generator jets into four parallel vectors, without a selection, so entry j
// in each of them is jet j of the collection. initialize() has to run first, as it obtains the
// token that fill() reads with.
class VexelTriggerNtupleGenJet : public VexelTriggerNtupleBase {
public:
  explicit VexelTriggerNtupleGenJet(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override {
    genjet_token_ = collector.consumes<std::vector<reco::GenJet>>(conf.getParameter<edm::InputTag>("GenJets"));
    bookScalar(tree, "genjet_n", genjet_n_);
    bookVector(tree, "genjet_energy", genjet_energy_);
    bookVector(tree, "genjet_pt", genjet_pt_);
    bookVector(tree, "genjet_eta", genjet_eta_);
    bookVector(tree, "genjet_phi", genjet_phi_);
  }

  void fill(const edm::Event& event, const edm::EventSetup&) override {
    const auto& jets = event.get(genjet_token_);
    // Drops the previous event's jets; without it the vectors would grow from event to event while
    // genjet_n_ counted only the new ones.
    clear();
    genjet_n_ = int(jets.size());
    // One allocation at most per vector, as the final size is known.
    for (auto* v : {&genjet_energy_, &genjet_pt_, &genjet_eta_, &genjet_phi_})
      v->reserve(jets.size());
    for (const auto& jet : jets) {
      genjet_energy_.push_back(float(jet.energy()));
      genjet_pt_.push_back(float(jet.pt()));
      genjet_eta_.push_back(float(jet.eta()));
      genjet_phi_.push_back(float(jet.phi()));
    }
  }

  // Leaves the state of an event without jets: count 0 and empty vectors.
  void clear() override {
    genjet_n_ = 0;
    for (auto* v : {&genjet_energy_, &genjet_pt_, &genjet_eta_, &genjet_phi_})
      v->clear();
  }

private:
  edm::EDGetTokenT<std::vector<reco::GenJet>> genjet_token_;
  int genjet_n_ = 0;
  // Must stay equal in length to genjet_n_.
  std::vector<float> genjet_energy_, genjet_pt_, genjet_eta_, genjet_phi_;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleGenJet, "VexelTriggerNtupleGenJet");
