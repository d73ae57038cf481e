// Trigger-cell ntuple: one row per trigger cell of bunch crossing 0 with a positive hardware
// transverse energy: decoded id, energies, position, the 2D and 3D clusters that hold it, and on
// request the simulated energy of its cells and the index of the generator particle behind the
// calorimeter particle that covers it. Branches prefix + "_" + field, default prefix "tc".
//
// The simulated energy of a silicon cell is calibrated as
//   energy * keV2fC / fcPerMip[thickness] * layerWeights[layer] * 1000 / thicknessCorrections[thickness]
// with every index checked ("OutOfBound" names the vector and the index). The trigger tools are
// refreshed before the simulated hits are mapped.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/AssociationMap.h"
#include "platform/dataformats/CaloParticle.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

// Writes trigger cells as parallel columns and joins them, by cell id, with clusters, generator
// particles and simulated hits. initialize() must run first, as it declares the inputs and books
// the branches. For each event fill() refreshes geometry and tools, builds the lookup maps, clears
// the columns and then sends each accepted cell to appendCell(), which looks up the optional truth
// and simulated energy itself. The maps belong to the current event and have to be complete before
// the first cell is appended.
class VexelTriggerNtupleVexTriggerCells : public VexelTriggerNtupleBase {
public:
  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;
  using TruthMap = edm::AssociationMap<edm::OneToMany<std::vector<CaloParticle>, Cells, unsigned int>>;

  explicit VexelTriggerNtupleVexTriggerCells(const edm::ParameterSet& conf)
      : fillSimEnergy_(conf.getParameter<bool>("FillSimEnergy")),
        fillTruthMap_(conf.getParameter<bool>("FillTruthMap")),
        filterCellsInMulticlusters_(conf.getParameter<bool>("FilterCellsInMulticlusters")),
        keV2fC_(conf.getParameter<double>("keV2fC")),
        fcPerMip_(conf.getParameter<std::vector<double>>("fcPerMip")),
        layerWeights_(conf.getParameter<std::vector<double>>("layerWeights")),
        thicknessCorrections_(conf.getParameter<std::vector<double>>("thicknessCorrections")) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "tc"); }
  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override;
  void fill(const edm::Event& event, const edm::EventSetup& setup) override;
  void clear() override;

  // Turns the energy of one silicon hit into a calibrated value; thickness selects two of the
  // factors and layer the third. With energy 2, keV2fC 0.5, fcPerMip 2, weight 10 and correction
  // 0.5 the steps are 1, 0.5, 5, 5000 and 10000.
  double calibrate(double energy, int thickness, unsigned layer) const {
    return ((((energy * keV2fC_) / checked(fcPerMip_, "fcPerMip", thickness)) *
             checked(layerWeights_, "layerWeights", layer)) *
            1000.) /
           checked(thicknessCorrections_, "thicknessCorrections", thickness);
  }

private:
  // The index is a long long so that both an int thickness and an unsigned layer arrive unchanged,
  // and a negative thickness is still seen as negative.
  static double checked(const std::vector<double>& v, const char* name, long long index) {
    // The sign is tested before the cast to size_t below, which would turn -1 into a huge number.
    // An empty vector rejects any index.
    if (index < 0 || index >= static_cast<long long>(v.size()))
      throw vyr::Exception("OutOfBound") << "VexelTriggerNtupleVexTriggerCells: \"" << name << "\" has no entry "
                                         << index << " (it has " << v.size() << ")";
    return v[static_cast<std::size_t>(index)];
  }
  void bookBranches(TTree& tree, const std::string& prefix);
  void fillTruthMap(const edm::Event& event);
  void fillClusterMaps(const Multiclusters& multiclusters);
  void appendCell(const l1t::VexelTriggerCell& cell, std::uint32_t clusterId, std::uint32_t multiclusterId,
                  float multiclusterPt);
  float simEnergy(std::uint32_t id) const;

  VexelTriggerTools triggerTools_;
  edm::EDGetTokenT<Cells> cellsToken_;
  edm::EDGetTokenT<Multiclusters> multiclustersToken_;
  vexel_ntuple::SimEnergyMaps simHits_;
  edm::EDGetTokenT<TruthMap> truthToken_;
  // The first two flags govern declaring the input, booking the branch and filling the column; all
  // three steps have to follow the same flag.
  bool fillSimEnergy_;
  bool fillTruthMap_;
  bool filterCellsInMulticlusters_;
  double keV2fC_;
  std::vector<double> fcPerMip_;
  std::vector<double> layerWeights_;
  std::vector<double> thicknessCorrections_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;

  // Per-event maps, reused: trigger-cell id to generator index, to 2D-cluster id, to 3D cluster.
  std::unordered_map<std::uint32_t, int> truth_;
  // Filled only from 2D clusters that belong to a 3D cluster, always together with the next map,
  // so both hold the same keys.
  std::unordered_map<std::uint32_t, std::uint32_t> cellToCluster_;
  // The pointers refer to clusters of the event's own collection and are not owned. They are
  // usable only while that event is being processed, which is why the map is rebuilt in each
  // fill().
  std::unordered_map<std::uint32_t, const l1t::VexelMulticluster*> cellToMulticluster_;

  // Grows by one in each appendCell() call and matches the length of the columns that are filled
  // unconditionally.
  int n_ = 0;
  std::vector<unsigned> id_;
  std::vector<int> subdet_, zside_, layer_, waferu_, waferv_, wafertype_, cellu_, cellv_;
  std::vector<unsigned> data_, uncompressedCharge_, compressedCharge_;
  std::vector<float> pt_, mipPt_, energy_, simenergy_, eta_, phi_, x_, y_, z_;
  std::vector<unsigned> clusterId_, multiclusterId_;
  std::vector<float> multiclusterPt_;
  std::vector<int> genparticleIndex_;
};

void VexelTriggerNtupleVexTriggerCells::initialize(TTree& tree, const edm::ParameterSet& conf,
                                                   edm::ConsumesCollector&& collector) {
  cellsToken_ = collector.consumes<Cells>(conf.getParameter<edm::InputTag>("TriggerCells"));
  multiclustersToken_ = collector.consumes<Multiclusters>(conf.getParameter<edm::InputTag>("Multiclusters"));
  // The optional inputs are declared only when wanted, so a job without simulation does not have
  // to configure them.
  if (fillSimEnergy_)
    simHits_.declare(conf, collector);
  if (fillTruthMap_)
    truthToken_ = collector.consumes<TruthMap>(conf.getParameter<edm::InputTag>("caloParticlesToCells"));
  bookBranches(tree, branchPrefix(conf));
}

void VexelTriggerNtupleVexTriggerCells::bookBranches(TTree& tree, const std::string& p) {
  bookScalar(tree, branchName(p, "n"), n_);
  bookVector(tree, branchName(p, "id"), id_);
  bookVector(tree, branchName(p, "subdet"), subdet_);
  bookVector(tree, branchName(p, "zside"), zside_);
  bookVector(tree, branchName(p, "layer"), layer_);
  bookVector(tree, branchName(p, "waferu"), waferu_);
  bookVector(tree, branchName(p, "waferv"), waferv_);
  bookVector(tree, branchName(p, "wafertype"), wafertype_);
  bookVector(tree, branchName(p, "cellu"), cellu_);
  bookVector(tree, branchName(p, "cellv"), cellv_);
  bookVector(tree, branchName(p, "data"), data_);
  bookVector(tree, branchName(p, "uncompressedCharge"), uncompressedCharge_);
  bookVector(tree, branchName(p, "compressedCharge"), compressedCharge_);
  bookVector(tree, branchName(p, "pt"), pt_);
  bookVector(tree, branchName(p, "mipPt"), mipPt_);
  bookVector(tree, branchName(p, "energy"), energy_);
  // This branch and genparticle_index exist only under their flags; appendCell() tests the same
  // flags before it fills them.
  if (fillSimEnergy_)
    bookVector(tree, branchName(p, "simenergy"), simenergy_);
  bookVector(tree, branchName(p, "eta"), eta_);
  bookVector(tree, branchName(p, "phi"), phi_);
  bookVector(tree, branchName(p, "x"), x_);
  bookVector(tree, branchName(p, "y"), y_);
  bookVector(tree, branchName(p, "z"), z_);
  bookVector(tree, branchName(p, "cluster_id"), clusterId_);
  bookVector(tree, branchName(p, "multicluster_id"), multiclusterId_);
  bookVector(tree, branchName(p, "multicluster_pt"), multiclusterPt_);
  if (fillTruthMap_)
    bookVector(tree, branchName(p, "genparticle_index"), genparticleIndex_);
}

void VexelTriggerNtupleVexTriggerCells::fill(const edm::Event& event, const edm::EventSetup& setup) {
  const Cells& cells = event.get(cellsToken_);
  const Multiclusters& multiclusters = event.get(multiclustersToken_);
  // Needed before the simulated hits are mapped, as the geometry is passed to that step, and again
  // later by simEnergy().
  triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
  triggerTools_.eventSetup(setup);  // before simToReco maps the simulated hits
  if (fillSimEnergy_)
    simHits_.fill(event, triggerTools_, *triggerGeometry_, "VexelTriggerNtupleVexTriggerCells");
  if (fillTruthMap_)
    fillTruthMap(event);
  // Runs without regard to the flags, because the cluster columns are part of each row.
  fillClusterMaps(multiclusters);
  clear();
  for (auto cell = cells.begin(0); cell != cells.end(0); ++cell) {
    // Zero or negative hardware values are skipped before any lookup, so the unsigned conversion
    // in appendCell() keeps its value.
    if (cell->hwPt() <= 0)
      continue;
    const auto cluster = cellToCluster_.find(cell->detId());
    const auto multicluster = cellToMulticluster_.find(cell->detId());
    // The id 0 stands for no 3D cluster, both in the output and in the tests below.
    const std::uint32_t multiclusterId = multicluster == cellToMulticluster_.end() ? 0 : multicluster->second->detId();
    // With the filter on, only cells found in a 3D cluster are kept; with it off, the others are
    // written with id 0 and pt 0.
    if (filterCellsInMulticlusters_ && multiclusterId == 0)
      continue;
    // The iterator is dereferenced for the pt only if the id is nonzero, which implies that the
    // cell was found. A cell whose 2D cluster is in no 3D cluster also gets a cluster id of 0.
    appendCell(*cell, cluster == cellToCluster_.end() ? 0 : cluster->second, multiclusterId,
               multiclusterId == 0 ? 0.f : static_cast<float>(multicluster->second->pt()));
  }
}

// The first calorimeter particle (in key order) that lists a trigger cell gives its index.
void VexelTriggerNtupleVexTriggerCells::fillTruthMap(const edm::Event& event) {
  // The map outlives the event, and emplace does not overwrite, so old entries would win over new
  // ones if they were kept.
  truth_.clear();
  for (const auto& entry : event.get(truthToken_)) {
    const auto& tracks = entry.key->g4Tracks();
    // Checked before front(), which is undefined on an empty vector. The exception is raised even
    // if the particle lists no cells.
    if (tracks.empty())
      throw std::out_of_range("VexelTriggerNtupleVexTriggerCells: calorimeter particle " +
                              std::to_string(entry.key.key()) + " of the truth map has no simulated track");
    // The stored index counts from 1 and the written one from 0, so 1 becomes 0. A value of 0
    // becomes -1, the same number that appendCell() writes for a cell missing from the map.
    const int index = tracks.front().genpartIndex() - 1;
    for (const auto& cell : entry.val)
      truth_.emplace(cell->detId(), index);
  }
}

// Trigger cells of the 2D clusters of every 3D cluster of crossing 0; the first one wins.
void VexelTriggerNtupleVexTriggerCells::fillClusterMaps(const Multiclusters& multiclusters) {
  // Both maps are emptied together, so they keep the same set of keys.
  cellToCluster_.clear();
  cellToMulticluster_.clear();
  for (auto mcl = multiclusters.begin(0); mcl != multiclusters.end(0); ++mcl)
    for (const auto& [clusterKey, cluster] : mcl->constituents())
      for (const auto& [cellKey, cell] : cluster->constituents()) {
        // emplace leaves an existing key alone. If a cell occurs in cluster 7 of the first 3D
        // cluster and in cluster 9 of the second, both maps keep the first pairing, so the two ids
        // written for a cell fit together.
        cellToCluster_.emplace(cell->detId(), cluster->detId());
        cellToMulticluster_.emplace(cell->detId(), &*mcl);
      }
}

// Extends each unconditional column by one entry; the caller has already resolved the cluster
// values and applied the cuts.
void VexelTriggerNtupleVexTriggerCells::appendCell(const l1t::VexelTriggerCell& cell, std::uint32_t clusterId,
                                                   std::uint32_t multiclusterId, float multiclusterPt) {
  const std::uint32_t id = cell.detId();
  ++n_;
  id_.push_back(id);
  zside_.push_back(triggerTools_.zside(DetId(id)));
  layer_.push_back(static_cast<int>(triggerTools_.layerWithOffset(DetId(id))));
  // The detector code decides which id class may unpack the bits, as the two classes read them
  // differently.
  const int det = vexel_ntuple::detectorCode(id);
  if (det == DetId::VexelTrigger) {
    const VexelTriggerDetId tc(id);
    subdet_.push_back(tc.subdet());
    waferu_.push_back(tc.waferU());
    waferv_.push_back(tc.waferV());
    wafertype_.push_back(tc.type());
    cellu_.push_back(tc.triggerCellU());
    cellv_.push_back(tc.triggerCellV());
  } else if (det == DetId::VexelHSc) {
    // Scintillator tiles have no wafer, so both wafer columns get -999, while the cell columns
    // carry ring and iphi instead of u and v. Readers have to check subdet before they interpret
    // cellu and cellv.
    const VexScintillatorDetId tile(id);
    subdet_.push_back(DetId::VexelHSc);
    waferu_.push_back(-999);
    waferv_.push_back(-999);
    wafertype_.push_back(tile.type());
    cellu_.push_back(tile.ring());
    cellv_.push_back(tile.iphi());
  } else {
    // Any other detector stops the job with an exception, since no branch above could fill the
    // columns from subdet to cellv.
    throw vyr::Exception("InvalidVexelTriggerDetid")
        << "Found unexpected trigger cell detid to be filled in Vexel Trigger Cell ntuple.";
  }
  data_.push_back(static_cast<unsigned>(cell.hwPt()));
  uncompressedCharge_.push_back(cell.uncompressedCharge());
  compressedCharge_.push_back(cell.compressedCharge());
  mipPt_.push_back(static_cast<float>(cell.mipPt()));
  pt_.push_back(static_cast<float>(cell.pt()));
  energy_.push_back(static_cast<float>(cell.energy()));
  eta_.push_back(static_cast<float>(cell.eta()));
  phi_.push_back(static_cast<float>(cell.phi()));
  x_.push_back(cell.position().x());
  y_.push_back(cell.position().y());
  z_.push_back(cell.position().z());
  clusterId_.push_back(clusterId);
  multiclusterId_.push_back(multiclusterId);
  multiclusterPt_.push_back(multiclusterPt);
  if (fillSimEnergy_)
    simenergy_.push_back(simEnergy(id));
  if (fillTruthMap_) {
    // A cell that no calorimeter particle lists gets -1, which keeps the column as long as the
    // others.
    const auto it = truth_.find(id);
    genparticleIndex_.push_back(it == truth_.end() ? -1 : it->second);
  }
}

// Calibrated EE or front hadronic hits of the cells (decided on the trigger cell), plain sum of
// the back hadronic hits.
float VexelTriggerNtupleVexTriggerCells::simEnergy(std::uint32_t id) const {
  const DetId tc(id);
  // Layer, em and silicon are taken once from the trigger cell and applied to all its cells; only
  // the thickness is looked up cell by cell.
  const unsigned layer = triggerTools_.layerWithOffset(tc);
  const bool em = triggerTools_.isEm(tc);
  const bool silicon = triggerTools_.isSilicon(tc);
  double energy = 0;
  for (const unsigned cell : triggerGeometry_->getCellsFromTriggerCell(id)) {
    const int thickness = triggerTools_.thicknessIndex(DetId(cell));
    // em is tested first, so the silicon test only separates the front hadronic hits from the back
    // ones.
    const auto& map = em ? simHits_.ee() : silicon ? simHits_.fh() : simHits_.bh();
    const double* hit = map.find(cell);
    // A cell without a simulated hit adds nothing, and a trigger cell with no hits at all returns
    // 0. The test also comes before calibrate(), so its index checks apply only to cells that have
    // a hit.
    if (!hit)
      continue;
    // Back hadronic hits bypass the calibration: hits of 0.2 and 0.3 simply give 0.5. The sum is
    // kept in double and narrowed once at the end.
    energy += (em || silicon) ? calibrate(*hit, thickness, layer) : *hit;
  }
  return static_cast<float>(energy);
}

// Resets only the output columns; the lookup maps are emptied by the functions that fill them,
// which fill() calls before this one.
void VexelTriggerNtupleVexTriggerCells::clear() {
  n_ = 0;
  id_.clear();
  // The columns are grouped by element type, and the optional ones are included because clearing
  // an empty vector is harmless. A new column has to join the list of its type.
  for (auto* v : {&subdet_, &zside_, &layer_, &waferu_, &waferv_, &wafertype_, &cellu_, &cellv_, &genparticleIndex_})
    v->clear();
  for (auto* v : {&data_, &uncompressedCharge_, &compressedCharge_, &clusterId_, &multiclusterId_})
    v->clear();
  for (auto* v : {&pt_, &mipPt_, &energy_, &simenergy_, &eta_, &phi_, &x_, &y_, &z_, &multiclusterPt_})
    v->clear();
}

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexTriggerCells, "VexelTriggerNtupleVexTriggerCells");
