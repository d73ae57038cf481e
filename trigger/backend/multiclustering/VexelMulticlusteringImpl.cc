#include "trigger/backend/multiclustering/VexelMulticlusteringImpl.h"

#include <algorithm>
#include <cmath>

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
  edm::LogInfo("VexelMulticlusterParameters") << "Multicluster type of multiclustering algortihm: "
                                              << multiclusterAlgoType_;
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

void VexelMulticlusteringImpl::clusterizeDR(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                            BXVector<l1t::VexelMulticluster>& multiclusters,
                                            const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<l1t::VexelMulticluster> multiclustersTmp;
  for (const auto& clu : clustersPtrs) {
    const l1t::VexelCluster& cluster = *clu;
    int best = -1;
    double minDist = dr_;
    for (unsigned n = 0; n < multiclustersTmp.size(); ++n) {
      if (!isPertinent(cluster, multiclustersTmp[n], dr_))
        continue;
      const double d = projectedDistance(multiclustersTmp[n].centreProj(), cluster.centreProj());
      if (d < minDist) {
        minDist = d;
        best = static_cast<int>(n);
      }
    }
    if (best < 0)
      multiclustersTmp.emplace_back(clu);
    else
      multiclustersTmp[best].addConstituent(clu, true, 1.f);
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

void VexelMulticlusteringImpl::clusterizeDBSCAN(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                                BXVector<l1t::VexelMulticluster>& multiclusters,
                                                const VexelTriggerGeometryBase& triggerGeometry) {
  std::vector<l1t::VexelMulticluster> multiclustersTmp;
  const unsigned nClusters = static_cast<unsigned>(clustersPtrs.size());
  std::vector<RankedEntry> rankedList;
  rankedList.reserve(nClusters);
  for (unsigned i = 0; i < nClusters; ++i) {
    const l1t::VexelCluster& cluster = *clustersPtrs[i];
    const GlobalPoint& p = cluster.centreProj();
    const float length = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
    const float key = static_cast<float>(triggerTools_.zside(DetId(cluster.detId()))) * length;
    rankedList.emplace_back(i, static_cast<double>(key));
  }
  std::sort(rankedList.begin(), rankedList.end(),
            [](const RankedEntry& a, const RankedEntry& b) { return a.second < b.second; });

  std::vector<char> visited(nClusters, 0), merged(nClusters, 0);
  std::vector<std::vector<unsigned>> neighborList;
  neighborList.reserve(nClusters);
  std::vector<unsigned> expansion;

  for (unsigned n = 0; n < nClusters; ++n) {
    neighborList.emplace_back();
    if (visited[n])
      continue;
    visited[n] = 1;
    findNeighbor(rankedList, n, clustersPtrs, neighborList[n]);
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
        findNeighbor(rankedList, j, clustersPtrs, expansion);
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
