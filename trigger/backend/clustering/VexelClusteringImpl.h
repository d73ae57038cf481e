#ifndef TRIGGER_BACKEND_CLUSTERING_VEXELCLUSTERINGIMPL_H
#define TRIGGER_BACKEND_CLUSTERING_VEXELCLUSTERINGIMPL_H

// 2D clustering of trigger cells, per layer and endcap. Three variants share the configuration,
// the seed/cluster thresholds, the pertinence test and the energy calibration:
//
// - "dRC2d" (clusterizeDR): one pass over the cells, in decreasing MIP transverse energy; a cell
//   joins the nearest pertinent cluster centre closer than "dR_cluster", otherwise a seed cell
//   starts a new cluster.
// - "NNC2d" (clusterizeNN): clusters grow from neighbour to neighbour within each layer; touching
//   clusters are merged; a cluster is kept when one of its cells passes its seeding threshold.
// - "dRNNC2d" (clusterizeDRNN): distance clustering with isolated seeds (a seed neighbouring an
//   earlier seed within "dR_cluster" is demoted), cells pertinent to several clusters shared in
//   proportion to the seeds' energies, and every cluster cleaned of the cells not connected to
//   its seed through neighbours.
//
// The neighbour variants ask the trigger geometry for neighbours
// (getNeighborsFromTriggerCell); a geometry without a neighbour map fails there.
//
// Thresholds depend on the cell kind: scintillator cells (scintillator ids, trigger cells of the
// scintillator trigger sub-detector, older back-hadronic ids) use the scintillator pair, every
// other cell the silicon pair. A cell seeds when its MIP transverse energy is above its seeding
// threshold, and is clustered when it reaches its clustering threshold.
//
// The owner refreshes the trigger tools (eventSetup) before every event.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

// Orders (cell, distance) pairs by increasing distance.
bool distanceSorter(const std::pair<edm::Ptr<l1t::VexelTriggerCell>, float>& i,
                    const std::pair<edm::Ptr<l1t::VexelTriggerCell>, float>& j);

class VexelClusteringImpl {
public:
  using CellPtr = edm::Ptr<l1t::VexelTriggerCell>;
  using CellPtrs = std::vector<CellPtr>;
  // Per side (0: negative endcap, 1: the other), per layer with offset - 1: the cells.
  using ReshuffledCells = std::array<std::vector<CellPtrs>, 2>;

  explicit VexelClusteringImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }
  VexelTriggerTools& triggerTools() { return triggerTools_; }

  // Same layer, sub-detector code and side as the cluster's seed, and closer than `distXY` to
  // the cluster's centre.
  bool isPertinent(const l1t::VexelTriggerCell& tc, const l1t::VexelCluster& clu, double distXY) const;

  void clusterizeDR(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters);
  // Whether clusterizeDR scans the cluster centres eight at a time (on processors with AVX2; the
  // distances are the same single-precision operations either way). Off makes it scan four at a
  // time everywhere, so that tests can compare the two.
  static bool wideScan();
  static void setWideScan(bool on);
  // Appends to crossing 0; neither resizes nor clears the output.
  void clusterizeNN(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters,
                    const VexelTriggerGeometryBase& triggerGeometry);
  void clusterizeDRNN(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters,
                      const VexelTriggerGeometryBase& triggerGeometry);

  // Sets the cluster's four-momentum to its calibrated pt, its direction and mass 0.
  void calibratePt(l1t::VexelCluster& cluster) const;
  // The calibrated four-momentum of a cluster of that seed, MIP transverse energy and
  // four-momentum.
  reco::Candidate::PolarLorentzVector calibratedP4(std::uint32_t seedDetId, double mipPt,
                                                   const reco::Candidate::PolarLorentzVector& p4) const;

  // Steps of the neighbour variants.
  void triggerCellReshuffling(const CellPtrs& triggerCellsPtrs, ReshuffledCells& reshuffled) const;
  void NNKernel(const CellPtrs& reshuffledTriggerCells, BXVector<l1t::VexelCluster>& clusters,
                const VexelTriggerGeometryBase& triggerGeometry);
  void mergeClusters(l1t::VexelCluster& main, const l1t::VexelCluster& secondary) const;
  // Phases of NNKernel and clusterizeDRNN.
  using NeighbourSets = std::unordered_map<std::uint32_t, VexelTriggerGeometryBase::geom_set>;
  void growNN(const CellPtrs& cells, std::vector<l1t::VexelCluster>& clustersTmp, NeighbourSets& neighbours,
              const VexelTriggerGeometryBase& triggerGeometry);
  void mergeTouchingNN(std::vector<l1t::VexelCluster>& clustersTmp, const NeighbourSets& neighbours);
  std::vector<unsigned> isolatedSeeds(const CellPtrs& cells, std::vector<char>& isSeedCell,
                                      const VexelTriggerGeometryBase& triggerGeometry);
  void shareAmongSeeds(const CellPtrs& cells, const std::vector<char>& isSeedCell,
                       std::vector<l1t::VexelCluster>& clustersTmp);
  bool areTCneighbour(std::uint32_t detIDa, std::uint32_t detIDb,
                      const VexelTriggerGeometryBase& triggerGeometry) const;
  void removeUnconnectedTCinCluster(l1t::VexelCluster& cluster, const VexelTriggerGeometryBase& triggerGeometry) const;

  // Cell kind and thresholds.
  static bool isScintillatorCell(std::uint32_t detId);
  double seedingThreshold(std::uint32_t detId) const { return seedingThresholdOfKind(isScintillatorCell(detId)); }
  double clusteringThreshold(std::uint32_t detId) const { return clusteringThresholdOfKind(isScintillatorCell(detId)); }
  // The same for a cell whose kind is known.
  double seedingThresholdOfKind(bool scintillator) const {
    return scintillator ? scintillatorSeedThreshold_ : siliconSeedThreshold_;
  }
  double clusteringThresholdOfKind(bool scintillator) const {
    return scintillator ? scintillatorTriggerCellThreshold_ : siliconTriggerCellThreshold_;
  }
  bool isSeed(const l1t::VexelTriggerCell& tc) const { return tc.mipPt() > seedingThreshold(tc.detId()); }
  bool isClusterable(const l1t::VexelTriggerCell& tc) const { return tc.mipPt() >= clusteringThreshold(tc.detId()); }

private:
  // Key of the (layer, sub-detector code, side) group inside which cells may be pertinent.
  std::uint64_t pertinenceKey(std::uint32_t detId) const;
  // The clusters of a group with copies of their centres, one array per coordinate so that a
  // scan takes four entries at a time; entries in cluster creation order.
  struct Group {
    std::vector<float> x, y, z;
    std::vector<unsigned> cluster;
    std::size_t size() const { return cluster.size(); }
    void clear();
    void add(unsigned c, const GlobalPoint& p);
    void moveTo(std::size_t k, const GlobalPoint& p);
  };
  // Calls visit(k, d) for every entry k of the group whose centre is closer than dr_ to p, in
  // order; d is the single-precision distance.
  template <class Visit>
  void forEachWithin(const Group& group, const GlobalPoint& p, Visit&& visit) const;
  // The key's group, made on first sight.
  Group& groupOf(std::uint64_t key) { return groups_[groupNumberOf(key)]; }
  unsigned groupNumberOf(std::uint64_t key) {
    // A key of a group made already: one load.
    if (key < kFlatKeys && !flatGroupIndex_.empty())
      if (const int slot = flatGroupIndex_[key]; slot >= 0)
        return static_cast<unsigned>(slot);
    return newGroupNumber(key);
  }
  // The key's group number, the group made when it is new.
  unsigned newGroupNumber(std::uint64_t key);
  // Index of the key's group, or -1.
  int findGroup(std::uint64_t key) const;
  void clearGroups();

  double siliconSeedThreshold_;
  double siliconTriggerCellThreshold_;
  double scintillatorSeedThreshold_;
  double scintillatorTriggerCellThreshold_;
  double dr_;
  std::string clusteringAlgorithmType_;
  double calibSF_;
  std::vector<double> layerWeights_;
  bool applyLayerWeights_;
  VexelTriggerTools triggerTools_;

  // Phases of clusterizeDR: the flat copies of the clusterable cells; the choice of each cell's
  // cluster, with the cluster's sums; the clusters made from their cells and sums.
  void gatherDR(const CellPtrs& triggerCellsPtrs);
  void assignDR();
  // assignDR's loop, with the scan of a group's centres it is given; and the loop with the scan
  // eight centres at a time, where the processor has the instructions for it.
  template <class Scan>
  void assignDRWith(Scan&& scan);
#if defined(__x86_64__) && defined(__GNUC__)
  [[gnu::target("avx2")]] void assignDRWide();
  template <class Visit>
  [[gnu::target("avx2")]] void forEachWithinWide(const Group& group, const GlobalPoint& p, Visit&& visit) const;
#endif
  void buildDR(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters);

  // Buffers reused from event to event (sizes only; no event data survives a call).
  // Group of each key: in a flat array for the keys of layers below 64, else in a map.
  static constexpr std::uint64_t kFlatKeys = 64u << 8;
  std::vector<int> flatGroupIndex_;
  std::vector<unsigned> flatKeysUsed_;
  std::unordered_map<std::uint64_t, unsigned> groupIndex_;
  std::vector<Group> groups_;
  unsigned groupsUsed_ = 0;

  // The distance clustering's copy of a clusterable cell (in the input order: decreasing MIP
  // transverse energy), with what its cluster's sums read.
  struct DRCell {
    float x, y, z;
    unsigned index, group;
    std::uint32_t id;
    int hwPt;
    bool seed;
    double mipPt, pt;
    reco::Candidate::LorentzVector p4;
  };
  // A cluster's running sums, with the arithmetic of l1t::VexelCluster::addConstituent.
  struct DRSums {
    std::uint32_t seedDetId = 0;
    int hwPt = 0;
    double seedMipPt = 0, mipPt = 0, sumPt = 0;
    GlobalPoint centre, centreProj;
    unsigned size = 0;
    reco::Candidate::PolarLorentzVector p4;
  };
  static void addToSums(DRSums& sums, const DRCell& cell);
  std::vector<DRCell> drCells_;
  std::vector<DRSums> drSums_;
  // The cells that joined a cluster, in the order they joined (cluster number, id, input index),
  // and the same grouped cluster after cluster: members_[memberStart_[c]] onwards.
  struct Joined {
    unsigned cluster;
    std::uint32_t id;
    unsigned index;
  };
  std::vector<Joined> joined_, members_;
  std::vector<std::size_t> memberStart_, memberNext_;
  std::vector<std::size_t> pertinent_;
  // The isolated seeds found so far (their ids in place of cluster numbers), and their numbers
  // by bins in (x, y) for the search of earlier seeds near a cell.
  Group seedGroup_;
  class SeedBins {
  public:
    // Empties the bins and sets their width for the clustering distance dr.
    void clear(double dr);
    void add(const GlobalPoint& p, unsigned k);
    // Entry k moves from one point to another.
    void move(const GlobalPoint& from, const GlobalPoint& to, unsigned k);
    // The numbers, in increasing order, of the seeds that may lie within dR of p, among the
    // `count` added; false when p cannot be binned (every seed is then a candidate).
    bool candidates(const GlobalPoint& p, std::size_t count, std::vector<unsigned>& out) const;

  private:
    bool binOf(const GlobalPoint& p, std::int64_t& bx, std::int64_t& by) const;
    static std::uint64_t key(std::int64_t bx, std::int64_t by);
    double width_ = 1;
    bool usable_ = false;
    std::unordered_map<std::uint64_t, std::vector<unsigned>> bins_;
    std::vector<std::uint64_t> used_;
    std::vector<unsigned> aside_;
  };
  SeedBins seedBins_;
  std::vector<unsigned> candidates_;
  // The sharing's bins of each group's centres.
  std::vector<SeedBins> shareBins_;
  template <class Visit>
  void forEachWithinBinned(const Group& group, const SeedBins& bins, const GlobalPoint& p, Visit&& visit);

  // The merging's record: the clusters holding each cell id (a chained list in owners_), the
  // cluster each one was merged into (itself when none), the marks of the clusters touching the
  // main cluster and the set of its cells and their neighbours.
  static constexpr unsigned kNoOwner = ~0u;
  struct Owner {
    unsigned cluster, next;
  };
  void indexOwners(const std::vector<l1t::VexelCluster>& clustersTmp);
  void markOwners(std::uint32_t id);
  std::unordered_map<std::uint32_t, unsigned> ownerHead_;
  std::vector<Owner> owners_;
  std::vector<unsigned> mergedInto_;
  std::vector<char> touched_;
  std::vector<unsigned> touchedList_;
  std::unordered_set<std::uint32_t> neighbourSet_;
  // The nearest-neighbour clustering's lists per endcap and layer, clusters of a layer, neighbour
  // answers and the cluster of each clustered cell.
  ReshuffledCells reshuffled_;
  std::vector<l1t::VexelCluster> nnClusters_;
  NeighbourSets neighbours_;
  std::unordered_map<std::uint32_t, unsigned> cellToCluster_;
};

#endif
