/*
 * Groups 2D clusters around seed positions into 3D clusters and separates accepted 3D clusters
 * from left-out 2D clusters. The per-event entry point runs two steps in turn: association, which
 * builds one temporary 3D cluster per seed that attracted something, and finalization, which sets
 * the four-momentum, applies the pt cut and computes shapes and quality. The detector lookups read
 * triggerTools_, so eventSetup has to run before the layer check and before clustering.
 * Association reuses the member buffer targetSeedsEnergy_, so one instance cannot serve two
 * threads at once.
 */
#include "trigger/backend/histo/VexelHistoClusteringImpl.h"

#include <cmath>
#include <map>

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace {
  // A missing entry, or one stored under another type, gives an empty vector, which the rest of
  // the class reads as "no table for this coefficient".
  std::vector<double> optionalTable(const edm::ParameterSet& conf, const std::string& name) {
    if (conf.existsAs<std::vector<double>>(name))
      return conf.getParameter<std::vector<double>>(name);
    return {};
  }

  constexpr double kPi = 3.141592653589793;
}  // namespace

VexelHistoClusteringImpl::VexelHistoClusteringImpl(const edm::ParameterSet& conf)
    : dr_(conf.getParameter<double>("dR_multicluster")),
      dr_byLayer_coefficientA_(optionalTable(conf, "dR_multicluster_byLayer_coefficientA")),
      dr_byLayer_coefficientB_(optionalTable(conf, "dR_multicluster_byLayer_coefficientB")),
      ptC3dThreshold_(conf.getParameter<double>("minPt_multicluster")),
      cluster_association_input_(conf.getParameter<std::string>("cluster_association")),
      shape_(conf) {
  // The strategy is settled once here, so the cluster loop compares an enum instead of a string.
  // An unknown name throws before the identification is created.
  if (cluster_association_input_ == "NearestNeighbour")
    cluster_association_strategy_ = NearestNeighbour;
  else if (cluster_association_input_ == "EnergySplit")
    cluster_association_strategy_ = EnergySplit;
  else
    throw vyr::Exception("VexTriggerParameterError")
        << "Unknown cluster association strategy'" << cluster_association_input_;

  edm::LogInfo("VexelMulticlusterParameters")
      << "Multicluster dR: " << dr_ << "\nMulticluster minimum transverse-momentum: " << ptC3dThreshold_;

  const auto idConf = conf.getParameter<edm::ParameterSet>("EGIdentification");
  // id_ owns the object, which must be initialized before finalizeClusters asks it for a decision.
  id_ = VexelTriggerClusterIdentificationFactory::get()->create("VexelTriggerClusterIdentificationBDT");
  id_->initialize(idConf);
}

void VexelHistoClusteringImpl::eventSetup(const edm::EventSetup& es) {
  triggerTools_.eventSetup(es);
  shape_.eventSetup(es);
}

void VexelHistoClusteringImpl::checkLayerTables() const {
  // Layers with offset run from 1 to the total count, and the tables are indexed by them.
  const long long layers = triggerTools_.layers(ForwardSubdetector::ForwardEmpty);
  // Signed last index, so that an empty table gives -1 instead of a wrapped size. With 47 layers a
  // table needs 48 entries, since the highest layer looked up is 47.
  const long long lastA = static_cast<long long>(dr_byLayer_coefficientA_.size()) - 1;
  const long long lastB = static_cast<long long>(dr_byLayer_coefficientB_.size()) - 1;
  // An empty table is exempt, because clusterSeedMulticluster then falls back to dr_ for A or to 0
  // for B.
  if ((!dr_byLayer_coefficientA_.empty() && lastA < layers) || (!dr_byLayer_coefficientB_.empty() && lastB < layers))
    throw vyr::Exception("Configuration") << "The per-layer dR values go up to " << lastA << "(A) and " << lastB
                                          << "(B), while layers go up to " << layers << "\n";
}

// Straight-line distance in three coordinates between the projected centre and the seed, not an
// angular eta-phi distance. The configured radii are compared with this value, so they must be in
// the same projected units.
float VexelHistoClusteringImpl::dR(const l1t::VexelCluster& clu, const GlobalPoint& seed) const {
  const GlobalPoint& p = clu.centreProj();
  const float dx = seed.x() - p.x(), dy = seed.y() - p.y(), dz = seed.z() - p.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<l1t::VexelMulticluster> VexelHistoClusteringImpl::clusterSeedMulticluster(
    const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs, const std::vector<Seed>& seeds,
    std::vector<l1t::VexelCluster>& rejected_clusters) {
  // Keyed by seed index: the ordered map makes the output follow the order of the seeds, whatever
  // the order of the 2D clusters.
  std::map<int, l1t::VexelMulticluster> mapSeedMulticluster;

  for (const auto& clu : clustersPtrs) {
    const l1t::VexelCluster& cluster = *clu;
    const DetId id(cluster.detId());
    const int z_side = triggerTools_.zside(id);

    double radiusCoefficientA = dr_;
    double radiusCoefficientB = 0.;
    if (!dr_byLayer_coefficientA_.empty() || !dr_byLayer_coefficientB_.empty()) {
      const unsigned layer = triggerTools_.layerWithOffset(id);
      // The tables are checked against the detector's layer count before every event; an id of
      // no known layer still must not read past them.
      if ((!dr_byLayer_coefficientA_.empty() && layer >= dr_byLayer_coefficientA_.size()) ||
          (!dr_byLayer_coefficientB_.empty() && layer >= dr_byLayer_coefficientB_.size()))
        throw vyr::Exception("OutOfBound")
            << "2D cluster with seed id " << cluster.detId() << " is in layer " << static_cast<int>(layer)
            << ", beyond the per-layer dR tables (" << dr_byLayer_coefficientA_.size() << " entries in A, "
            << dr_byLayer_coefficientB_.size() << " in B)";
      if (!dr_byLayer_coefficientA_.empty())
        radiusCoefficientA = dr_byLayer_coefficientA_[layer];
      if (!dr_byLayer_coefficientB_.empty())
        radiusCoefficientB = dr_byLayer_coefficientB_[layer];
    }
    // With a positive B the radius grows towards small |eta|: A = 0.01, B = 0.02 and |eta| = 1.8
    // give 0.5 * 0.02 + 0.01 = 0.02. Beyond |eta| = 2.3 the first term turns negative and the
    // radius falls below A.
    double minDist = (2.3 - std::abs(cluster.eta())) * radiusCoefficientB + radiusCoefficientA;

    targetSeedsEnergy_.clear();
    for (unsigned iseed = 0; iseed < seeds.size(); ++iseed) {
      const GlobalPoint& seedPosition = seeds[iseed].first;
      // A seed of the opposite endcap has the opposite sign of z and is passed over.
      if (seedPosition.z() * static_cast<float>(z_side) < 0.f)
        continue;
      const float d = dR(cluster, seedPosition);
      // Strict and negated, so a seed exactly on the radius, or a distance that is not a number,
      // does not match.
      if (!(minDist > d))
        continue;
      if (cluster_association_strategy_ == EnergySplit) {
        targetSeedsEnergy_.emplace_back(static_cast<int>(iseed), seeds[iseed].second);
      } else {
        if (targetSeedsEnergy_.empty())
          targetSeedsEnergy_.emplace_back(static_cast<int>(iseed), seeds[iseed].second);
        else
          targetSeedsEnergy_.front() = {static_cast<int>(iseed), seeds[iseed].second};
        // Shrinking the radius to the best distance so far leaves the nearest seed in the single
        // slot at the end; at equal distances the lower seed index stays. EnergySplit leaves
        // minDist alone and so collects every seed within the radius.
        minDist = d;
      }
    }

    if (targetSeedsEnergy_.empty()) {
      rejected_clusters.emplace_back(cluster);
      continue;
    }

    double totalTargetSeedEnergy = 0.;
    for (const auto& energy : targetSeedsEnergy_)
      totalTargetSeedEnergy += energy.second;
    const double shares = static_cast<double>(targetSeedsEnergy_.size());

    for (const auto& [iseed, seedWeight] : targetSeedsEnergy_) {
      double fraction = 1.;
      // Two seeds of weights 3 and 1 take 3 / 4 = 0.75 and 1 / 4 = 0.25 of the 2D cluster. With
      // NearestNeighbour the one seed takes it whole.
      if (cluster_association_strategy_ == EnergySplit) {
        // Seeds without weight (possible with a threshold of 0 or below) share equally rather
        // than giving 0/0 fractions.
        fraction = totalTargetSeedEnergy > 0. ? seedWeight / totalTargetSeedEnergy : 1. / shares;
      }
      auto it = mapSeedMulticluster.find(iseed);
      // The first 2D cluster of a seed constructs its 3D cluster and later ones are added to it.
      // An entry without constituents is replaced rather than extended.
      if (it == mapSeedMulticluster.end() || it->second.constituents().empty())
        mapSeedMulticluster.insert_or_assign(iseed, l1t::VexelMulticluster(clu, static_cast<float>(fraction)));
      else
        it->second.addConstituent(clu, true, static_cast<float>(fraction));
    }
  }

  std::vector<l1t::VexelMulticluster> multiclustersTmp;
  multiclustersTmp.reserve(mapSeedMulticluster.size());
  for (auto& entry : mapSeedMulticluster)
    multiclustersTmp.emplace_back(std::move(entry.second));
  return multiclustersTmp;
}

void VexelHistoClusteringImpl::finalizeClusters(std::vector<l1t::VexelMulticluster>& multiclusters_in,
                                                std::vector<l1t::VexelCluster>& rejected_clusters_in,
                                                BXVector<l1t::VexelMulticluster>& multiclusters_out,
                                                BXVector<l1t::VexelCluster>& rejected_clusters_out,
                                                const VexelTriggerGeometryBase& triggerGeometry) {
  // The unattached clusters are this call's own copies: moved, not copied again.
  rejected_clusters_out.reserve(rejected_clusters_out.size() + rejected_clusters_in.size());
  for (auto& tc : rejected_clusters_in)
    rejected_clusters_out.push_back(0, std::move(tc));

  for (auto& multicluster : multiclusters_in) {
    const GlobalPoint& centre = multicluster.centre();
    const float x = centre.x(), y = centre.y(), z = centre.z();
    const float eta = std::asinh(z / std::sqrt(x * x + y * y));
    float phi = std::atan2(y, x);
    // atan2 can return -pi, for y = -0 and negative x. It is moved to +pi so that phi lies in
    // (-pi, pi].
    if (phi <= -static_cast<float>(kPi))
      phi = static_cast<float>(kPi);
    const double pt = multicluster.sumPt();
    multicluster.setP4(reco::Candidate::PolarLorentzVector(pt, eta, phi, 0.));

    // A pt equal to the threshold fails, as does one that is not a number. Constituents go out
    // whole, without their fraction, so under EnergySplit a shared 2D cluster may be pushed more
    // than once or also belong to an accepted 3D cluster.
    if (!(pt > ptC3dThreshold_)) {
      for (const auto& constituent : multicluster.constituents())
        rejected_clusters_out.push_back(0, *constituent.second);
      continue;
    }
    // The shapes are filled before the decision, which receives the same object. The move comes
    // last because multicluster must not be read after it.
    shape_.fillShapes(multicluster, triggerGeometry);
    multicluster.setHwQual(id_->decision(multicluster) ? 1 : 0);
    multicluster.saveHOverE(multicluster.hOverE());
    multiclusters_out.push_back(0, std::move(multicluster));
  }
}

void VexelHistoClusteringImpl::clusterizeHisto(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                               const std::vector<Seed>& seeds,
                                               const VexelTriggerGeometryBase& triggerGeometry,
                                               BXVector<l1t::VexelMulticluster>& multiclusters,
                                               BXVector<l1t::VexelCluster>& rejectedClusters) {
  std::vector<l1t::VexelCluster> rejectedClustersTmp;
  // Room for the case where no 2D cluster finds a seed; association rejects a 2D cluster at most
  // once.
  rejectedClustersTmp.reserve(clustersPtrs.size());
  std::vector<l1t::VexelMulticluster> multiclustersTmp = clusterSeedMulticluster(clustersPtrs, seeds,
                                                                                 rejectedClustersTmp);
  finalizeClusters(multiclustersTmp, rejectedClustersTmp, multiclusters, rejectedClusters, triggerGeometry);
}
