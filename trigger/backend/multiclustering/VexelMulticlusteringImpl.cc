#include "trigger/backend/multiclustering/VexelMulticlusteringImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace {
  constexpr double kPi = 3.141592653589793;

  // Single-precision length of the difference of two projected centres.
  float projectedDistance(const GlobalPoint& a, const GlobalPoint& b) {
    const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
}  // namespace

VexelMulticlusteringImpl::VexelMulticlusteringImpl(const edm::ParameterSet& conf)
    : dr_(conf.getParameter<double>("dR_multicluster")),
      ptC3dThreshold_(conf.getParameter<double>("minPt_multicluster")),
      multiclusterAlgoType_(conf.getParameter<std::string>("type_multicluster")),
      distDbscan_(conf.getParameter<double>("dist_dbscan_multicluster")),
      minNDbscan_(conf.getParameter<unsigned>("minN_dbscan_multicluster")) {
  edm::LogInfo("VexelMulticlusterParameters") << "Multicluster dR for Near Neighbour search: " << dr_;
  edm::LogInfo("VexelMulticlusterParameters") << "Multicluster minimum transverse-momentum: " << ptC3dThreshold_;
  edm::LogInfo("VexelMulticlusterParameters") << "Multicluster DBSCAN Clustering distance: " << distDbscan_;
  edm::LogInfo("VexelMulticlusterParameters") << "Multicluster clustering min number of subclusters: " << minNDbscan_;
  edm::LogInfo("VexelMulticlusterParameters")
      << "Multicluster type of multiclustering algortihm: " << multiclusterAlgoType_;
  const auto idConf = conf.getParameter<edm::ParameterSet>("EGIdentification");
  id_ = VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
  id_->initialize(idConf);
}

void VexelMulticlusteringImpl::eventSetup(const edm::EventSetup& es) {
  triggerTools_.eventSetup(es);
  shape_.eventSetup(es);
}

bool VexelMulticlusteringImpl::isPertinent(const l1t::VexelCluster& clu, const l1t::VexelMulticluster& mclu,
                                           double dR) const {
  if (triggerTools_.zside(DetId(clu.detId())) != triggerTools_.zside(DetId(mclu.detId())))
    return false;
  return projectedDistance(mclu.centreProj(), clu.centreProj()) < dR;
}

namespace {
  // The temporary 3D clusters of the distance method by cell of a square grid in the projected
  // plane, per endcap: every 3D cluster closer than the cell side to a point lies in the point's
  // cell or one of its eight neighbours. The side is the joining distance, widened a little so
  // that the single-precision distance test never reaches past it, and never below kMinCell so
  // that the cell numbers of ordinary points stay small. A point too far out for a cell number
  // (or not a number) goes to an overflow list that every search also reads, so no point is lost.
  class CentreGrid {
  public:
    static constexpr double kMinCell = 1e-6;
    explicit CentreGrid(double distance) : cellSize_(std::max(distance * (1 + 1e-6), kMinCell)) {}
    bool cellOf(int side, const GlobalPoint& p, std::int64_t& ix, std::int64_t& iy) const {
      const double x = std::floor(p.x() / cellSize_), y = std::floor(p.y() / cellSize_);
      if (!(std::abs(x) < 1e9 && std::abs(y) < 1e9))
        return false;
      ix = static_cast<std::int64_t>(x) * 4 + (side + 1);  // the side in the low bits
      iy = static_cast<std::int64_t>(y);
      return true;
    }
    static std::uint64_t key(std::int64_t ix, std::int64_t iy) {
      return (static_cast<std::uint64_t>(ix) << 32) ^ static_cast<std::uint64_t>(iy & 0xFFFFFFFF);
    }
    std::vector<unsigned>& listOf(int side, const GlobalPoint& p) {
      std::int64_t ix, iy;
      return cellOf(side, p, ix, iy) ? cells_[key(ix, iy)] : overflow_;
    }
    void insert(int side, const GlobalPoint& p, unsigned index) { listOf(side, p).push_back(index); }
    void erase(int side, const GlobalPoint& p, unsigned index) {
      auto& v = listOf(side, p);
      v.erase(std::find(v.begin(), v.end(), index));
    }
    // Calls f(index) for every 3D cluster in the 3 x 3 cells around the point and in the
    // overflow list; false when the point itself has no cell (the caller then scans them all).
    template <typename F>
    bool forNeighbours(int side, const GlobalPoint& p, F&& f) const {
      std::int64_t ix, iy;
      if (!cellOf(side, p, ix, iy))
        return false;
      for (std::int64_t dx = -4; dx <= 4; dx += 4)
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const auto it = cells_.find(key(ix + dx, iy + dy));
          if (it != cells_.end())
            for (unsigned index : it->second)
              f(index);
        }
      for (unsigned index : overflow_)
        f(index);
      return true;
    }

  private:
    double cellSize_;
    std::unordered_map<std::uint64_t, std::vector<unsigned>> cells_;
    std::vector<unsigned> overflow_;
  };
}  // namespace

void VexelMulticlusteringImpl::clusterizeDR(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                            BXVector<l1t::VexelMulticluster>& multiclusters,
                                            const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<l1t::VexelMulticluster> multiclustersTmp;
  // Side and projected centre of each temporary 3D cluster, kept beside it so that the search
  // (the test of isPertinent) decodes no id and reads no map.
  struct Summary {
    int side;
    GlobalPoint centreProj;
  };
  std::vector<Summary> summaries;
  // With a usable distance the candidates come from a grid; the result is the one of a scan over
  // all 3D clusters in creation order (the nearest, the first created among equals).
  const bool useGrid = dr_ > 0. && std::isfinite(dr_);
  CentreGrid grid(useGrid ? dr_ : 1.);

  for (const auto& clu : clustersPtrs) {
    const l1t::VexelCluster& cluster = *clu;
    const int side = triggerTools_.zside(DetId(cluster.detId()));
    const GlobalPoint& centre = cluster.centreProj();
    int best = -1;
    double minDist = dr_;
    // Pertinent (closer than the distance) and nearer than the best so far; the minimum starts
    // at the distance, so one comparison does both. Ties go to the smaller index.
    auto consider = [&](unsigned n) {
      if (summaries[n].side != side)
        return;
      const double d = projectedDistance(summaries[n].centreProj, centre);
      if (d < minDist || (d == minDist && best >= 0 && n < static_cast<unsigned>(best))) {
        minDist = d;
        best = static_cast<int>(n);
      }
    };
    if (!useGrid || !grid.forNeighbours(side, centre, consider)) {
      for (unsigned n = 0; n < summaries.size(); ++n)
        consider(n);
    }
    if (best < 0) {
      multiclustersTmp.emplace_back(clu);
      const unsigned n = static_cast<unsigned>(summaries.size());
      summaries.push_back(
          {triggerTools_.zside(DetId(multiclustersTmp.back().detId())), multiclustersTmp.back().centreProj()});
      if (useGrid)
        grid.insert(summaries[n].side, summaries[n].centreProj, n);
    } else {
      multiclustersTmp[best].addConstituent(clu, true, 1.f);
      Summary& s = summaries[best];
      if (useGrid)
        grid.erase(s.side, s.centreProj, static_cast<unsigned>(best));
      s.centreProj = multiclustersTmp[best].centreProj();
      if (useGrid)
        grid.insert(s.side, s.centreProj, static_cast<unsigned>(best));
    }
  }
  finalizeClusters(multiclustersTmp, multiclusters, triggerGeometry);
}

void VexelMulticlusteringImpl::findNeighbor(const std::vector<RankedEntry>& rankedList, unsigned searchInd,
                                            const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtr,
                                            std::vector<unsigned>& neighbors) const {
  const std::size_t nClusters = clustersPtr.size();
  if (searchInd >= nClusters || rankedList.size() > nClusters)
    throw vyr::Exception("IndexOutOfBound: clustersPtrs in 'findNeighbor'");
  const double key = rankedList[searchInd].second;
  const unsigned searchCluster = rankedList[searchInd].first;
  if (searchCluster >= nClusters)
    throw vyr::Exception("IndexOutOfBound: clustersPtrs in 'findNeighbor'");
  const l1t::VexelCluster& centreCluster = *clustersPtr[searchCluster];
  const GlobalPoint& centre = centreCluster.centreProj();
  // Opposite endcaps never neighbour, whatever the distance.
  const int side = triggerTools_.zside(DetId(centreCluster.detId()));

  auto test = [&](unsigned p) {
    const unsigned index = rankedList[p].first;
    if (index >= nClusters)
      throw vyr::Exception("IndexOutOfBound: clustersPtrs in 'findNeighbor'");
    const l1t::VexelCluster& other = *clustersPtr[index];
    if (static_cast<double>(projectedDistance(other.centreProj(), centre)) < distDbscan_ &&
        triggerTools_.zside(DetId(other.detId())) == side)
      neighbors.push_back(p);
  };
  for (unsigned p = searchInd + 1; p < rankedList.size() && std::abs(rankedList[p].second - key) < distDbscan_; ++p)
    test(p);
  for (unsigned p = searchInd; p-- > 0 && std::abs(key - rankedList[p].second) < distDbscan_;)
    test(p);
}

namespace {
  // What the neighbour search reads of each ranked 2D cluster, gathered once per event in
  // ranked order so that a search touches one contiguous array.
  struct RankedPoint {
    double key;
    float x, y, z;
    int side;
  };

  // The search of findNeighbor on the gathered points: positions p != s within the key window
  // whose projected centres are closer than the distance, on the same side; upward first.
  void neighboursOf(const std::vector<RankedPoint>& points, unsigned s, double distance,
                    std::vector<unsigned>& neighbors) {
    const RankedPoint& c = points[s];
    auto test = [&](unsigned p) {
      const RankedPoint& o = points[p];
      const float dx = o.x - c.x, dy = o.y - c.y, dz = o.z - c.z;
      if (static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)) < distance && o.side == c.side)
        neighbors.push_back(p);
    };
    for (unsigned p = s + 1; p < points.size() && std::abs(points[p].key - c.key) < distance; ++p)
      test(p);
    for (unsigned p = s; p-- > 0 && std::abs(c.key - points[p].key) < distance;)
      test(p);
  }
}  // namespace

void VexelMulticlusteringImpl::clusterizeDBSCAN(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                                BXVector<l1t::VexelMulticluster>& multiclusters,
                                                const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<l1t::VexelMulticluster> multiclustersTmp;
  const unsigned nClusters = static_cast<unsigned>(clustersPtrs.size());
  std::vector<RankedEntry> rankedList;
  rankedList.reserve(nClusters);
  std::vector<int> sides(nClusters);
  for (unsigned i = 0; i < nClusters; ++i) {
    const l1t::VexelCluster& cluster = *clustersPtrs[i];
    const GlobalPoint& p = cluster.centreProj();
    const float length = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
    sides[i] = triggerTools_.zside(DetId(cluster.detId()));
    const float key = static_cast<float>(sides[i]) * length;
    rankedList.emplace_back(i, static_cast<double>(key));
  }
  std::sort(rankedList.begin(), rankedList.end(),
            [](const RankedEntry& a, const RankedEntry& b) { return a.second < b.second; });
  std::vector<RankedPoint> points;
  points.reserve(nClusters);
  for (const auto& [index, key] : rankedList) {
    const GlobalPoint& p = clustersPtrs[index]->centreProj();
    points.push_back({key, p.x(), p.y(), p.z(), sides[index]});
  }

  std::vector<char> visited(nClusters, 0), merged(nClusters, 0);
  std::vector<std::vector<unsigned>> neighborList;
  neighborList.reserve(nClusters);
  std::vector<unsigned> expansion;

  for (unsigned n = 0; n < nClusters; ++n) {
    neighborList.emplace_back();
    if (visited[n])
      continue;
    visited[n] = 1;
    neighboursOf(points, n, distDbscan_, neighborList[n]);
    if (neighborList[n].size() < minNDbscan_)
      continue;

    merged[n] = 1;
    multiclustersTmp.emplace_back(clustersPtrs[rankedList[n].first]);
    auto& list = neighborList[n];
    for (std::size_t k = 0; k < list.size(); ++k) {
      const unsigned j = list[k];
      if (!merged[j]) {
        merged[j] = 1;
        multiclustersTmp.back().addConstituent(clustersPtrs[rankedList[j].first], true, 1.f);
      }
      if (!visited[j]) {
        visited[j] = 1;
        expansion.clear();
        neighboursOf(points, j, distDbscan_, expansion);
        if (expansion.size() >= minNDbscan_)
          list.insert(list.end(), expansion.begin(), expansion.end());
      }
    }
  }
  finalizeClusters(multiclustersTmp, multiclusters, triggerGeometry);
}

void VexelMulticlusteringImpl::finalizeClusters(std::vector<l1t::VexelMulticluster>& multiclusters_in,
                                                BXVector<l1t::VexelMulticluster>& multiclusters_out,
                                                const VexelTriggerGeometryBase& triggerGeometry) {
  for (auto& multicluster : multiclusters_in) {
    double pt = 0.;
    for (const auto& constituent : multicluster.constituents())
      pt += constituent.second->pt();
    const GlobalPoint& centre = multicluster.centre();
    const float x = centre.x(), y = centre.y(), z = centre.z();
    const float eta = std::asinh(z / std::sqrt(x * x + y * y));
    float phi = std::atan2(y, x);
    if (phi <= -static_cast<float>(kPi))
      phi = static_cast<float>(kPi);
    multicluster.setP4(reco::Candidate::PolarLorentzVector(pt, eta, phi, 0.));
    if (!(pt > ptC3dThreshold_))
      continue;
    shape_.fillShapes(multicluster, triggerGeometry);
    multicluster.setHwQual(id_->decision(multicluster) ? 1 : 0);
    multicluster.saveHOverE(multicluster.hOverE());
    multiclusters_out.push_back(0, multicluster);
  }
}
