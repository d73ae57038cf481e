#include "trigger/backend/clustering/VexelClusteringImpl.h"

#include "trigger/backend/clustering/ClusterP4Sum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <atomic>
#include <unordered_set>

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Prefetch.h"

namespace {

  constexpr std::uint32_t detectorOf(std::uint32_t id) { return (id >> 28) & 0xF; }
  constexpr std::uint32_t subdetectorBits(std::uint32_t id) { return (id >> 25) & 0x7; }

  // Sub-detector code of the pertinence test: 0 for the Vexel cell and tile ids, bits 25-27
  // otherwise (for trigger-cell ids these hold the trigger sub-detector and the side).
  constexpr std::uint32_t pertinenceSubdet(std::uint32_t id) {
    const std::uint32_t det = detectorOf(id);
    return (det == DetId::VexelEE || det == DetId::VexelHSi || det == DetId::VexelHSc) ? 0u : subdetectorBits(id);
  }

  // Distance between two points, in single precision.
  inline float distance(const GlobalPoint& a, const GlobalPoint& b) {
    const float dx = a.x() - b.x();
    const float dy = a.y() - b.y();
    const float dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  // Squared distance beyond which a point is surely not closer than dr: the exact test (the
  // single-precision square root compared in double) runs only below it.
  inline float prefilterCut(double dr) { return static_cast<float>(dr * dr) * 1.0001f + 1e-6f; }

  // Asks for the line of a cell's id, position and MIP transverse energy.
  inline void prefetchCellFields(const l1t::VexelTriggerCell* cell) {
    if (cell) {
      const char* fields = reinterpret_cast<const char*>(&cell->position());
      edm::prefetch(fields);
      edm::prefetch(fields + sizeof(GlobalPoint) + sizeof(double));
    }
  }

  [[noreturn]] void throwZeroWeight() {
    throw vyr::Exception("BadConfiguration")
        << "2D cluster energy forced to 0 by calibration coefficients.\n"
        << "The configuration should be changed. "
        << "Discarded layers should be defined in vexelTriggerGeometryESProducer.TriggerGeometry.DisconnectedLayers "
           "and not with calibration coefficients = 0\n";
  }

}  // namespace

bool distanceSorter(const std::pair<edm::Ptr<l1t::VexelTriggerCell>, float>& i,
                    const std::pair<edm::Ptr<l1t::VexelTriggerCell>, float>& j) {
  return i.second < j.second;
}

VexelClusteringImpl::VexelClusteringImpl(const edm::ParameterSet& conf)
    : siliconSeedThreshold_(conf.getParameter<double>("seeding_threshold_silicon")),
      siliconTriggerCellThreshold_(conf.getParameter<double>("clustering_threshold_silicon")),
      scintillatorSeedThreshold_(conf.getParameter<double>("seeding_threshold_scintillator")),
      scintillatorTriggerCellThreshold_(conf.getParameter<double>("clustering_threshold_scintillator")),
      dr_(conf.getParameter<double>("dR_cluster")),
      clusteringAlgorithmType_(conf.getParameter<std::string>("clusterType")),
      calibSF_(conf.getParameter<double>("calibSF_cluster")),
      layerWeights_(conf.getParameter<std::vector<double>>("layerWeights")),
      applyLayerWeights_(conf.getParameter<bool>("applyLayerCalibration")) {
  edm::LogInfo("VexelClusterParameters") << "C2d Clustering Algorithm selected : " << clusteringAlgorithmType_;
  edm::LogInfo("VexelClusterParameters") << "C2d silicon seeding Thr: " << siliconSeedThreshold_;
  edm::LogInfo("VexelClusterParameters") << "C2d silicon clustering Thr: " << siliconTriggerCellThreshold_;
  edm::LogInfo("VexelClusterParameters") << "C2d scintillator seeding Thr: " << scintillatorSeedThreshold_;
  edm::LogInfo("VexelClusterParameters") << "C2d scintillator clustering Thr: " << scintillatorTriggerCellThreshold_;
  edm::LogInfo("VexelClusterParameters") << "C2d global calibration factor: " << calibSF_;
}

// A scintillator cell: a scintillator id (tile or scintillator trigger cell), a trigger-cell id
// of the scintillator trigger sub-detector, or an older forward id of the back hadronic section.
// The test reads the detector code first, so that the side bit of a trigger-cell id never
// decides it and both endcaps are treated alike.
bool VexelClusteringImpl::isScintillatorCell(std::uint32_t id) {
  switch (detectorOf(id)) {
    case DetId::VexelHSc:
      return true;
    case DetId::VexelTrigger:
      return ((id >> 25) & 0x3) == 3;  // trigger sub-detector HSc
    case DetId::Forward:
      return subdetectorBits(id) == ForwardSubdetector::VexHEB;
    default:
      return false;
  }
}

// The layer and side that VexelTriggerTools::layer and zside give, from one decoding of the kind.
std::uint64_t VexelClusteringImpl::pertinenceKey(std::uint32_t id) const {
  using namespace vexel_trigger_ids;
  const Kind kind = kindOf(id);
  const std::uint64_t layer = layerOf(id, kind);
  const std::uint64_t side = static_cast<std::uint64_t>(zsideOf(id, kind) + 1);
  return (layer << 8) | (static_cast<std::uint64_t>(pertinenceSubdet(id)) << 2) | side;
}

unsigned VexelClusteringImpl::newGroupNumber(std::uint64_t key) {
  unsigned g;
  if (key < kFlatKeys) {
    int& slot = flatGroupIndex_[key];
    if (slot < 0) {
      slot = static_cast<int>(groupsUsed_);
      flatKeysUsed_.push_back(static_cast<unsigned>(key));
    }
    g = static_cast<unsigned>(slot);
  } else {
    g = groupIndex_.try_emplace(key, groupsUsed_).first->second;
  }
  if (g == groupsUsed_) {
    ++groupsUsed_;
    if (groups_.size() < groupsUsed_)
      groups_.emplace_back();
  }
  return g;
}

int VexelClusteringImpl::findGroup(std::uint64_t key) const {
  if (key < kFlatKeys)
    return flatGroupIndex_.empty() ? -1 : flatGroupIndex_[key];
  const auto it = groupIndex_.find(key);
  return it == groupIndex_.end() ? -1 : static_cast<int>(it->second);
}

void VexelClusteringImpl::clearGroups() {
  for (unsigned i = 0; i < groupsUsed_; ++i)
    groups_[i].clear();
  groupsUsed_ = 0;
  groupIndex_.clear();
  if (flatGroupIndex_.empty())
    flatGroupIndex_.assign(kFlatKeys, -1);
  for (const unsigned key : flatKeysUsed_)
    flatGroupIndex_[key] = -1;
  flatKeysUsed_.clear();
}

void VexelClusteringImpl::Group::clear() {
  x.clear();
  y.clear();
  z.clear();
  cluster.clear();
}

void VexelClusteringImpl::Group::add(unsigned c, const GlobalPoint& p) {
  x.push_back(p.x());
  y.push_back(p.y());
  z.push_back(p.z());
  cluster.push_back(c);
}

void VexelClusteringImpl::Group::moveTo(std::size_t k, const GlobalPoint& p) {
  x[k] = p.x();
  y[k] = p.y();
  z[k] = p.z();
}

namespace {
  using Float4 = float __attribute__((vector_size(16)));
  // Whether a lane of a is below the same lane of b.
  inline bool anyLess(Float4 a, Float4 b) {
#if defined(__SSE__)
    return _mm_movemask_ps(_mm_cmplt_ps(a, b)) != 0;
#else
    const auto less = a < b;
    return (less[0] | less[1] | less[2] | less[3]) != 0;
#endif
  }

  // What the scans of a group share: the prefilter cut, the exact test of an entry below it
  // (true: the visit asks to stop) and the entries after the last full step, one at a time.
  struct WithinTest {
    float cut2, px, py, pz;
    double dr;
    WithinTest(const GlobalPoint& p, double dr) : cut2(prefilterCut(dr)), px(p.x()), py(p.y()), pz(p.z()), dr(dr) {}
    template <class Visit>
    bool operator()(std::size_t k, float d2, Visit& visit) const {
      if (d2 >= cut2)
        return false;
      const double d = std::sqrt(d2);
      return d < dr && visit(k, d);
    }
    template <class Group, class Visit>
    void rest(const Group& group, std::size_t k, Visit& visit) const {
      for (const std::size_t n = group.size(); k < n; ++k) {
        const float dx = px - group.x[k], dy = py - group.y[k], dz = pz - group.z[k];
        if ((*this)(k, dx * dx + dy * dy + dz * dz, visit))
          return;
      }
    }
  };
}  // namespace

// The squared distances are those of the scalar formula, lane by lane (the same single-precision
// operations in the same order); the exact test runs on the few entries below the cut.
template <class Visit>
void VexelClusteringImpl::forEachWithin(const Group& group, const GlobalPoint& p, Visit&& visit) const {
  const WithinTest test(p, dr_);
  const float px = test.px, py = test.py, pz = test.pz, cut2 = test.cut2;
  const std::size_t n = group.size();
  std::size_t k = 0;
  const Float4 vx = {px, px, px, px}, vy = {py, py, py, py}, vz = {pz, pz, pz, pz};
  const Float4 vcut = {cut2, cut2, cut2, cut2};
  for (; k + 4 <= n; k += 4) {
    Float4 ex, ey, ez;
    std::memcpy(&ex, &group.x[k], sizeof ex);
    std::memcpy(&ey, &group.y[k], sizeof ey);
    std::memcpy(&ez, &group.z[k], sizeof ez);
    const Float4 dx = vx - ex, dy = vy - ey, dz = vz - ez;
    const Float4 d2 = dx * dx + dy * dy + dz * dz;
    if (!anyLess(d2, vcut))
      continue;
    float lanes[4];
    std::memcpy(lanes, &d2, sizeof lanes);
    for (std::size_t lane = 0; lane < 4; ++lane)
      if (test(k + lane, lanes[lane], visit))
        return;
  }
  test.rest(group, k, visit);
}

bool VexelClusteringImpl::isPertinent(const l1t::VexelTriggerCell& tc, const l1t::VexelCluster& clu,
                                      double distXY) const {
  const DetId cellId(tc.detId());
  const DetId seedId(clu.seedDetId());
  if (triggerTools_.layer(cellId) != triggerTools_.layer(seedId))
    return false;
  if (pertinenceSubdet(cellId.rawId()) != pertinenceSubdet(seedId.rawId()))
    return false;
  if (triggerTools_.zside(cellId) != triggerTools_.zside(seedId))
    return false;
  return static_cast<double>(distance(tc.position(), clu.centre())) < distXY;
}

// Clusters that may take a cell are those of its (layer, sub-detector, side) group; within a
// group the entries are in creation order, so the nearest-first, earliest-on-ties choice is the
// same as over all clusters. The choices are made on flat copies of the cells, and the sums of
// each cluster followed beside them with the arithmetic of l1t::VexelCluster::addConstituent;
// each cluster is then made once, its constituents entered in the order the cells joined it.
void VexelClusteringImpl::clusterizeDR(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters) {
  gatherDR(triggerCellsPtrs);
  assignDR();
  buildDR(triggerCellsPtrs, clusters);
}

// Two passes over the scattered cells, each asking for the lines it reads ahead of time: the id,
// position and MIP transverse energy of every cell, then the four-momentum and hardware pt of the
// clusterable ones only.
void VexelClusteringImpl::gatherDR(const CellPtrs& triggerCellsPtrs) {
  drCells_.clear();
  clearGroups();
  constexpr std::size_t ahead = 32;
  const std::size_t n = triggerCellsPtrs.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n)
      prefetchCellFields(triggerCellsPtrs[i + ahead].get());
    const l1t::VexelTriggerCell& tc = *triggerCellsPtrs[i];
    const std::uint32_t id = tc.detId();
    // The cell kind once for both thresholds (isClusterable, isSeed).
    const bool scintillator = isScintillatorCell(id);
    const double mipPt = tc.mipPt();
    if (!(mipPt >= clusteringThresholdOfKind(scintillator)))
      continue;
    const GlobalPoint& p = tc.position();
    DRCell& cell = drCells_.emplace_back();
    cell.x = p.x();
    cell.y = p.y();
    cell.z = p.z();
    cell.index = static_cast<unsigned>(i);
    cell.group = groupNumberOf(pertinenceKey(id));
    cell.id = id;
    cell.seed = mipPt > seedingThresholdOfKind(scintillator);
    cell.mipPt = mipPt;
  }
  const std::size_t m = drCells_.size();
  for (std::size_t k = 0; k < m; ++k) {
    if (k + ahead < m) {
      // The candidate part read below: the polar and Cartesian four-momenta and the hardware pt
      // after them, 80 bytes from the polar form (two lines at most, whatever the alignment).
      const char* later = reinterpret_cast<const char*>(&triggerCellsPtrs[drCells_[k + ahead].index]->polarP4());
      edm::prefetch(later);
      edm::prefetch(later + 79);
    }
    DRCell& cell = drCells_[k];
    const l1t::VexelTriggerCell& tc = *triggerCellsPtrs[cell.index];
    cell.hwPt = tc.hwPt();
    cell.pt = tc.pt();
    cell.p4 = tc.p4();
  }
}

namespace {
  // Whether the processor runs AVX2 code (asked once), and whether clusterizeDR may use it.
  bool processorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
  }
  std::atomic<bool>& wideScanSetting() {
    static std::atomic<bool> on{processorHasAvx2()};
    return on;
  }
}  // namespace

bool VexelClusteringImpl::wideScan() { return wideScanSetting().load(std::memory_order_relaxed); }
void VexelClusteringImpl::setWideScan(bool on) {
  wideScanSetting().store(on && processorHasAvx2(), std::memory_order_relaxed);
}

void VexelClusteringImpl::assignDR() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wideScan()) {
    assignDRWide();
    return;
  }
#endif
  assignDRWith([this](const Group& group, const GlobalPoint& p, auto&& visit) { forEachWithin(group, p, visit); });
}

#if defined(__x86_64__) && defined(__GNUC__)
void VexelClusteringImpl::assignDRWide() {
  assignDRWith([this](const Group& group, const GlobalPoint& p, auto&& visit) { forEachWithinWide(group, p, visit); });
}

// forEachWithin, eight entries per step: the same single-precision operations lane by lane (AVX2
// without fused multiply-add), the entries below the cut tested in order.
template <class Visit>
void VexelClusteringImpl::forEachWithinWide(const Group& group, const GlobalPoint& p, Visit&& visit) const {
  const WithinTest test(p, dr_);
  const std::size_t n = group.size();
  std::size_t k = 0;
  const __m256 vx = _mm256_set1_ps(test.px), vy = _mm256_set1_ps(test.py), vz = _mm256_set1_ps(test.pz);
  const __m256 vcut = _mm256_set1_ps(test.cut2);
  for (; k + 8 <= n; k += 8) {
    const __m256 dx = _mm256_sub_ps(vx, _mm256_loadu_ps(&group.x[k]));
    const __m256 dy = _mm256_sub_ps(vy, _mm256_loadu_ps(&group.y[k]));
    const __m256 dz = _mm256_sub_ps(vz, _mm256_loadu_ps(&group.z[k]));
    const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
    unsigned below = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(d2, vcut, _CMP_LT_OQ)));
    if (below == 0)
      continue;
    float lanes[8];
    _mm256_storeu_ps(lanes, d2);
    for (; below != 0; below &= below - 1) {
      const unsigned lane = unsigned(__builtin_ctz(below));
      if (test(k + lane, lanes[lane], visit))
        return;
    }
  }
  test.rest(group, k, visit);
}
#endif

template <class Scan>
void VexelClusteringImpl::assignDRWith(Scan&& scan) {
  drSums_.clear();
  joined_.clear();
  for (DRCell& cell : drCells_) {
    Group& group = groups_[cell.group];
    const GlobalPoint p(cell.x, cell.y, cell.z);
    // The nearest, the earliest of equally near ones.
    std::size_t target = 0;
    bool found = false;
    double minDist = dr_;
    scan(group, p, [&](std::size_t k, double d) {
      if (!found || d < minDist) {
        target = k;
        found = true;
        minDist = d;
      }
      return false;
    });
    if (found) {
      const unsigned cluster = group.cluster[target];
      joined_.push_back({cluster, cell.id, cell.index});
      DRSums& sums = drSums_[cluster];
      addToSums(sums, cell);
      group.moveTo(target, sums.centre);
    } else if (cell.seed) {
      const auto cluster = static_cast<unsigned>(drSums_.size());
      joined_.push_back({cluster, cell.id, cell.index});
      group.add(cluster, p);
      addToSums(drSums_.emplace_back(), cell);
    }
  }
}

// What addConstituent(cell) does to the sums of a cluster (fraction 1, centre followed).
void VexelClusteringImpl::addToSums(DRSums& sums, const DRCell& cell) {
  using Cluster = l1t::VexelCluster;
  constexpr float fraction = 1.f;
  const double f = fraction;
  if (sums.size == 0) {
    sums.seedDetId = cell.id;
    sums.seedMipPt = cell.mipPt * f;
  }
  const double mip = f * cell.mipPt;
  const double pt = f * cell.pt;
  sums.centre = Cluster::movedCentre(sums.centre, sums.mipPt, mip, GlobalPoint(cell.x, cell.y, cell.z));
  if (sums.centre.z() != 0)
    sums.centreProj = Cluster::projectedCentre(sums.centre);
  sums.mipPt += mip;
  sums.sumPt += pt;
  sums.hwPt = Cluster::summedHwPt(sums.hwPt, cell.hwPt, fraction);
  // The Cartesian form a cluster holds: zero before its first constituent, else the one its
  // polar form gives.
  sums.p4 = sums.size == 0 ? Cluster::summedP4(reco::Candidate::LorentzVector(), cell.p4, f)
                           : clusterp4::summedP4(sums.p4, cell.p4, f);
  ++sums.size;
}

void VexelClusteringImpl::buildDR(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters) {
  // Fresh clusters, as many as were seeded.
  clusters.resize(0, 0);
  clusters.resize(0, static_cast<unsigned>(drSums_.size()));
  // The cells of each cluster side by side, in the order they joined it (a counting sort on the
  // cluster number), so that each cluster's tables are filled in one go: their nodes then lie
  // together, for the filling, the readers and the destruction.
  const std::size_t nClusters = drSums_.size();
  memberStart_.resize(nClusters + 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i < nClusters; ++i) {
    memberStart_[i] = start;
    start += drSums_[i].size;
  }
  memberStart_[nClusters] = start;
  members_.resize(start);
  memberNext_.assign(memberStart_.begin(), memberStart_.end() - 1);
  for (const Joined& j : joined_)
    members_[memberNext_[j.cluster]++] = j;
  l1t::VexelCluster* out = nClusters ? &clusters.at(0, 0) : nullptr;
  for (std::size_t i = 0; i < nClusters; ++i) {
    const DRSums& s = drSums_[i];
    l1t::VexelCluster& cluster = out[i];
    for (std::size_t m = memberStart_[i]; m < memberStart_[i + 1]; ++m)
      cluster.addConstituentEntries(members_[m].id, triggerCellsPtrs[members_[m].index]);
    cluster.setSums(s.seedDetId, s.seedMipPt, s.centre, s.centreProj, s.mipPt, s.sumPt);
    cluster.setHwPt(s.hwPt);
    // The four-momentum the sums give is replaced by the calibrated one.
    cluster.setP4(calibratedP4(s.seedDetId, s.mipPt, s.p4));
  }
}

void VexelClusteringImpl::calibratePt(l1t::VexelCluster& cluster) const {
  cluster.setP4(calibratedP4(cluster.seedDetId(), cluster.mipPt(), cluster.polarP4()));
}

reco::Candidate::PolarLorentzVector VexelClusteringImpl::calibratedP4(
    std::uint32_t seedDetId, double mipPt, const reco::Candidate::PolarLorentzVector& p4) const {
  double calibPt;
  if (applyLayerWeights_) {
    const unsigned layer = triggerTools_.layerWithOffset(DetId(seedDetId));
    if (layer >= layerWeights_.size())
      throw vyr::Exception("BadConfiguration")
          << "\"layerWeights\" holds " << layerWeights_.size() << " weights, none for layer " << layer
          << " of the 2D cluster seeded by " << DetId(seedDetId);
    const double weight = layerWeights_[layer];
    if (weight == 0.)
      throwZeroWeight();
    calibPt = weight * mipPt;
  } else {
    calibPt = p4.Pt() * calibSF_;
  }
  return reco::Candidate::PolarLorentzVector(calibPt, p4.Eta(), p4.Phi(), 0.);
}

void VexelClusteringImpl::triggerCellReshuffling(const CellPtrs& triggerCellsPtrs, ReshuffledCells& reshuffled) const {
  const unsigned layers = triggerTools_.layers(ForwardSubdetector::ForwardEmpty);
  for (auto& side : reshuffled) {
    side.resize(layers);
    for (auto& list : side)
      list.clear();
  }
  const std::size_t n = triggerCellsPtrs.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The sorted cells lie scattered in memory.
    if (i + 16 < n)
      prefetchCellFields(triggerCellsPtrs[i + 16].get());
    const CellPtr& ptr = triggerCellsPtrs[i];
    const DetId id(ptr->detId());
    // A cell without a layer, or with a layer outside the detector's count, has no list.
    if (triggerTools_.layer(id) == 0xFFFFFFFFu)
      continue;
    const unsigned layer = triggerTools_.layerWithOffset(id);
    if (layer == 0 || layer > layers)
      continue;
    const unsigned side = triggerTools_.zside(id) == -1 ? 0 : 1;
    reshuffled[side][layer - 1].push_back(ptr);
  }
}

void VexelClusteringImpl::clusterizeNN(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters,
                                       const VexelTriggerGeometryBase& triggerGeometry) {
  ReshuffledCells& reshuffled = reshuffled_;
  triggerCellReshuffling(triggerCellsPtrs, reshuffled);
  for (const auto& side : reshuffled)
    for (const auto& layerCells : side)
      if (!layerCells.empty())
        NNKernel(layerCells, clusters, triggerGeometry);
}

void VexelClusteringImpl::NNKernel(const CellPtrs& reshuffledTriggerCells, BXVector<l1t::VexelCluster>& clusters,
                                   const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<l1t::VexelCluster>& clustersTmp = nnClusters_;
  clustersTmp.clear();
  // One neighbour query per clustered cell; the merging step reuses the answers.
  NeighbourSets& neighbours = neighbours_;
  neighbours.clear();
  neighbours.reserve(reshuffledTriggerCells.size());
  growNN(reshuffledTriggerCells, clustersTmp, neighbours, triggerGeometry);
  mergeTouchingNN(clustersTmp, neighbours);
  // Selection: a cluster is kept when one of its cells passes its own seeding threshold.
  for (auto& cluster : clustersTmp) {
    if (!cluster.valid())
      continue;
    bool seeded = false;
    for (const auto& entry : cluster.constituents())
      if (isSeed(*entry.second)) {
        seeded = true;
        break;
      }
    if (!seeded)
      continue;
    calibratePt(cluster);
    clusters.push_back(0, std::move(cluster));
  }
}

// Growing: a cell joins the cluster of its first clustered neighbour, or starts one.
void VexelClusteringImpl::growNN(const CellPtrs& cells, std::vector<l1t::VexelCluster>& clustersTmp,
                                 NeighbourSets& neighbours, const VexelTriggerGeometryBase& triggerGeometry) {
  std::unordered_map<std::uint32_t, unsigned>& cellToCluster = cellToCluster_;
  cellToCluster.clear();
  cellToCluster.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 16 < cells.size())
      prefetchCellFields(cells[i + 16].get());
    const CellPtr& ptr = cells[i];
    const l1t::VexelTriggerCell& tc = *ptr;
    if (!isClusterable(tc))
      continue;
    const std::uint32_t id = tc.detId();
    auto [nIt, fresh] = neighbours.try_emplace(id);
    if (fresh)
      nIt->second = triggerGeometry.getNeighborsFromTriggerCell(id);
    bool joined = false;
    for (const unsigned neighbour : nIt->second) {
      const auto found = cellToCluster.find(neighbour);
      if (found == cellToCluster.end())
        continue;
      if (found->second >= clustersTmp.size())
        throw vyr::Exception("VexTriggerUnexpected")
            << "Trying to access a non-existing cluster. But it should exist...\n";
      clustersTmp[found->second].addConstituent(ptr);
      cellToCluster.emplace(id, found->second);
      joined = true;
      break;
    }
    if (!joined) {
      clustersTmp.emplace_back(ptr);
      clustersTmp.back().setValid(true);
      cellToCluster.emplace(id, static_cast<unsigned>(clustersTmp.size() - 1));
    }
  }
}

// Merging: every cluster that touches a valid cluster joins it, also through the cells of
// clusters merged before it, until no touching cluster is left. A cluster touches when one of its
// cells is in the set of the main cluster's cells and their neighbours; rather than searching
// every cluster's cells in that set, each cell newly entering the set marks the clusters holding
// it (through the record of merges), and the passes take the marked clusters in index order.
void VexelClusteringImpl::mergeTouchingNN(std::vector<l1t::VexelCluster>& clustersTmp,
                                          const NeighbourSets& neighbours) {
  const unsigned n = static_cast<unsigned>(clustersTmp.size());
  indexOwners(clustersTmp);
  touched_.assign(n, 0);
  touchedList_.clear();
  const auto addCellAndNeighbours = [&](std::uint32_t id) {
    markOwners(id);
    const auto it = neighbours.find(id);
    if (it != neighbours.end())
      for (const unsigned neighbour : it->second)
        markOwners(neighbour);
  };
  for (unsigned m = 0; m < n; ++m) {
    l1t::VexelCluster& main = clustersTmp[m];
    if (!main.valid())
      continue;
    neighbourSet_.clear();
    for (const unsigned c : touchedList_)
      touched_[c] = 0;
    touchedList_.clear();
    for (const auto& entry : main.constituents())
      addCellAndNeighbours(entry.first);
    // A pass merges every touched cluster it meets: none is left once no touched cluster could
    // be merged.
    const auto mergeable = [&](unsigned c) {
      return clustersTmp[c].valid() && clustersTmp[c].seedDetId() != main.seedDetId();
    };
    while (std::any_of(touchedList_.begin(), touchedList_.end(), mergeable)) {
      for (unsigned j = 0; j < n; ++j) {
        l1t::VexelCluster& secondary = clustersTmp[j];
        if (!touched_[j] || !secondary.valid() || secondary.seedDetId() == main.seedDetId())
          continue;
        mergeClusters(main, secondary);
        mergedInto_[j] = m;
        for (const auto& entry : secondary.constituents())
          addCellAndNeighbours(entry.first);
        secondary.setValid(false);
      }
    }
  }
}

// The clusters holding each cell: a list per cell id, in cluster order.
void VexelClusteringImpl::indexOwners(const std::vector<l1t::VexelCluster>& clustersTmp) {
  ownerHead_.clear();
  owners_.clear();
  mergedInto_.resize(clustersTmp.size());
  for (unsigned c = 0; c < clustersTmp.size(); ++c) {
    mergedInto_[c] = c;
    for (const auto& entry : clustersTmp[c].constituents()) {
      const auto [it, fresh] = ownerHead_.try_emplace(entry.first, static_cast<unsigned>(owners_.size()));
      if (!fresh) {
        unsigned k = it->second;
        while (owners_[k].next != kNoOwner)
          k = owners_[k].next;
        owners_[k].next = static_cast<unsigned>(owners_.size());
      }
      owners_.push_back({c, kNoOwner});
    }
  }
}

// The first time a cell enters the set: the clusters holding it now are marked.
void VexelClusteringImpl::markOwners(std::uint32_t id) {
  if (!neighbourSet_.insert(id).second)
    return;
  const auto it = ownerHead_.find(id);
  if (it == ownerHead_.end())
    return;
  for (unsigned k = it->second; k != kNoOwner; k = owners_[k].next) {
    unsigned c = owners_[k].cluster;
    while (mergedInto_[c] != c)
      c = mergedInto_[c];
    if (!touched_[c]) {
      touched_[c] = 1;
      touchedList_.push_back(c);
    }
  }
}

void VexelClusteringImpl::mergeClusters(l1t::VexelCluster& main, const l1t::VexelCluster& secondary) const {
  for (const auto& entry : secondary.constituents())
    main.addConstituent(entry.second);
}

bool VexelClusteringImpl::areTCneighbour(std::uint32_t detIDa, std::uint32_t detIDb,
                                         const VexelTriggerGeometryBase& triggerGeometry) const {
  const auto neighbours = triggerGeometry.getNeighborsFromTriggerCell(detIDa);
  return neighbours.find(detIDb) != neighbours.end();
}

void VexelClusteringImpl::clusterizeDRNN(const CellPtrs& triggerCellsPtrs, BXVector<l1t::VexelCluster>& clusters,
                                         const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<char> isSeedCell(triggerCellsPtrs.size(), 0);
  const std::vector<unsigned> seeds = isolatedSeeds(triggerCellsPtrs, isSeedCell, triggerGeometry);

  std::vector<l1t::VexelCluster> clustersTmp;
  clustersTmp.reserve(seeds.size());
  clearGroups();
  for (const unsigned s : seeds) {
    const GlobalPoint& p = triggerCellsPtrs[s]->position();
    groupOf(pertinenceKey(triggerCellsPtrs[s]->detId())).add(static_cast<unsigned>(clustersTmp.size()), p);
    clustersTmp.emplace_back(triggerCellsPtrs[s]);
  }
  shareAmongSeeds(triggerCellsPtrs, isSeedCell, clustersTmp);

  clusters.resize(0, static_cast<unsigned>(clustersTmp.size()));
  for (unsigned i = 0; i < clustersTmp.size(); ++i) {
    removeUnconnectedTCinCluster(clustersTmp[i], triggerGeometry);
    calibratePt(clustersTmp[i]);
    clusters.at(0, i) = std::move(clustersTmp[i]);
  }
}

// Seeds: a seed that neighbours an earlier seed within the clustering distance is demoted. The
// earlier seeds' positions are scanned from a flat copy, in order, so that the neighbour queries
// are the same ones.
std::vector<unsigned> VexelClusteringImpl::isolatedSeeds(const CellPtrs& cells, std::vector<char>& isSeedCell,
                                                         const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<unsigned> seeds;
  Group& earlier = seedGroup_;
  earlier.clear();
  seedBins_.clear(dr_);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 16 < cells.size())
      prefetchCellFields(cells[i + 16].get());
    const l1t::VexelTriggerCell& tc = *cells[i];
    if (!isSeed(tc))
      continue;
    bool isolated = true;
    const auto demoted = [&](std::size_t k, double) {
      isolated = !areTCneighbour(tc.detId(), earlier.cluster[k], triggerGeometry);
      return !isolated;
    };
    forEachWithinBinned(earlier, seedBins_, tc.position(), demoted);
    if (isolated) {
      isSeedCell[i] = 1;
      seeds.push_back(static_cast<unsigned>(i));
      seedBins_.add(tc.position(), static_cast<unsigned>(earlier.size()));
      earlier.add(tc.detId(), tc.position());
    }
  }
  return seeds;
}

// The entries a plain scan would visit, in the same order, from the bins' candidates.
template <class Visit>
void VexelClusteringImpl::forEachWithinBinned(const Group& group, const SeedBins& bins, const GlobalPoint& p,
                                              Visit&& visit) {
  if (!bins.candidates(p, group.size(), candidates_)) {
    forEachWithin(group, p, visit);
    return;
  }
  const WithinTest test(p, dr_);
  for (const unsigned k : candidates_) {
    const float dx = test.px - group.x[k], dy = test.py - group.y[k], dz = test.pz - group.z[k];
    if (test(k, dx * dx + dy * dy + dz * dz, visit))
      return;
  }
}

void VexelClusteringImpl::SeedBins::move(const GlobalPoint& from, const GlobalPoint& to, unsigned k) {
  std::int64_t fx = 0, fy = 0, tx = 0, ty = 0;
  const bool fromBinned = usable_ && binOf(from, fx, fy), toBinned = usable_ && binOf(to, tx, ty);
  if (fromBinned == toBinned && (!fromBinned || (fx == tx && fy == ty)))
    return;
  std::vector<unsigned>& old = fromBinned ? bins_[key(fx, fy)] : aside_;
  if (const auto it = std::find(old.begin(), old.end(), k); it != old.end())
    old.erase(it);
  add(to, k);
}

// Bins a little wider than the clustering distance: a point within dR of another lies in its bin
// or one of the eight around it (the margin covers the rounding of the distance test and of the
// bin numbers). Points beyond the bin range, or not finite, are kept aside and always candidates.
void VexelClusteringImpl::SeedBins::clear(double dr) {
  width_ = std::abs(dr) * 1.01 + 1e-3;
  usable_ = width_ > 0 && width_ < 1e30;
  for (const std::uint64_t key : used_)
    bins_[key].clear();
  used_.clear();
  aside_.clear();
}

bool VexelClusteringImpl::SeedBins::binOf(const GlobalPoint& p, std::int64_t& bx, std::int64_t& by) const {
  const double fx = std::floor(static_cast<double>(p.x()) / width_);
  const double fy = std::floor(static_cast<double>(p.y()) / width_);
  if (!(std::abs(fx) < 1e9 && std::abs(fy) < 1e9))
    return false;
  bx = static_cast<std::int64_t>(fx);
  by = static_cast<std::int64_t>(fy);
  return true;
}

std::uint64_t VexelClusteringImpl::SeedBins::key(std::int64_t bx, std::int64_t by) {
  return (static_cast<std::uint64_t>(bx + (1ll << 31)) << 32) | static_cast<std::uint64_t>(by + (1ll << 31));
}

void VexelClusteringImpl::SeedBins::add(const GlobalPoint& p, unsigned k) {
  std::int64_t bx, by;
  if (!usable_ || !binOf(p, bx, by)) {
    aside_.push_back(k);
    return;
  }
  std::vector<unsigned>& bin = bins_[key(bx, by)];
  if (bin.empty())
    used_.push_back(key(bx, by));
  bin.push_back(k);
}

bool VexelClusteringImpl::SeedBins::candidates(const GlobalPoint& p, std::size_t count,
                                               std::vector<unsigned>& out) const {
  std::int64_t bx, by;
  if (count == 0 || !usable_ || !binOf(p, bx, by))
    return false;
  out.assign(aside_.begin(), aside_.end());
  for (std::int64_t i = bx - 1; i <= bx + 1; ++i)
    for (std::int64_t j = by - 1; j <= by + 1; ++j)
      if (const auto it = bins_.find(key(i, j)); it != bins_.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
  // In seed order, as the plain scan meets them.
  std::sort(out.begin(), out.end());
  return true;
}

// Sharing: a cell pertinent to several clusters goes to each, in proportion to their seeds.
void VexelClusteringImpl::shareAmongSeeds(const CellPtrs& cells, const std::vector<char>& isSeedCell,
                                          std::vector<l1t::VexelCluster>& clustersTmp) {
  std::vector<std::size_t>& pertinent = pertinent_;
  if (shareBins_.size() < groupsUsed_)
    shareBins_.resize(groupsUsed_);
  for (unsigned g = 0; g < groupsUsed_; ++g) {
    shareBins_[g].clear(dr_);
    for (std::size_t k = 0; k < groups_[g].size(); ++k)
      shareBins_[g].add(GlobalPoint(groups_[g].x[k], groups_[g].y[k], groups_[g].z[k]), static_cast<unsigned>(k));
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 16 < cells.size())
      prefetchCellFields(cells[i + 16].get());
    const CellPtr& ptr = cells[i];
    const l1t::VexelTriggerCell& tc = *ptr;
    if (isSeedCell[i] || !isClusterable(tc))
      continue;
    const int g = findGroup(pertinenceKey(tc.detId()));
    if (g < 0)
      continue;
    Group& group = groups_[g];
    pertinent.clear();
    forEachWithinBinned(group, shareBins_[g], tc.position(), [&](std::size_t k, double) {
      pertinent.push_back(k);
      return false;
    });
    double total = 0;
    for (const std::size_t k : pertinent)
      total += clustersTmp[group.cluster[k]].seedMipPt();
    for (const std::size_t k : pertinent) {
      l1t::VexelCluster& cluster = clustersTmp[group.cluster[k]];
      if (pertinent.size() == 1) {
        cluster.addConstituent(ptr);
      } else {
        // Seeds without energy (possible only with negative thresholds) share equally.
        const double share = total > 0 ? cluster.seedMipPt() / total : 1. / pertinent.size();
        cluster.addConstituent(ptr, true, static_cast<float>(share));
      }
      const GlobalPoint from(group.x[k], group.y[k], group.z[k]);
      group.moveTo(k, cluster.centre());
      shareBins_[g].move(from, cluster.centre(), static_cast<unsigned>(k));
    }
  }
}

void VexelClusteringImpl::removeUnconnectedTCinCluster(l1t::VexelCluster& cluster,
                                                       const VexelTriggerGeometryBase& triggerGeometry) const {
  const auto& constituents = cluster.constituents();
  const auto seedIt = constituents.find(cluster.seedDetId());
  if (seedIt == constituents.end())
    throw vyr::Exception("VexTriggerUnexpected")
        << "2D cluster seeded by " << DetId(cluster.seedDetId()) << " does not hold its seed";
  const GlobalPoint seedPosition = seedIt->second->position();

  // The seed first, then the other cells by increasing distance to it (another cell at the
  // seed's position never takes the seed's place).
  std::vector<std::pair<CellPtr, float>> distances;
  distances.reserve(constituents.size());
  distances.emplace_back(seedIt->second, 0.f);
  for (const auto& entry : constituents)
    if (entry.first != cluster.seedDetId())
      distances.emplace_back(entry.second, distance(entry.second->position(), seedPosition));
  std::sort(distances.begin() + 1, distances.end(), distanceSorter);

  // A cell stays when it neighbours a staying cell closer to the seed (one query per cell).
  std::vector<char> stays(distances.size(), 0);
  stays[0] = 1;
  for (std::size_t i = 1; i < distances.size(); ++i) {
    const auto neighbours = triggerGeometry.getNeighborsFromTriggerCell(distances[i].first->detId());
    for (std::size_t j = 0; j < i; ++j)
      if (stays[j] && neighbours.count(distances[j].first->detId())) {
        stays[i] = 1;
        break;
      }
  }
  for (std::size_t i = 0; i < distances.size(); ++i)
    if (!stays[i])
      cluster.removeConstituent(distances[i].first->detId());
}
