// Tower ntuple: one row per trigger tower of bunch crossing 0: kinematics, electromagnetic and
// hadronic transverse energies, and the eta and phi bins of the tower id (bits 7-13 and 0-6; the
// side shows only in the sign of eta). Branches prefix + "_" + field, default prefix "tower".

#include <string>
#include <vector>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

// Writes the trigger towers of an event as parallel columns, one row per tower. initialize() has
// to come first, because it obtains the token that fill() reads and books the columns. Each fill()
// empties the columns and then extends all of them by one entry per tower, so entry i describes
// the same tower in each column and n_ equals their length.
class VexelTriggerNtupleVexTowers : public VexelTriggerNtupleBase {
public:
  using Towers = BXVector<l1t::VexelTower>;

  explicit VexelTriggerNtupleVexTowers(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "tower"); }

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override {
    towersToken_ = collector.consumes<Towers>(conf.getParameter<edm::InputTag>("Towers"));
    // The prefix is looked up once and shared by the bookings below, so the branches of one
    // instance keep a common name stem.
    const auto p = branchPrefix(conf);
    bookScalar(tree, branchName(p, "n"), n_);
    bookVector(tree, branchName(p, "pt"), pt_);
    bookVector(tree, branchName(p, "energy"), energy_);
    bookVector(tree, branchName(p, "eta"), eta_);
    bookVector(tree, branchName(p, "phi"), phi_);
    bookVector(tree, branchName(p, "etEm"), etEm_);
    bookVector(tree, branchName(p, "etHad"), etHad_);
    bookVector(tree, branchName(p, "iEta"), iEta_);
    bookVector(tree, branchName(p, "iPhi"), iPhi_);
  }

  void fill(const edm::Event& event, const edm::EventSetup& setup) override {
    const Towers& towers = event.get(towersToken_);
    triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
    // Has to precede the loop, which only appends; an event without towers then leaves n_ at 0 and
    // the columns empty.
    clear();
    for (auto tower = towers.begin(0); tower != towers.end(0); ++tower) {
      ++n_;
      pt_.push_back(static_cast<float>(tower->pt()));
      energy_.push_back(static_cast<float>(tower->energy()));
      eta_.push_back(static_cast<float>(tower->eta()));
      phi_.push_back(static_cast<float>(tower->phi()));
      etEm_.push_back(static_cast<float>(tower->etEm()));
      etHad_.push_back(static_cast<float>(tower->etHad()));
      // Shifting drops the seven phi bits and the mask keeps the next seven. An id of 389, which
      // is 3 * 128 + 5, gives an eta bin of 3 here and a phi bin of 5 below.
      iEta_.push_back((tower->id() >> 7) & 127);
      iPhi_.push_back(tower->id() & 127);
    }
  }

  void clear() override {
    n_ = 0;
    // The int columns are cleared separately since a braced list needs pointers of one type.
    for (auto* v : {&pt_, &energy_, &eta_, &phi_, &etEm_, &etHad_})
      v->clear();
    iEta_.clear();
    iPhi_.clear();
  }

private:
  edm::EDGetTokenT<Towers> towersToken_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  int n_ = 0;
  std::vector<float> pt_, energy_, eta_, phi_, etEm_, etHad_;
  std::vector<int> iEta_, iPhi_;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexTowers, "VexelTriggerNtupleVexTowers");
