/*
 * Shares the hits of each topological cluster among its seeds by distance in space and time, with
 * the time part weighed by hit and cluster resolutions. In each pass recordAndReset() saves
 * positions and derives cluster times from the old fractions, shareHit() refills the clusters
 * using those times, and the positions are then recomputed to measure the change. previous_ and
 * clusterRes2_ are matched to the clusters by index, so the cluster order must hold through a
 * pass. chi2_ and ndf_ build up hit by hit within a pass, which makes the probability test depend
 * on the order of the hits. These buffers are shared by the const methods, so one instance must
 * not serve concurrent calls.
 */
#include "reconstruction/particleflow/builders/PFlow2DClusterizerWithTime.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>
#include <cmath>

#include "reconstruction/particleflow/base/FastExp.h"
#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/ThresholdReader.h"

namespace {
  double sq(double x) { return x * x; }

  // Accepts both the layer code of a hit, as in hitRes2(), and the key from layerKey(), as in
  // dist2Time().
  bool barrelCode(int code) {
    return code == PFLayer::ECAL_BARREL || code == PFLayer::HCAL_BARREL1 || code == PFLayer::HCAL_BARREL2;
  }
  // Keys that are in neither this group nor the barrel one get a fixed time resolution in
  // dist2Time().
  bool endcapTimeKey(int key) {
    return key == PFLayer::ECAL_ENDCAP || key == PFLayer::HCAL_ENDCAP || key == PFLayer::HF_EM ||
           key == PFLayer::HF_HAD;
  }

  // Upper-tail probability of the chi-square distribution with ndf degrees of freedom; 0 for
  // ndf < 1 or a negative chi-square, 1 for a chi-square of 0.
  double chi2Prob(double chi2, int ndf) {
    // Handled before the distribution is built, since Boost rejects a number of degrees of freedom
    // that is not positive, and a negative chi-square, as domain errors by default.
    if (ndf <= 0 || chi2 < 0)
      return 0.;
    if (chi2 == 0)
      return 1.;
    // The complement gives the upper tail directly, which keeps precision where 1 − cdf would
    // round to 0. For example, a chi-square of 4 with 2 degrees of freedom gives exp(−2), about
    // 0.135.
    return boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(ndf), chi2));
  }

  // Fails at construction and names the absent set, so hitRes2() can dereference either model
  // without a check.
  std::unique_ptr<HitTimeResolutionModel> requiredModel(const edm::ParameterSet& conf, const char* name) {
    if (!conf.exists(name))
      throw vyr::Exception("BadConfiguration")
          << "PFlow2DClusterizerWithTime needs the time-resolution parameter set \"" << name << "\"";
    return std::make_unique<HitTimeResolutionModel>(conf.getParameter<edm::ParameterSet>(name));
  }
}  // namespace

// The widths and the time cut are squared once here because all later comparisons use squared
// distances: a maxNSigmaTime of 10 is stored as 100.
PFlow2DClusterizerWithTime::PFlow2DClusterizerWithTime(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
    : PFClusterBuilderBase(conf, cc),
      maxIterations_(conf.getParameter<unsigned>("maxIterations")),
      stoppingTolerance_(conf.getParameter<double>("stoppingTolerance")),
      showerSigma2_(sq(conf.getParameter<double>("showerSigma"))),
      timeSigmaEB2_(sq(conf.getParameter<double>("timeSigmaEB"))),
      timeSigmaEE2_(sq(conf.getParameter<double>("timeSigmaEE"))),
      excludeOtherSeeds_(conf.getParameter<bool>("excludeOtherSeeds")),
      minFracTot_(conf.getParameter<double>("minFracTot")),
      maxNSigmaTime2_(sq(conf.getParameter<double>("maxNSigmaTime"))),
      minChi2Prob_(conf.getParameter<double>("minChi2Prob")),
      clusterTimeResFromSeed_(conf.getParameter<bool>("clusterTimeResFromSeed")),
      layerMap_(pfclustering::layerNameTable(false)) {
  pfclustering::requirePositionCalc(positionCalc_.get(), "PFlow2DClusterizerWithTime");
  for (const auto& pset : conf.getParameter<std::vector<edm::ParameterSet>>("recHitEnergyNorms")) {
    const auto det = pset.getParameter<std::string>("detector");
    const double norm = pset.getParameter<double>("recHitEnergyNorm");
    const auto it = layerMap_.find(det);
    if (it == layerMap_.end())
      pfclustering::throwUnknownDetector(det);
    // One norm serves a whole layer, with no split by depth. The first entry for a detector is
    // kept and later ones are ignored.
    recHitEnergyNorms_.emplace(it->second, norm);
  }
  if (conf.exists("allCellsPositionCalc"))
    allCellsPosCalc_ = pfclustering::makePositionCalculator(
        conf.getParameter<edm::ParameterSet>("allCellsPositionCalc"), cc);
  if (conf.exists("positionCalcForConvergence"))
    convergencePosCalc_ = pfclustering::makePositionCalculator(
        conf.getParameter<edm::ParameterSet>("positionCalcForConvergence"), cc);
  timeResolutionCalcBarrel_ = requiredModel(conf, "timeResolutionCalcBarrel");
  timeResolutionCalcEndcap_ = requiredModel(conf, "timeResolutionCalcEndcap");
  // These are non-owning pointers, so they are taken after the optional calculators have been
  // created. Those not configured are null.
  calc_ = {positionCalc_.get(), allCellsPosCalc_.get(), convergencePosCalc_.get()};
}

void PFlow2DClusterizerWithTime::update(const edm::EventSetup& setup) {
  positionCalc_->update(setup);
  if (allCellsPosCalc_)
    allCellsPosCalc_->update(setup);
  if (convergencePosCalc_)
    convergencePosCalc_->update(setup);
}

void PFlow2DClusterizerWithTime::buildClusters(const std::vector<reco::PFCluster>& topos,
                                               const std::vector<bool>& seedable,
                                               std::vector<reco::PFCluster>& output) {
  for (const auto& topo : topos) {
    clusters_.clear();
    seedPFClustersFromTopo(topo, seedable, clusters_);
    // Both the tolerance factor and the starting diff come from this value: 1 for up to two seeds,
    // 4 for three, 9 for four.
    const double scale = std::pow(std::max(1.0, double(clusters_.size()) - 1.0), 2.0);
    growPFClusters(topo, seedable, unsigned(scale), 0, scale, clusters_);
    // Pruning precedes the final positions, so dropped fractions do not influence them.
    prunePFClusters(clusters_);
    pfclustering::finalPositions(calc_, clusters_);
    output.insert(output.end(), clusters_.begin(), clusters_.end());
  }
  clusters_.clear();
}

void PFlow2DClusterizerWithTime::seedPFClustersFromTopo(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                                                        std::vector<reco::PFCluster>& clusters) const {
  pfclustering::seedClustersFromTopo(topo, seedable, calc_, clusters);
}

void PFlow2DClusterizerWithTime::prunePFClusters(std::vector<reco::PFCluster>& clusters) const {
  pfclustering::pruneClusters(clusters, minFractionToKeep_);
}

// The depth appears only in the error text, as the lookup uses the key alone.
double PFlow2DClusterizerWithTime::energyNorm(const reco::PFRecHit& hit, int key) const {
  const auto it = recHitEnergyNorms_.find(key);
  if (it == recHitEnergyNorms_.end())
    throw vyr::Exception("InvalidPFRecHitThreshold")
        << "PFlow2DClusterizerWithTime: no recHitEnergyNorm for layer " << PFLayer::name(hit.layer()) << " (key " << key
        << ") at depth " << hit.depth() << " (hit " << hit.detId() << ")";
  return it->second;
}

// Squared time resolution of a hit by its own layer code: 10000 for E <= 0, capped at 10000.
double PFlow2DClusterizerWithTime::hitRes2(const reco::PFRecHit& hit) const {
  const double e = hit.energy();
  if (e <= 0.)
    return 10000.;
  // Any layer code outside the barrel group uses the endcap model here, including codes for which
  // dist2Time() takes a fixed resolution.
  const auto& model = barrelCode(hit.layer()) ? *timeResolutionCalcBarrel_ : *timeResolutionCalcEndcap_;
  return std::min(model.squaredResolution(e), 10000.);
}

void PFlow2DClusterizerWithTime::clusterTimeResolutionFromSeed(reco::PFCluster& cluster, double& res2) const {
  // If the seed is not among the hits, this value stands and the cluster keeps its earlier time.
  res2 = 10000.;
  for (const auto& f : cluster.recHitFractions()) {
    const reco::PFRecHit& hit = *f.recHitRef();
    if (hit.detId() != cluster.seed().rawId())
      continue;
    cluster.setTime(hit.time(), 0.f);
    res2 = hitRes2(hit);
    // An error of 100 is the root of the 10000 cap, so the stored error and res2 agree. Below the
    // cap, a res2 of 0.25 gives an error of 0.5.
    if (hit.energy() <= 0.f || res2 >= 10000.)
      cluster.setTimeError(100.f);
    else
      cluster.setTimeError(std::sqrt(float(res2)));
  }
}

// Averages the hit times with weights fraction / resolution². Two full hits at times 0 and 5 with
// squared resolutions 1 and 4 give sumW = 1.25 and sumTW = 1.25, hence a time of 1 and a res2 of
// 0.8.
void PFlow2DClusterizerWithTime::clusterTimeResolution(reco::PFCluster& cluster, double& res2) const {
  double sumW = 0, sumTW = 0;
  for (const auto& f : cluster.recHitFractions()) {
    if (f.fraction() == 0.)
      continue;
    const reco::PFRecHit& hit = *f.recHitRef();
    const double r = hitRes2(hit);
    sumW += f.fraction() / r;
    sumTW += double(hit.time()) * f.fraction() / r;
  }
  if (sumW > 0.) {
    res2 = 1. / sumW;
    cluster.setTime(float(sumTW / sumW), std::sqrt(float(res2)));
  } else {
    // Without any weight the time is left as it was, and the huge resolution makes it count for
    // almost nothing in dist2Time() where a model is used.
    res2 = 999999.;
  }
}

double PFlow2DClusterizerWithTime::dist2Time(const reco::PFCluster& cluster, const reco::PFRecHitRef& ref, int key,
                                             double clusterRes2) const {
  const reco::PFRecHit& hit = *ref;
  const float dt = cluster.time() - hit.time();
  const double t2 = double(dt) * double(dt);
  double d;
  if (barrelCode(key) || endcapTimeKey(key)) {
    const auto& model = barrelCode(key) ? timeResolutionCalcBarrel_ : timeResolutionCalcEndcap_;
    if (!model)
      return t2 / (barrelCode(key) ? timeSigmaEB2_ : timeSigmaEE2_);
    const double e = hit.energy();
    // Same floor on energy and same cap as hitRes2(), but the model is chosen by the layer key
    // instead of the hit's layer code.
    const double r = e <= 0. ? 10000. : std::min(model->squaredResolution(e), 10000.);
    d = t2 / (r + clusterRes2);
  } else {
    // A fixed resolution of 10, without the cluster's own: a time difference of 5 gives 25 / 100 =
    // 0.25.
    d = t2 / 100.;
  }
  // Beyond the cut the distance jumps to 999, which leaves the hit practically no Gaussian weight
  // in this cluster. With a maxNSigmaTime of 10, a value of 121 exceeds 100 and becomes 999.
  return d > maxNSigmaTime2_ ? 999. : d;
}

// Tests whether a time term fits the sum already accepted for cluster j. With a sum of 3, 2
// degrees of freedom and a new term of 1, the probability of 4 is about 0.135, so a minimum of
// 0.01 accepts it and stores 4 and 3.
bool PFlow2DClusterizerWithTime::passChi2Prob(std::size_t j, double dist2, std::vector<double>& chi2,
                                              std::vector<uint64_t>& ndf) const {
  if (j < chi2.size()) {
    const double c = chi2[j] + dist2;
    if (chi2Prob(c, int(ndf[j])) >= minChi2Prob_) {
      chi2[j] = c;
      ++ndf[j];
      return true;
    }
    // A rejected term leaves the sum and count alone, so it does not spoil the test for later
    // hits.
    return false;
  }
  // The first term is accepted untested, as there is nothing to compare it with. New slots go on
  // the end, so clusters must first be offered in index order.
  chi2.push_back(dist2);
  ndf.push_back(1);
  return true;
}

void PFlow2DClusterizerWithTime::recordAndReset(std::vector<reco::PFCluster>& clusters) const {
  previous_.clear();
  clusterRes2_.clear();
  for (auto& c : clusters) {
    previous_.push_back(c.positionREP());
    if (convergencePosCalc_) {
      if (clusters.size() == 1 && allCellsPosCalc_)
        allCellsPosCalc_->calculateAndSetPosition(c);
      else
        positionCalc_->calculateAndSetPosition(c);
    }
    // Times are worked out before the reset below, because both methods read the fractions of the
    // previous pass.
    double res2 = 0;
    if (clusterTimeResFromSeed_)
      clusterTimeResolutionFromSeed(c, res2);
    else
      clusterTimeResolution(c, res2);
    clusterRes2_.push_back(res2);
    c.resetHitsAndFractions();
  }
}

void PFlow2DClusterizerWithTime::shareHit(const reco::PFRecHitFraction& f, const std::vector<bool>& seedable,
                                          std::vector<reco::PFCluster>& clusters) const {
  const reco::PFRecHit& hit = *f.recHitRef();
  const int key = pfclustering::layerKey(hit);
  const double norm = energyNorm(hit, key);
  const auto& p = hit.position();
  const double xh = p.x(), yh = p.y(), zh = p.z();
  const bool hitSeedable = pfclustering::isSeedable(seedable, f.recHitRef().key());
  pfclustering::shareHitByWeights(f, hitSeedable, {norm, excludeOtherSeeds_, minFracTot_}, clusters, dist2_, weights_,
                                  [&](std::size_t j) {
                                    const auto& q = clusters[j].position();
                                    double d2 = (sq(q.x() - xh) + sq(q.y() - yh) + sq(q.z() - zh)) / showerSigma2_;
                                    const double t = dist2Time(clusters[j], f.recHitRef(), key, clusterRes2_[j]);
                                    d2 += t;
                                    // A minimum of 0 or less switches the test off. Only the time
                                    // term is tested, but a failure replaces the whole distance,
                                    // so a hit close in space is still pushed away.
                                    if (minChi2Prob_ > 0. && !passChi2Prob(j, t, chi2_, ndf_))
                                      d2 = 999.;
                                    return d2;
                                  });
}

void PFlow2DClusterizerWithTime::growPFClusters(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                                                unsigned toleranceScaling, unsigned iteration, double diff,
                                                std::vector<reco::PFCluster>& clusters) const {
  for (; iteration < maxIterations_ && !(diff <= toleranceScaling * stoppingTolerance_); ++iteration) {
    recordAndReset(clusters);
    // The sums belong to one pass; carried over, they would count every hit again against the new
    // cluster times.
    chi2_.clear();
    ndf_.clear();
    for (const auto& f : topo.recHitFractions())
      shareHit(f, seedable, clusters);
    PFCPositionCalculatorBase* calc = pfclustering::iterationCalculator(calc_, clusters.size());
    double maxChange = 0;
    for (std::size_t j = 0; j < clusters.size(); ++j) {
      calc->calculateAndSetPosition(clusters[j]);
      // The comparison is with the position saved at the start of the pass, and the largest
      // squared change decides for all clusters together, so one moving cluster keeps the rest
      // iterating.
      maxChange = std::max(maxChange, pfclustering::positionChange2(clusters[j].positionREP(), previous_[j]));
    }
    diff = std::sqrt(maxChange);
  }
}

EDM_REGISTER_PLUGIN(PFClusterBuilderFactory, PFlow2DClusterizerWithTime, "PFlow2DClusterizerWithTime");
