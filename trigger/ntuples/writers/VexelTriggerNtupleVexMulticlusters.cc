// 3D-cluster ntuple: one row per 3D cluster of bunch crossing 0: kinematics, the ids of its 2D
// clusters, the stored shower shapes, H/E, the identification score of the
// "VexelTriggerClusterIdentificationBDT" plug-in (configured from "EGIdentification") and the
// stored identification decision; on request the pt per trigger layer ("layer_pt") and the
// energy interpretations ("ipt", "ienergy"). Branches prefix + "_" + field, default "cl3d".
//
// "layer_pt" has lastTriggerLayer() + 1 entries indexed by trigger-layer number: entry 0 collects
// the constituents of layers without a trigger-layer number (disconnected layers), entry L the
// constituents of trigger layer L, up to the last one.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trigger/backend/identification/VexelTriggerClusterIdentificationBase.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

// Copies the 3D clusters of each event into column vectors, one row per cluster, for the branches
// of a tree. Two flags are read at construction; initialize() then takes the input token, sets up
// the identification and books the branches, so it has to run before fill(). For each event fill()
// refreshes the geometry, empties the columns and passes the clusters one by one to append(),
// which leaves the optional columns to two helpers. The columns are shared state: entry i of each
// filled column describes the same cluster, so an append has to extend all of them together.
class VexelTriggerNtupleVexMulticlusters : public VexelTriggerNtupleBase {
public:
  using Multiclusters = BXVector<l1t::VexelMulticluster>;

  explicit VexelTriggerNtupleVexMulticlusters(const edm::ParameterSet& conf)
      : fillLayerInfo_(conf.getParameter<bool>("FillLayerInfo")),
        fillInterpretationInfo_(conf.getParameter<bool>("FillInterpretationInfo")) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "cl3d"); }
  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override;
  void fill(const edm::Event& event, const edm::EventSetup& setup) override;
  void clear() override;

private:
  void bookBranches(TTree& tree, const std::string& prefix);
  void append(const l1t::VexelMulticluster& cluster);
  void appendInterpretations(const l1t::VexelMulticluster& cluster);
  void appendLayerPt(const l1t::VexelMulticluster& cluster);

  edm::EDGetTokenT<Multiclusters> multiclustersToken_;
  // This flag and the next are tested both when booking and when filling. The two places have to
  // agree, or a booked column would stay without rows.
  bool fillLayerInfo_;
  bool fillInterpretationInfo_;
  // Null until initialize() creates it; append() needs it for each cluster, whatever the flags
  // say.
  std::unique_ptr<VexelTriggerClusterIdentificationBase> id_;
  // Renewed at the start of each fill() and read only by appendLayerPt(), which therefore must not
  // run before fill() has set it.
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;

  // Counts the calls of append() since the last clear(), so it equals the length of the columns
  // that are filled unconditionally.
  int n_ = 0;
  std::vector<unsigned> clId_;
  std::vector<float> pt_, energy_, eta_, phi_;
  std::vector<int> clustersN_;
  // One inner vector per cluster, in the same row order as the flat columns; an inner vector may
  // have a different length in each row.
  std::vector<std::vector<unsigned>> clustersId_;
  std::vector<std::vector<float>> layerPt_;
  std::vector<int> showerlength_, coreshowerlength_, firstlayer_, maxlayer_;
  std::vector<float> seetot_, seemax_, spptot_, sppmax_, szz_, srrtot_, srrmax_, srrmean_;
  std::vector<float> emaxe_, hoe_, meanz_, layer10_, layer50_, layer90_, ntc67_, ntc90_, bdteg_;
  std::vector<int> quality_;
  std::vector<std::vector<float>> ipt_, ienergy_;
};

void VexelTriggerNtupleVexMulticlusters::initialize(TTree& tree, const edm::ParameterSet& conf,
                                                    edm::ConsumesCollector&& collector) {
  multiclustersToken_ = collector.consumes<Multiclusters>(conf.getParameter<edm::InputTag>("Multiclusters"));
  // The plug-in name is fixed here, while its settings come from the configuration. Creation and
  // initialize() both have to come before the first value() call in append().
  id_ = VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
  id_->initialize(conf.getParameter<edm::ParameterSet>("EGIdentification"));
  bookBranches(tree, branchPrefix(conf));
}

void VexelTriggerNtupleVexMulticlusters::bookBranches(TTree& tree, const std::string& p) {
  bookScalar(tree, branchName(p, "n"), n_);
  bookVector(tree, branchName(p, "id"), clId_);
  bookVector(tree, branchName(p, "pt"), pt_);
  bookVector(tree, branchName(p, "energy"), energy_);
  bookVector(tree, branchName(p, "eta"), eta_);
  bookVector(tree, branchName(p, "phi"), phi_);
  bookVector(tree, branchName(p, "clusters_n"), clustersN_);
  bookVector(tree, branchName(p, "clusters_id"), clustersId_);
  // When the flag is off the branch does not exist at all, and append() leaves layerPt_ empty to
  // match.
  if (fillLayerInfo_)
    bookVector(tree, branchName(p, "layer_pt"), layerPt_);
  bookVector(tree, branchName(p, "showerlength"), showerlength_);
  bookVector(tree, branchName(p, "coreshowerlength"), coreshowerlength_);
  bookVector(tree, branchName(p, "firstlayer"), firstlayer_);
  bookVector(tree, branchName(p, "maxlayer"), maxlayer_);
  bookVector(tree, branchName(p, "seetot"), seetot_);
  bookVector(tree, branchName(p, "seemax"), seemax_);
  bookVector(tree, branchName(p, "spptot"), spptot_);
  bookVector(tree, branchName(p, "sppmax"), sppmax_);
  bookVector(tree, branchName(p, "szz"), szz_);
  bookVector(tree, branchName(p, "srrtot"), srrtot_);
  bookVector(tree, branchName(p, "srrmax"), srrmax_);
  bookVector(tree, branchName(p, "srrmean"), srrmean_);
  bookVector(tree, branchName(p, "emaxe"), emaxe_);
  bookVector(tree, branchName(p, "hoe"), hoe_);
  bookVector(tree, branchName(p, "meanz"), meanz_);
  bookVector(tree, branchName(p, "layer10"), layer10_);
  bookVector(tree, branchName(p, "layer50"), layer50_);
  bookVector(tree, branchName(p, "layer90"), layer90_);
  bookVector(tree, branchName(p, "ntc67"), ntc67_);
  bookVector(tree, branchName(p, "ntc90"), ntc90_);
  bookVector(tree, branchName(p, "bdteg"), bdteg_);
  bookVector(tree, branchName(p, "quality"), quality_);
  // Both interpretation branches are booked under one flag because appendInterpretations() fills
  // them as a pair.
  if (fillInterpretationInfo_) {
    bookVector(tree, branchName(p, "ipt"), ipt_);
    bookVector(tree, branchName(p, "ienergy"), ienergy_);
  }
}

void VexelTriggerNtupleVexMulticlusters::fill(const edm::Event& event, const edm::EventSetup& setup) {
  const Multiclusters& clusters = event.get(multiclustersToken_);
  triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
  // Rows of the previous event are dropped here, before the first append; without this the columns
  // would grow from event to event.
  clear();
  // The argument 0 selects the central bunch crossing; clusters of other crossings are not
  // written. With no cluster there, n_ stays 0 and the columns stay empty.
  for (auto cluster = clusters.begin(0); cluster != clusters.end(0); ++cluster)
    append(*cluster);
}

// Adds exactly one entry to each unconditional column. A new column needs a push here, a booking
// in bookBranches() and a reset in clear(), or its rows will not line up with the others.
void VexelTriggerNtupleVexMulticlusters::append(const l1t::VexelMulticluster& c) {
  ++n_;
  clId_.push_back(c.detId());
  pt_.push_back(static_cast<float>(c.pt()));
  energy_.push_back(static_cast<float>(c.energy()));
  eta_.push_back(static_cast<float>(c.eta()));
  phi_.push_back(static_cast<float>(c.phi()));
  clustersN_.push_back(static_cast<int>(c.constituents().size()));
  showerlength_.push_back(c.showerLength());
  coreshowerlength_.push_back(c.coreShowerLength());
  firstlayer_.push_back(c.firstLayer());
  maxlayer_.push_back(c.maxLayer());
  seetot_.push_back(c.sigmaEtaEtaTot());
  seemax_.push_back(c.sigmaEtaEtaMax());
  spptot_.push_back(c.sigmaPhiPhiTot());
  sppmax_.push_back(c.sigmaPhiPhiMax());
  szz_.push_back(c.sigmaZZ());
  srrtot_.push_back(c.sigmaRRTot());
  srrmax_.push_back(c.sigmaRRMax());
  srrmean_.push_back(c.sigmaRRMean());
  // Share of the cluster energy held by eMax(), divided in double and narrowed afterwards: 12 out
  // of 48 gives 0.25.
  emaxe_.push_back(static_cast<float>(static_cast<double>(c.eMax()) / c.energy()));
  // A stored H/E takes precedence; hOverE() is asked only when none has been saved.
  hoe_.push_back(c.hOverESaved() ? c.savedHOverE() : c.hOverE());
  // The sign is dropped, so clusters at -330 and +330 both give 330; the side can still be read
  // from the sign of eta.
  meanz_.push_back(std::abs(c.meanZ()));
  layer10_.push_back(c.layer10());
  layer50_.push_back(c.layer50());
  layer90_.push_back(c.layer90());
  ntc67_.push_back(c.ntc67());
  ntc90_.push_back(c.ntc90());
  // The score is worked out now by the plug-in, whereas the quality on the next line is the
  // decision already stored in the cluster.
  bdteg_.push_back(id_->value(c));
  quality_.push_back(c.hwQual());
  if (fillInterpretationInfo_)
    appendInterpretations(c);
  if (fillLayerInfo_)
    appendLayerPt(c);
  // A new inner vector is opened even for a cluster without constituents, which keeps the row
  // count right. Its length equals clusters_n, as both come from the same constituents.
  auto& ids = clustersId_.emplace_back();
  ids.reserve(c.constituents().size());
  for (const auto& [key, constituent] : c.constituents())
    ids.push_back(constituent->detId());
}

void VexelTriggerNtupleVexMulticlusters::appendInterpretations(const l1t::VexelMulticluster& c) {
  // Each cluster gets its own pair of inner vectors, which stay empty if it has no
  // interpretations.
  auto& ipt = ipt_.emplace_back();
  auto& ienergy = ienergy_.emplace_back();
  for (const auto& [key, energy] : c.energyInterpretations()) {
    // One fraction scales both quantities, so entry k of ipt and of ienergy belong to the same
    // interpretation. A fraction of 0.5 with pt 20 and energy 60 gives 10 and 30.
    const double fraction = c.interpretationFraction(key);
    ipt.push_back(static_cast<float>(fraction * c.pt()));
    ienergy.push_back(static_cast<float>(fraction * c.energy()));
  }
}

void VexelTriggerNtupleVexMulticlusters::appendLayerPt(const l1t::VexelMulticluster& c) {
  const VexelTriggerGeometryBase& geometry = *triggerGeometry_;
  // The extra entry makes room for number 0. With a last layer of 3 there are four zeros;
  // constituents of pt 1.5 and 2 in layer 0 and of pt 4 in layer 2 turn them into 3.5, 0, 4, 0.
  auto& layers = layerPt_.emplace_back(geometry.lastTriggerLayer() + 1, 0.f);
  for (const auto& [key, constituent] : c.constituents()) {
    const unsigned layer = geometry.triggerLayer(constituent->detId());
    // Tested before the write below, since operator[] does not check its index. A layer equal to
    // the last one still passes.
    if (layer >= layers.size())
      throw vyr::Exception("OutOfBound") << "VexelTriggerNtupleVexMulticlusters: 2D cluster " << constituent->detId()
                                         << " is in trigger layer " << layer << ", beyond the last trigger layer "
                                         << geometry.lastTriggerLayer();
    layers[layer] = static_cast<float>(static_cast<double>(layers[layer]) + constituent->pt());
  }
}

void VexelTriggerNtupleVexMulticlusters::clear() {
  n_ = 0;
  clId_.clear();
  // The pointers in one braced list must share a type, hence one loop for the int columns and
  // another for the float columns. A column left out would carry old rows into the next event.
  for (auto* v : {&clustersN_, &showerlength_, &coreshowerlength_, &firstlayer_, &maxlayer_, &quality_})
    v->clear();
  for (auto* v :
       {&pt_,      &energy_, &eta_, &phi_,   &seetot_,  &seemax_,  &spptot_,  &sppmax_, &szz_,   &srrtot_, &srrmax_,
        &srrmean_, &emaxe_,  &hoe_, &meanz_, &layer10_, &layer50_, &layer90_, &ntc67_,  &ntc90_, &bdteg_})
    v->clear();
  // The nested columns are cleared whatever the flags are; clearing one that was never filled does
  // nothing.
  clustersId_.clear();
  layerPt_.clear();
  ipt_.clear();
  ienergy_.clear();
}

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexMulticlusters,
                    "VexelTriggerNtupleVexMulticlusters");
