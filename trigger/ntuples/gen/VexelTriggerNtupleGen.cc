// The generator truth of the trigger ntuple: every generator particle with its daughters
// ("gen_"), the in-time pile-up and the generator event's first vertex ("gen_PUNumInt",
// "gen_TrueNumInt", "vtx_"), and every fast-simulation track that starts in front of layer 1
// ("genpart_"), carried through the field to the layer-1 plane and to every EE and HSi layer.
//
// An event whose generator record has no vertex keeps the vertex at 0.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/fastsimevent/BriskEvent.h"
#include "platform/framework/ESWatcher.h"
#include "platform/framework/Records.h"
#include "platform/pdt/ParticleDataTable.h"
#include "platform/propagation/MagneticField.h"
#include "trigger/dataformats/GenParticle.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/gen/SimpleTrackPropagator.h"

// Rebuilds the branch contents from scratch in each fill(). initialize() has to come first, since
// it creates the fast-simulation event and ties the branches to the members. fill() then clears,
// refreshes the particle table, field and layer geometry, builds the fast-simulation event and
// runs the steps that write the members. fillTracks() selects tracks and hands each to
// recordTrack(), which appends one entry per track; fillMothers() afterwards turns track indices
// into positions among those entries. The genpart_ vectors therefore run in parallel: entry k of
// each describes track recorded_[k].
class VexelTriggerNtupleGen : public VexelTriggerNtupleBase {
public:
  explicit VexelTriggerNtupleGen(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override;
  void fill(const edm::Event& event, const edm::EventSetup& setup) override;
  void clear() override;

private:
  using Coordinates = Vexel_helpers::Coordinates;

  void bookTracks(TTree& tree);
  void readSetup(const edm::EventSetup& setup);
  void fillVertex(const edm::HepMCProduct& mc);
  void fillTracks();
  void recordTrack(const BriskTrack& track, const Vexel_helpers::SimpleTrackPropagator& surface);
  void fillGenParticles(const std::vector<reco::GenParticle>& particles);
  void fillMothers();
  void fillPileup(const std::vector<PileupSummaryInfo>& pileup);

  edm::EDGetTokenT<std::vector<reco::GenParticle>> gen_token_;
  edm::EDGetTokenT<std::vector<PileupSummaryInfo>> gen_PU_token_;
  edm::EDGetTokenT<edm::HepMCProduct> hepmc_token_;
  edm::EDGetTokenT<std::vector<SimTrack>> simTracks_token_;
  edm::EDGetTokenT<std::vector<SimVertex>> simVertices_token_;
  // Null until initialize() creates it; readSetup() hands it the particle table and fill() its
  // tracks and vertices.
  std::unique_ptr<BriskEvent> briskEvent_;
  // Not owned: it points to the event setup's field and is renewed when fieldWatcher_ reports a
  // new record.
  const MagneticField* field_ = nullptr;
  VexelTriggerTools triggerTools_;
  // The watchers report a record on first use and after a change, so the table and the field are
  // fetched only then.
  edm::ESWatcher<PDTRecord> pdtWatcher_;
  edm::ESWatcher<IdealMagneticFieldRecord> fieldWatcher_;
  // The z of layer 1, refreshed by fillTracks() and compared with each track's starting point.
  double z1_ = 0.;
  // One propagator per EE and HSi layer, targets set once per event (the same crossings as a
  // propagator set to each layer in turn, without new planes per track).
  std::vector<std::unique_ptr<Vexel_helpers::SimpleTrackPropagator>> layerPropagators_;
  std::vector<int> recorded_;    // fast-simulation track index of each recorded track
  std::vector<int> positionOf_;  // recorded position of each fast-simulation track, -1 (reused)

  int gen_n_ = 0;
  int gen_PUNumInt_ = 0;
  float gen_TrueNumInt_ = 0.f;
  float vtx_x_ = 0.f, vtx_y_ = 0.f, vtx_z_ = 0.f;
  std::vector<float> gen_eta_, gen_phi_, gen_pt_, gen_energy_;
  std::vector<int> gen_charge_, gen_pdgid_, gen_status_;
  std::vector<std::vector<int>> gen_daughters_;
  std::vector<float> genpart_eta_, genpart_phi_, genpart_pt_, genpart_energy_;
  std::vector<float> genpart_dvx_, genpart_dvy_, genpart_dvz_, genpart_ovx_, genpart_ovy_, genpart_ovz_;
  std::vector<int> genpart_mother_;
  // The ex values are phi, eta, x and y at the layer-1 plane. fbrem stays at -1 unless the track
  // is an electron or positron with reachedEE 2.
  std::vector<float> genpart_exphi_, genpart_exeta_, genpart_exx_, genpart_exy_, genpart_fbrem_;
  std::vector<int> genpart_pid_, genpart_gen_, genpart_reachedEE_;
  std::vector<bool> genpart_fromBeamPipe_;
  // One inner vector per recorded track, with layer l at index l - 1; it stays empty for a track
  // that has an end vertex.
  std::vector<std::vector<float>> genpart_posx_, genpart_posy_, genpart_posz_;
};

// The tree is given the addresses of members, so this object must stay in place for as long as the
// tree is filled.
void VexelTriggerNtupleGen::initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) {
  briskEvent_ = std::make_unique<BriskEvent>(conf.getParameter<edm::ParameterSet>("particleFilter"));
  gen_token_ = collector.consumes<std::vector<reco::GenParticle>>(conf.getParameter<edm::InputTag>("GenParticles"));
  gen_PU_token_ = collector.consumes<std::vector<PileupSummaryInfo>>(conf.getParameter<edm::InputTag>("GenPU"));
  bookScalar(tree, "gen_n", gen_n_);
  bookScalar(tree, "gen_PUNumInt", gen_PUNumInt_);
  bookScalar(tree, "gen_TrueNumInt", gen_TrueNumInt_);
  hepmc_token_ = collector.consumes<edm::HepMCProduct>(conf.getParameter<edm::InputTag>("MCEvent"));
  simTracks_token_ = collector.consumes<std::vector<SimTrack>>(conf.getParameter<edm::InputTag>("SimTracks"));
  simVertices_token_ = collector.consumes<std::vector<SimVertex>>(conf.getParameter<edm::InputTag>("SimVertices"));
  // The vertex floats are typed branches without a leaf list.
  tree.Branch("vtx_x", &vtx_x_, kBufferSize, kSplitLevel);
  tree.Branch("vtx_y", &vtx_y_, kBufferSize, kSplitLevel);
  tree.Branch("vtx_z", &vtx_z_, kBufferSize, kSplitLevel);
  bookVector(tree, "gen_eta", gen_eta_);
  bookVector(tree, "gen_phi", gen_phi_);
  bookVector(tree, "gen_pt", gen_pt_);
  bookVector(tree, "gen_energy", gen_energy_);
  bookVector(tree, "gen_charge", gen_charge_);
  bookVector(tree, "gen_pdgid", gen_pdgid_);
  bookVector(tree, "gen_status", gen_status_);
  bookVector(tree, "gen_daughters", gen_daughters_);
  bookTracks(tree);
}

// Each vector booked here needs one push per track in recordTrack() and a line in clear(), or the
// columns lose their common index. genpart_mother_ is the exception to the push, as fillMothers()
// sizes it as a whole.
void VexelTriggerNtupleGen::bookTracks(TTree& tree) {
  bookVector(tree, "genpart_eta", genpart_eta_);
  bookVector(tree, "genpart_phi", genpart_phi_);
  bookVector(tree, "genpart_pt", genpart_pt_);
  bookVector(tree, "genpart_energy", genpart_energy_);
  bookVector(tree, "genpart_dvx", genpart_dvx_);
  bookVector(tree, "genpart_dvy", genpart_dvy_);
  bookVector(tree, "genpart_dvz", genpart_dvz_);
  bookVector(tree, "genpart_ovx", genpart_ovx_);
  bookVector(tree, "genpart_ovy", genpart_ovy_);
  bookVector(tree, "genpart_ovz", genpart_ovz_);
  bookVector(tree, "genpart_mother", genpart_mother_);
  bookVector(tree, "genpart_exphi", genpart_exphi_);
  bookVector(tree, "genpart_exeta", genpart_exeta_);
  bookVector(tree, "genpart_exx", genpart_exx_);
  bookVector(tree, "genpart_exy", genpart_exy_);
  bookVector(tree, "genpart_fbrem", genpart_fbrem_);
  bookVector(tree, "genpart_pid", genpart_pid_);
  bookVector(tree, "genpart_gen", genpart_gen_);
  bookVector(tree, "genpart_reachedEE", genpart_reachedEE_);
  bookVector(tree, "genpart_fromBeamPipe", genpart_fromBeamPipe_);
  bookVector(tree, "genpart_posx", genpart_posx_);
  bookVector(tree, "genpart_posy", genpart_posy_);
  bookVector(tree, "genpart_posz", genpart_posz_);
}

// The order matters: readSetup() supplies the field and geometry that fillTracks() uses, and the
// fast-simulation event must be filled before its tracks are read.
void VexelTriggerNtupleGen::fill(const edm::Event& event, const edm::EventSetup& setup) {
  clear();
  const auto& pileup = event.get(gen_PU_token_);
  readSetup(setup);
  const auto& mc = event.get(hepmc_token_);
  briskEvent_->fill(event.get(simTracks_token_), event.get(simVertices_token_));
  fillVertex(mc);
  fillTracks();
  fillGenParticles(event.get(gen_token_));
  // Needs the recorded_ list that fillTracks() has just built.
  fillMothers();
  fillPileup(pileup);
}

void VexelTriggerNtupleGen::readSetup(const edm::EventSetup& setup) {
  if (pdtWatcher_.check(setup)) {
    edm::ESHandle<HepPDT::ParticleDataTable> pdt;
    setup.get<PDTRecord>().get(pdt);
    briskEvent_->initializePdt(pdt.product());
  }
  if (fieldWatcher_.check(setup)) {
    edm::ESHandle<MagneticField> field;
    setup.get<IdealMagneticFieldRecord>().get(field);
    field_ = field.product();
  }
  // Runs for every event, with no watcher in front of it; fillTracks() takes the layer count and
  // positions from these tools.
  triggerTools_.eventSetup(setup);
}

void VexelTriggerNtupleGen::fillVertex(const edm::HepMCProduct& mc) {
  const HepMC::GenEvent* evt = mc.GetEvent();
  // Without this test an empty record would have its end iterator dereferenced below. clear() has
  // already set the vertex to 0.
  if (!evt || evt->vertices_size() == 0)
    return;  // no vertex: it stays at 0
  const auto& position = (*evt->vertices_begin())->position();
  // The float 0.1 widened to double is about 0.1000000015, so the results are those of the float
  // constant. A z of 50 mm is stored as 5 cm.
  constexpr double kMmToCm = double(0.1f);
  vtx_x_ = float(position.x() * kMmToCm);
  vtx_y_ = float(position.y() * kMmToCm);
  vtx_z_ = float(position.z() * kMmToCm);
}

// Prepares the propagators once, then records the tracks in index order, so that recorded_ is
// ascending.
void VexelTriggerNtupleGen::fillTracks() {
  Vexel_helpers::SimpleTrackPropagator surface(field_);
  const float z1 = triggerTools_.getLayerZ(1);
  z1_ = z1;
  // The plane and the starting-point cut below use the same z, so a track that passes the cut
  // starts in front of the plane it is carried to.
  surface.setPropagationTargetZ(z1);
  // Each propagator takes field_ when it is built, so the set is rebuilt per event to follow a
  // changed field or geometry.
  layerPropagators_.clear();
  // Layers count from 1 up to and including n, which puts layer l at index l - 1.
  for (unsigned l = 1, n = triggerTools_.layers(ForwardEmpty); l <= n; ++l) {
    layerPropagators_.push_back(std::make_unique<Vexel_helpers::SimpleTrackPropagator>(field_));
    layerPropagators_.back()->setPropagationTargetZ(triggerTools_.getLayerZ(l));
  }
  recorded_.clear();
  for (int i = 0; i < briskEvent_->nTracks(); ++i) {
    const BriskTrack& track = briskEvent_->track(i);
    // The absolute value applies the cut at both ends: with layer 1 at z = 320, a track starting
    // at -330 is dropped and one starting at 0 is kept.
    if (std::abs(track.vertex().position().Pz()) >= z1_)
      continue;  // starts behind layer 1
    recordTrack(track, surface);
    // Appended in step with recordTrack(), so the index in recorded_ equals the entry number in
    // the genpart_ vectors.
    recorded_.push_back(i);
  }
}

// Appends one entry for the track. The surface propagator must already be set to the layer-1
// plane.
void VexelTriggerNtupleGen::recordTrack(const BriskTrack& track, const Vexel_helpers::SimpleTrackPropagator& surface) {
  const auto& p = track.momentum();
  const auto& origin = track.vertex().position();
  Coordinates end, at1;
  int reachedEE = 0;
  float fbrem = -1.f;
  // The inner vectors are created before the branch below, so a track with an end vertex still
  // gets its (empty) entry and later tracks keep their index.
  auto& posx = genpart_posx_.emplace_back();
  auto& posy = genpart_posy_.emplace_back();
  auto& posz = genpart_posz_.emplace_back();
  // With an end vertex, the end point is that vertex and the layer-1 crossing needs its own
  // propagation. Without one, the layer-1 crossing serves as the end point too.
  if (!track.noEndVertex()) {
    const auto& v = track.endVertex().position();
    end.x = float(v.Px()), end.y = float(v.Py()), end.z = float(v.Pz());
    surface.propagate(p, origin, track.charge(), at1);
  } else {
    const bool reached = surface.propagate(p, origin, track.charge(), end);
    at1 = end;  // the same propagation as the layer-1 crossing below
    // Widening to double before multiplying keeps the squares from being rounded to float.
    const double rho = std::sqrt(double(end.x) * end.x + double(end.y) * end.y);
    // A crossing at radius 100 gives 2, one at 200 gives 1, and one at 10 or a plane not reached
    // gives 0. The bounds are strict, so exactly 25 or 160 gives 0 as well.
    if (reached && rho > 25. && rho < 160.) {
      reachedEE = 2;
      if (std::abs(track.pid()) == 11) {
        double sum = 0.;
        for (int d = 0; d < track.nDaughters(); ++d)
          sum += track.daughter(d).momentum().Pt();
        // The daughters' summed pt relative to the track's own: daughters of 3 and 5 on a track of
        // 20 give 0.4, and no daughters give 0, which stays distinct from the -1 of "not
        // computed".
        fbrem = float(sum / p.Pt());
      }
    } else if (reached && rho > 160.) {
      reachedEE = 1;
    }
    posx.reserve(layerPropagators_.size()), posy.reserve(layerPropagators_.size());
    posz.reserve(layerPropagators_.size());
    Coordinates c;
    // Each layer is reached from the track's origin, not from the previous layer, so a missed
    // layer does not affect the next. A missed layer still gets an entry, which keeps index and
    // layer aligned.
    for (const auto& toLayer : layerPropagators_) {
      toLayer->propagate(p, origin, track.charge(), c);  // (0, 0, 0) when the layer is not reached
      posx.push_back(c.x), posy.push_back(c.y), posz.push_back(c.z);
    }
  }
  genpart_eta_.push_back(float(p.Eta()));
  genpart_phi_.push_back(float(p.Phi()));
  genpart_pt_.push_back(float(p.Pt()));
  genpart_energy_.push_back(float(p.E()));
  genpart_dvx_.push_back(end.x), genpart_dvy_.push_back(end.y), genpart_dvz_.push_back(end.z);
  genpart_ovx_.push_back(float(origin.Px())), genpart_ovy_.push_back(float(origin.Py()));
  genpart_ovz_.push_back(float(origin.Pz()));
  genpart_exphi_.push_back(at1.phi), genpart_exeta_.push_back(at1.eta);
  genpart_exx_.push_back(at1.x), genpart_exy_.push_back(at1.y);
  genpart_fbrem_.push_back(fbrem);
  genpart_pid_.push_back(track.pid());
  genpart_gen_.push_back(track.genpartIndex());
  genpart_reachedEE_.push_back(reachedEE);
  // The same value for every recorded track.
  genpart_fromBeamPipe_.push_back(true);
}

// Copies the collection in order without a selection, so a daughter key is also an index into the
// gen_ vectors. A particle without daughters gets an empty list.
void VexelTriggerNtupleGen::fillGenParticles(const std::vector<reco::GenParticle>& particles) {
  gen_n_ = int(particles.size());
  for (const auto& g : particles) {
    gen_eta_.push_back(float(g.eta()));
    gen_phi_.push_back(float(g.phi()));
    gen_pt_.push_back(float(g.pt()));
    gen_energy_.push_back(float(g.energy()));
    gen_charge_.push_back(g.charge());
    gen_pdgid_.push_back(g.pdgId());
    gen_status_.push_back(g.status());
    auto& daughters = gen_daughters_.emplace_back();
    for (unsigned key : g.daughterKeys())
      daughters.push_back(int(key));
  }
}

// A recorded track whose mother is recorded too gets the mother's position; others keep -1.
void VexelTriggerNtupleGen::fillMothers() {
  genpart_mother_.assign(recorded_.size(), -1);
  // Sized for all tracks, not just the recorded ones, because a mother may be one that the layer-1
  // cut dropped.
  positionOf_.assign(std::size_t(briskEvent_->nTracks()), -1);
  for (std::size_t k = 0; k < recorded_.size(); ++k)
    positionOf_[std::size_t(recorded_[k])] = int(k);
  // With recorded_ = {0, 2, 3}, positionOf_ maps 0 to 0, 2 to 1 and 3 to 2. Track 3 with mother 2
  // gets 1, while a mother 1 was not recorded and leaves -1.
  for (std::size_t k = 0; k < recorded_.size(); ++k) {
    const BriskTrack& track = briskEvent_->track(recorded_[k]);
    if (track.noMother())
      continue;
    // The mother's id serves as a track index here, so it has to lie below nTracks().
    const int position = positionOf_[std::size_t(track.mother().id())];
    // The second test keeps a track from being entered as its own mother.
    if (position >= 0 && position != int(k))
      genpart_mother_[k] = position;
  }
}

// Only the summary of bunch crossing 0 counts. If there were several, the last would win; with
// none, both numbers keep the 0 from clear().
void VexelTriggerNtupleGen::fillPileup(const std::vector<PileupSummaryInfo>& pileup) {
  for (const auto& pu : pileup)
    if (pu.getBunchCrossing() == 0) {
      gen_PUNumInt_ = pu.getPU_NumInteractions();
      gen_TrueNumInt_ = pu.getTrueNumInteractions();
    }
}

// Resets what the tree reads. The working lists recorded_, positionOf_ and layerPropagators_ are
// reset where they are rebuilt.
void VexelTriggerNtupleGen::clear() {
  gen_n_ = 0;
  gen_PUNumInt_ = 0;
  gen_TrueNumInt_ = 0.f;
  vtx_x_ = vtx_y_ = vtx_z_ = 0.f;
  // The loops are split by element type, because a braced list of pointers needs one common type.
  for (auto* v : {&gen_eta_, &gen_phi_, &gen_pt_, &gen_energy_, &genpart_eta_, &genpart_phi_, &genpart_pt_,
                  &genpart_energy_, &genpart_dvx_, &genpart_dvy_, &genpart_dvz_, &genpart_ovx_, &genpart_ovy_,
                  &genpart_ovz_, &genpart_exphi_, &genpart_exeta_, &genpart_exx_, &genpart_exy_, &genpart_fbrem_})
    v->clear();
  for (auto* v :
       {&gen_charge_, &gen_pdgid_, &gen_status_, &genpart_mother_, &genpart_pid_, &genpart_gen_, &genpart_reachedEE_})
    v->clear();
  genpart_fromBeamPipe_.clear();
  for (auto* v : {&genpart_posx_, &genpart_posy_, &genpart_posz_})
    v->clear();
  gen_daughters_.clear();
}

// The string is the name a job gives as "NtupleName" to select this writer.
EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleGen, "VexelTriggerNtupleGen");
