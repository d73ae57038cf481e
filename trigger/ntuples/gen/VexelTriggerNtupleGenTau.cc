// The generator taus of the trigger ntuple ("gentau_"): every tau with status 2, its visible
// decay products, their summed four-momentum, the numbers of photons, neutral pions and charged
// hadrons, and the decay-mode code. Unless "isPythia8" is true, the daughters of intermediate
// resonances (rho, a1, W) among the tau's daughters are classified as well.
//
// Each particle enters a tau's products and visible four-momentum at most once: a pion under a
// resonance that passes both the stable-neutral-hadron test (as a resonance daughter) and the
// charged-hadron-from-resonance test is counted as a charged hadron but added only once.

#include <cstdlib>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/math/LorentzVector.h"
#include "trigger/dataformats/GenParticle.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

// Walks down from each selected tau to its daughters and, through neutral pions and resonances, to
// the particles below them. The classify methods count particle kinds and call add() for those
// that belong to the visible sum, all in one Visible, which record() then turns into one entry per
// tau. Counting and adding are separate: a particle may be counted without being added again. The
// methods share particles_ and the stamps in addedFor_, which fill() must set up before any of
// them runs.
class VexelTriggerNtupleGenTau : public VexelTriggerNtupleBase {
public:
  explicit VexelTriggerNtupleGenTau(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override;
  void fill(const edm::Event& event, const edm::EventSetup& setup) override;
  void clear() override;

  // Status 2 marks a decayed particle, so other entries of the same tau with a different status
  // are passed over.
  bool isGoodTau(const reco::GenParticle& p) const { return std::abs(p.pdgId()) == 15 && p.status() == 2; }
  // Charged pion or kaon, of either sign, with status 1 and with bits 5 and 13 both set.
  bool isChargedHadron(const reco::GenParticle& p) const {
    return isChargedId(p) && p.status() == 1 && flag(p, 5) && flag(p, 13);
  }
  // Drops the bit 5 requirement of isChargedHadron(), so whatever passes that test passes this one
  // too.
  bool isChargedHadronFromResonance(const reco::GenParticle& p) const {
    return isChargedId(p) && p.status() == 1 && flag(p, 13);
  }
  bool isStableLepton(const reco::GenParticle& p) const {
    const int a = std::abs(p.pdgId());
    return (a == 11 || a == 13) && p.status() == 1 && flag(p, 5) && flag(p, 13);
  }
  bool isElectron(const reco::GenParticle& p) const {
    return std::abs(p.pdgId()) == 11 && p.status() == 1 && flag(p, 5) && flag(p, 13);
  }
  bool isMuon(const reco::GenParticle& p) const {
    return std::abs(p.pdgId()) == 13 && p.status() == 1 && flag(p, 5) && flag(p, 13);
  }
  // Status 2, unlike the other decay products: the pion has decayed, and its photons are what
  // addPhotons() collects.
  bool isNeutralPion(const reco::GenParticle& p) const {
    return std::abs(p.pdgId()) == 111 && p.status() == 2 && flag(p, 2);
  }
  bool isNeutralPionFromResonance(const reco::GenParticle& p) const { return isNeutralPion(p); }
  // Bit 5 has to be clear here, which sets these photons apart from particles that carry it, such
  // as those accepted by isStableLepton().
  bool isGamma(const reco::GenParticle& p) const {
    return std::abs(p.pdgId()) == 22 && p.status() == 1 && flag(p, 2) && !flag(p, 5) && flag(p, 13);
  }
  bool isIntermediateResonance(const reco::GenParticle& p) const {
    const int a = std::abs(p.pdgId());
    return (a == 213 || a == 20213 || a == 24) && p.status() == 2;
  }
  // Works by exclusion: any status 1 particle outside the lepton ids 11 to 16 that is not an
  // isChargedHadron(). A photon therefore passes, and so does a charged pion whose bit 5 is clear.
  // Neutrinos (12, 14, 16) do not, which keeps them out of the visible sum.
  bool isStableNeutralHadron(const reco::GenParticle& p) const {
    const int a = std::abs(p.pdgId());
    return !(a >= 11 && a <= 16) && p.status() == 1 && !isChargedHadron(p);
  }

private:
  static bool flag(const reco::GenParticle& p, int bit) { return p.statusFlags().test(std::size_t(bit)); }
  static bool isChargedId(const reco::GenParticle& p) {
    const int a = std::abs(p.pdgId());
    return a == 211 || a == 321;
  }

  // The working state of one tau.
  struct Visible {
    std::vector<unsigned> products;
    double px = 0, py = 0, pz = 0, e = 0;
    int electrons = 0, muons = 0, charged = 0, piZeros = 0, photons = 0;
  };

  // The checked way to a daughter. Other methods use a key directly with [] only after this one
  // has accepted it.
  const reco::GenParticle& daughter(const reco::GenParticle& p, std::size_t i) const;
  void add(unsigned key, Visible& vis) const;
  void classifyDaughter(const reco::GenParticle& d, unsigned key, Visible& vis) const;
  void classifyResonance(const reco::GenParticle& r, Visible& vis) const;
  void addPhotons(const reco::GenParticle& pi0, Visible& vis) const;
  void record(const reco::GenParticle& tau, const Visible& vis);
  static int decayMode(const Visible& vis);

  edm::EDGetTokenT<std::vector<reco::GenParticle>> gen_token_;
  bool isPythia8_ = false;
  // Set only for the duration of a fill(), since the collection belongs to the event.
  const std::vector<reco::GenParticle>* particles_ = nullptr;  // this event's
  // Mutable because add() is const yet has to mark the particle as taken.
  mutable std::vector<unsigned> addedFor_;                     // tau stamp per particle (reused)
  // Number of the current tau within the event, counted from 1.
  unsigned stamp_ = 0;
  Visible vis_;

  // One entry per selected tau in each of these vectors; the products_ ones hold an inner vector
  // per tau.
  std::vector<float> gentau_pt_, gentau_eta_, gentau_phi_, gentau_energy_, gentau_mass_;
  std::vector<float> gentau_vis_pt_, gentau_vis_eta_, gentau_vis_phi_, gentau_vis_energy_, gentau_vis_mass_;
  std::vector<std::vector<float>> gentau_products_pt_, gentau_products_eta_, gentau_products_phi_,
      gentau_products_energy_, gentau_products_mass_;
  std::vector<std::vector<int>> gentau_products_id_;
  std::vector<int> gentau_decayMode_, gentau_totNproducts_, gentau_totNgamma_, gentau_totNpiZero_, gentau_totNcharged_;
};

void VexelTriggerNtupleGenTau::initialize(TTree& tree, const edm::ParameterSet& conf,
                                          edm::ConsumesCollector&& collector) {
  gen_token_ = collector.consumes<std::vector<reco::GenParticle>>(conf.getParameter<edm::InputTag>("GenParticles"));
  isPythia8_ = conf.getParameter<bool>("isPythia8");
  bookVector(tree, "gentau_pt", gentau_pt_);
  bookVector(tree, "gentau_eta", gentau_eta_);
  bookVector(tree, "gentau_phi", gentau_phi_);
  bookVector(tree, "gentau_energy", gentau_energy_);
  bookVector(tree, "gentau_mass", gentau_mass_);
  bookVector(tree, "gentau_vis_pt", gentau_vis_pt_);
  bookVector(tree, "gentau_vis_eta", gentau_vis_eta_);
  bookVector(tree, "gentau_vis_phi", gentau_vis_phi_);
  bookVector(tree, "gentau_vis_energy", gentau_vis_energy_);
  bookVector(tree, "gentau_vis_mass", gentau_vis_mass_);
  bookVector(tree, "gentau_products_pt", gentau_products_pt_);
  bookVector(tree, "gentau_products_eta", gentau_products_eta_);
  bookVector(tree, "gentau_products_phi", gentau_products_phi_);
  bookVector(tree, "gentau_products_energy", gentau_products_energy_);
  bookVector(tree, "gentau_products_mass", gentau_products_mass_);
  bookVector(tree, "gentau_products_id", gentau_products_id_);
  bookVector(tree, "gentau_decayMode", gentau_decayMode_);
  bookVector(tree, "gentau_totNproducts", gentau_totNproducts_);
  bookVector(tree, "gentau_totNgamma", gentau_totNgamma_);
  bookVector(tree, "gentau_totNpiZero", gentau_totNpiZero_);
  bookVector(tree, "gentau_totNcharged", gentau_totNcharged_);
}

// A bad key throws here instead of reading past the collection. The position i itself is not
// checked, so callers stay below numberOfDaughters().
const reco::GenParticle& VexelTriggerNtupleGenTau::daughter(const reco::GenParticle& p, std::size_t i) const {
  const unsigned key = p.daughterKeys()[i];
  if (key >= particles_->size())
    throw vyr::Exception("InvalidReference")
        << "generator particle daughter key " << key << " is beyond the collection of " << particles_->size();
  return (*particles_)[key];
}

// Adds momentum and key together, so the four-momentum is always the sum over the listed products.
// The key must be below the collection size.
void VexelTriggerNtupleGenTau::add(unsigned key, Visible& vis) const {
  if (addedFor_[key] == stamp_)
    return;  // already among this tau's products
  addedFor_[key] = stamp_;
  const auto& p = (*particles_)[key];
  vis.px += p.px(), vis.py += p.py(), vis.pz += p.pz(), vis.e += p.energy();
  vis.products.push_back(key);
}

// The pion itself is never added; its photons carry its momentum into the sum, so adding both
// would count it twice. Daughters that are not such photons are left out.
void VexelTriggerNtupleGenTau::addPhotons(const reco::GenParticle& pi0, Visible& vis) const {
  for (std::size_t i = 0; i < pi0.numberOfDaughters(); ++i)
    if (isGamma(daughter(pi0, i))) {
      ++vis.photons;
      add(pi0.daughterKeys()[i], vis);
    }
}

// The first matching test decides, so a particle counts as one kind only. The resonance step after
// the chain is separate and can follow the last branch.
void VexelTriggerNtupleGenTau::classifyDaughter(const reco::GenParticle& d, unsigned key, Visible& vis) const {
  if (isStableLepton(d)) {
    if (isElectron(d))
      ++vis.electrons;
    else if (isMuon(d))
      ++vis.muons;
    add(key, vis);
  } else if (isChargedHadron(d)) {
    ++vis.charged;
    add(key, vis);
  } else if (isNeutralPion(d)) {
    ++vis.piZeros;
    addPhotons(d, vis);
  } else if (isStableNeutralHadron(d)) {
    add(key, vis);
  } else {
    // Reached by resonances and by neutrinos, among others. For a rho, a status 1 charged pion
    // with bit 5 clear is added here without being counted; classifyResonance() then counts it,
    // and its add() finds the stamp and does nothing.
    for (std::size_t i = 0; i < d.numberOfDaughters(); ++i)
      if (isStableNeutralHadron(daughter(d, i)))
        add(d.daughterKeys()[i], vis);
  }
  if (!isPythia8_ && isIntermediateResonance(d))
    classifyResonance(d, vis);
}

// For a rho decaying to a charged and a neutral pion, this gives charged 1, piZeros 1 and, with
// both photons accepted, photons 2. decayMode() then returns 1.
void VexelTriggerNtupleGenTau::classifyResonance(const reco::GenParticle& r, Visible& vis) const {
  for (std::size_t i = 0; i < r.numberOfDaughters(); ++i) {
    const auto& g = daughter(r, i);
    if (isChargedHadron(g) || isChargedHadronFromResonance(g)) {
      ++vis.charged;
      add(r.daughterKeys()[i], vis);
    } else if (isNeutralPion(g) || isNeutralPionFromResonance(g)) {
      ++vis.piZeros;
      addPhotons(g, vis);
    }
  }
}

// One charged hadron gives 0, or 1 with any number of neutral pions; three give 4 or 5 likewise.
// Without hadrons, a single electron gives 11 and a single muon 13. Everything else is -1, for
// example two charged hadrons, or a neutral pion alone.
int VexelTriggerNtupleGenTau::decayMode(const Visible& v) {
  if (v.charged == 1)
    return v.piZeros == 0 ? 0 : 1;
  if (v.charged == 3)
    return v.piZeros == 0 ? 4 : 5;
  if (v.charged == 0 && v.piZeros == 0) {
    if (v.electrons == 1)
      return 11;
    if (v.muons == 1)
      return 13;
  }
  return -1;
}

// Appends one entry to every vector, so the columns stay parallel. Needs particles_ to look up the
// products' kinematics.
void VexelTriggerNtupleGenTau::record(const reco::GenParticle& tau, const Visible& vis) {
  gentau_pt_.push_back(float(tau.pt()));
  gentau_eta_.push_back(float(tau.eta()));
  gentau_phi_.push_back(float(tau.phi()));
  gentau_energy_.push_back(float(tau.energy()));
  gentau_mass_.push_back(float(tau.mass()));
  const math::XYZTLorentzVectorD sum(vis.px, vis.py, vis.pz, vis.e);
  gentau_vis_pt_.push_back(float(sum.Pt()));
  gentau_vis_eta_.push_back(float(sum.Eta()));
  gentau_vis_phi_.push_back(float(sum.Phi()));
  gentau_vis_energy_.push_back(float(sum.E()));
  gentau_vis_mass_.push_back(float(sum.M()));
  // Photons plus charged hadrons, which is not the length of the product lists: a tau decaying to
  // an electron has one listed product and 0 here.
  gentau_totNproducts_.push_back(vis.photons + vis.charged);
  gentau_totNgamma_.push_back(vis.photons);
  gentau_totNpiZero_.push_back(vis.piZeros);
  gentau_totNcharged_.push_back(vis.charged);
  auto& pt = gentau_products_pt_.emplace_back();
  auto& eta = gentau_products_eta_.emplace_back();
  auto& phi = gentau_products_phi_.emplace_back();
  auto& energy = gentau_products_energy_.emplace_back();
  auto& mass = gentau_products_mass_.emplace_back();
  auto& id = gentau_products_id_.emplace_back();
  for (unsigned key : vis.products) {
    const auto& p = (*particles_)[key];
    pt.push_back(float(p.pt())), eta.push_back(float(p.eta())), phi.push_back(float(p.phi()));
    energy.push_back(float(p.energy())), mass.push_back(float(p.mass())), id.push_back(p.pdgId());
  }
  gentau_decayMode_.push_back(decayMode(vis));
}

void VexelTriggerNtupleGenTau::fill(const edm::Event& event, const edm::EventSetup&) {
  const auto& particles = event.get(gen_token_);
  clear();
  particles_ = &particles;
  // Stamp 0 means "not added". The first tau gets stamp 1, so nothing looks taken at the start,
  // and one reset per event is enough for all its taus.
  addedFor_.assign(particles.size(), 0);
  stamp_ = 0;
  for (const auto& tau : particles) {
    if (!isGoodTau(tau))
      continue;
    ++stamp_;
    // Resets sums and counts to 0 while handing the product vector's storage on, so that it is not
    // allocated again for each tau.
    vis_ = Visible{std::move(vis_.products)};
    vis_.products.clear();
    // daughter() checks the key before classifyDaughter() runs, which lets add() index with it
    // directly.
    for (std::size_t i = 0; i < tau.numberOfDaughters(); ++i)
      classifyDaughter(daughter(tau, i), tau.daughterKeys()[i], vis_);
    record(tau, vis_);
  }
  particles_ = nullptr;
}

// The working state (addedFor_, stamp_, vis_) is not touched here, because fill() resets it
// itself.
void VexelTriggerNtupleGenTau::clear() {
  for (auto* v : {&gentau_pt_, &gentau_eta_, &gentau_phi_, &gentau_energy_, &gentau_mass_, &gentau_vis_pt_,
                  &gentau_vis_eta_, &gentau_vis_phi_, &gentau_vis_energy_, &gentau_vis_mass_})
    v->clear();
  for (auto* v : {&gentau_products_pt_, &gentau_products_eta_, &gentau_products_phi_, &gentau_products_energy_,
                  &gentau_products_mass_})
    v->clear();
  gentau_products_id_.clear();
  for (auto* v :
       {&gentau_decayMode_, &gentau_totNproducts_, &gentau_totNgamma_, &gentau_totNpiZero_, &gentau_totNcharged_})
    v->clear();
}

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleGenTau, "VexelTriggerNtupleGenTau");
