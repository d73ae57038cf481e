/*
 * Sets a cluster's energy, time, layer, position and depth from its hit fractions.
 * calculateAndSetPosition first copies the hits into hits_, then fillEnergyTimeLayer sums them and
 * finds the seed, and finally either all hits or the seed with its neighbours are averaged with
 * logarithmic energy weights. hits_, selected_ and the index lists are members reused from cluster
 * to cluster, and selected_ points into hits_, so an instance can treat only one cluster at a time
 * and hits_ must not change once the seed is found.
 */
#include "reconstruction/particleflow/positions/Basic2DGenericPFlowPositionCalc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

Basic2DGenericPFlowPositionCalc::Basic2DGenericPFlowPositionCalc(const edm::ParameterSet& conf,
                                                                 edm::ConsumesCollector& cc)
    : PFCPositionCalculatorBase(conf, cc),
      posCalcNCrystals_(conf.getParameter<int>("posCalcNCrystals")),
      minAllowedNorm_(float(conf.getParameter<double>("minAllowedNormalization"))) {
  readDenominators(conf);
  if (conf.exists("timeResolutionCalcBarrel"))
    timeResolutionCalcBarrel_ = std::make_unique<HitTimeResolutionModel>(
        conf.getParameter<edm::ParameterSet>("timeResolutionCalcBarrel"));
  if (conf.exists("timeResolutionCalcEndcap"))
    timeResolutionCalcEndcap_ = std::make_unique<HitTimeResolutionModel>(
        conf.getParameter<edm::ParameterSet>("timeResolutionCalcEndcap"));
  // −1 uses every hit of the cluster, 5 the seed and up to 4 neighbours, 9 the seed and up to 8.
  if (posCalcNCrystals_ != -1 && posCalcNCrystals_ != 5 && posCalcNCrystals_ != 9) {
    edm::LogError("Basic2DGenericPFlowPositionCalc") << "posCalcNCrystals not valid";
    throw edm::Exception(edm::errors::Configuration) << "Basic2DGenericPFlowPositionCalc: posCalcNCrystals "
                                                     << posCalcNCrystals_ << " not valid (accepted: -1, 5, 9)";
  }
}

// Fills detectors_, depths_ and logWeightDenom_ as parallel lists, one entry per detector and
// depth. Detector code 1 stands for HCAL_BARREL1, 2 for HCAL_ENDCAP, and 0 for the single
// denominator that applies to every hit.
void Basic2DGenericPFlowPositionCalc::readDenominators(const edm::ParameterSet& conf) {
  std::vector<double> denominators;
  if (conf.exists("logWeightDenominatorByDetector")) {
    for (const auto& pset : conf.getParameter<std::vector<edm::ParameterSet>>("logWeightDenominatorByDetector")) {
      if (!pset.exists("detector"))
        throw vyr::Exception("logWeightDenominatorByDetectorPSet") << "logWeightDenominator : detector not specified";
      const auto det = pset.getParameter<std::string>("detector");
      // Entries for other detectors are skipped without an error, and before their depths are
      // read.
      if (det != "HCAL_BARREL1" && det != "HCAL_ENDCAP")
        continue;
      const auto depths = pset.getParameter<std::vector<int>>("depths");
      const auto denoms = pset.getParameter<std::vector<double>>("logWeightDenominator");
      if (depths.size() != denoms.size())
        throw vyr::Exception("logWeightDenominator") << "logWeightDenominator mismatch with the numbers of depths";
      for (std::size_t i = 0; i < depths.size(); ++i) {
        detectors_.push_back(det == "HCAL_BARREL1" ? 1 : 2);
        depths_.push_back(depths[i]);
        denominators.push_back(denoms[i]);
      }
    }
  } else {
    detectors_.push_back(0);
    depths_.push_back(0);
    denominators.push_back(conf.getParameter<double>("logWeightDenominator"));
  }
  // Reciprocals are stored so that the weight needs only a multiplication: 0.8 becomes 1.25.
  for (double d : denominators)
    logWeightDenom_.push_back(float(1. / d));
}

void Basic2DGenericPFlowPositionCalc::calculateAndSetPositions(std::vector<reco::PFCluster>& clusters) {
  for (auto& c : clusters)
    calculateAndSetPosition(c);
}

namespace {
  bool isBarrel(PFLayer::Layer l) {
    return l == PFLayer::ECAL_BARREL || l == PFLayer::HCAL_BARREL1 || l == PFLayer::HCAL_BARREL2;
  }
}  // namespace

// One pass over the fractions: energy, time (and error) and layer; remembers the seed hit.
void Basic2DGenericPFlowPositionCalc::fillEnergyTimeLayer(reco::PFCluster& cluster, const LHit*& seed) {
  // The resolution models are used only when both are configured; with just one, the
  // energy-squared weights apply and the time error is 0.
  const bool models = timeResolutionCalcBarrel_ && timeResolutionCalcEndcap_;
  double energy = 0, num = 0, den = 0;
  float maxEf = 0;
  PFLayer::Layer layer = PFLayer::NONE;
  for (const LHit& h : hits_) {
    const float ef = h.energy * h.fraction;
    energy += ef;
    // Points into hits_. If several fractions name the seed hit, the last one is used.
    if (h.hit->detId() == cluster.seed().rawId())
      seed = &h;
    // The layer is that of the hit with the largest energy share. The strict comparison keeps the
    // first of equal shares, and the layer stays NONE when no share is positive.
    if (ef > maxEf) {
      maxEf = ef;
      layer = h.hit->layer();
    }
    const float t = h.hit->time();
    if (models) {
      const auto& model = isBarrel(h.hit->layer()) ? *timeResolutionCalcBarrel_ : *timeResolutionCalcEndcap_;
      const double wt = 1. / model.squaredResolution(h.energy);
      // Each time is weighted by fraction over squared resolution, so the error of the mean is the
      // root of 1 / den.
      num += double(h.fraction * t) * wt;
      den += wt * h.fraction;
    } else {
      // Without models the weight is fraction times squared energy: full hits of energy 3 at time
      // 1 and energy 1 at time 5 give (9 + 5) / 10 = 1.4.
      const float e2 = h.energy * h.energy;
      num += double(h.fraction) * e2 * t;
      den += double(h.fraction) * e2;
    }
  }
  cluster.setEnergy(energy);
  cluster.setTime(float(num / den), models ? std::sqrt(float(1. / den)) : 0.f);
  cluster.setLayer(layer);
}

// The weight is the logarithm of the hit's energy share over its denominator, cut off at 0. With a
// denominator of 0.8, a share of 5 gives ln 6.25 = 1.83, while a share of 0.8 or less gives 0.
// Such hits do not pull on the position but still count in the cluster energy.
float Basic2DGenericPFlowPositionCalc::positionWeight(const LHit& h) const {
  if (h.fraction < minFractionInCalc_)
    return 0.f;
  float k = 0.f;
  const PFLayer::Layer layer = h.hit->layer();
  const int depth = h.hit->depth();
  // The last matching entry wins. A hit that matches none keeps k at 0 and so gets no weight.
  for (std::size_t j = 0; j < logWeightDenom_.size(); ++j) {
    const int code = detectors_[j];
    if (code == 0 || (code == 1 && layer == PFLayer::HCAL_BARREL1 && depth == depths_[j]) ||
        (code == 2 && layer == PFLayer::HCAL_ENDCAP && depth == depths_[j]))
      k = logWeightDenom_[j];
  }
  const float arg = h.energy * h.fraction * k;
  return arg > 0.f ? std::max(0.f, std::log(arg)) : 0.f;
}

void Basic2DGenericPFlowPositionCalc::addToSums(const LHit& h, Sums& s) const {
  const float w = positionWeight(h);
  const auto& p = h.hit->position();
  s.x += w * p.x();
  s.y += w * p.y();
  s.z += w * p.z();
  s.norm += w;
  // The depth is averaged with the same weights as the position, so a merged cluster can end up
  // between two layers.
  s.depth += w * float(h.hit->depth());
}

// The cluster's hits among the first 4 (5 crystals) or 8 (9 crystals) neighbours of the seed,
// matched as a sorted intersection of collection indices, in ascending index order.
void Basic2DGenericPFlowPositionCalc::selectNeighbours(const LHit& seed, const reco::PFCluster& cluster) {
  const auto& fractions = cluster.recHitFractions();
  clusterIndices_.clear();
  for (unsigned i = 0; i < fractions.size(); ++i)
    clusterIndices_.push_back(i);
  // Sorts positions in the fraction list, not the fractions themselves, because hits_ runs
  // parallel to that list and is looked up by the same positions.
  std::sort(clusterIndices_.begin(), clusterIndices_.end(),
            [&](unsigned a, unsigned b) { return fractions[a].recHitRef().key() < fractions[b].recHitRef().key(); });
  const auto range = posCalcNCrystals_ == 5 ? seed.hit->neighbours4() : seed.hit->neighbours8();
  neighbourIndices_.assign(range.begin(), range.end());
  std::sort(neighbourIndices_.begin(), neighbourIndices_.end());
  neighbourIndices_.erase(std::unique(neighbourIndices_.begin(), neighbourIndices_.end()), neighbourIndices_.end());
  std::size_t a = 0, b = 0;
  // Both lists ascend, so the smaller side advances until the keys meet. Fractions with keys 7, 3,
  // 9 are visited as positions 1, 0, 2; against neighbours 3, 4, 9 this selects hits_[1] and
  // hits_[2].
  while (a < clusterIndices_.size() && b < neighbourIndices_.size()) {
    const unsigned key = fractions[clusterIndices_[a]].recHitRef().key();
    if (key < neighbourIndices_[b])
      ++a;
    else if (neighbourIndices_[b] < key)
      ++b;
    else {
      selected_.push_back(&hits_[clusterIndices_[a]]);
      ++a;
      // Further fractions of the same hit are not taken twice.
      while (a < clusterIndices_.size() && fractions[clusterIndices_[a]].recHitRef().key() == key)
        ++a;
      ++b;
    }
  }
}

void Basic2DGenericPFlowPositionCalc::calculateAndSetPosition(reco::PFCluster& cluster) {
  // Refused before anything is written, so the cluster is still unchanged. An empty cluster
  // without a seed ends here too.
  if (cluster.seed().rawId() == 0)
    throw vyr::Exception("ClusterWithNoSeed") << " Found a cluster with no seed: " << cluster;
  const auto& fractions = cluster.recHitFractions();
  hits_.clear();
  if (!fractions.empty()) {
    // Every fraction indexes the collection of the first one (followed once, with its checks).
    fractions.front().recHitRef().get();
    const reco::PFRecHitCollection* collection = fractions.front().recHitRef().product();
    for (const auto& f : fractions) {
      const unsigned key = f.recHitRef().key();
      // Keys after the first are looked up directly in the collection, so each needs its own range
      // check.
      if (key >= collection->size())
        throw edm::Exception(edm::errors::InvalidReference)
            << "a cluster fraction refers to hit " << key << " of a collection of " << collection->size();
      hits_.push_back(LHit{&(*collection)[key], 0.f, float(f.fraction())});
    }
    for (auto& h : hits_)
      h.energy = h.hit->energy();
  }
  const LHit* seed = nullptr;
  fillEnergyTimeLayer(cluster, seed);
  // The seed id must belong to one of the cluster's own hits. Merged clusters meet this because
  // absorbCluster adds the other cluster's fractions before it may take over its seed. Energy,
  // time and layer are already set at this point.
  if (!seed)
    throw vyr::Exception("Basic2DGenerticPFlowPositionCalc")
        << "Cluster seed hit is null, something is wrong with PFlow RecHit!";

  Sums s;
  if (posCalcNCrystals_ == -1) {
    for (const LHit& h : hits_)
      addToSums(h, s);
  } else {
    selected_.clear();
    // The seed is added by hand because selectNeighbours only goes through its neighbours.
    selected_.push_back(seed);
    selectNeighbours(*seed, cluster);
    for (const LHit* h : selected_)
      addToSums(*h, s);
  }
  // No weight at all (possible with a minimum of 0) would make the position 0/0: it is treated
  // as a cluster too far from its seed as well.
  if (s.norm < double(minAllowedNorm_) || !(s.norm > 0.)) {
    edm::LogError("WeirdClusterNormalization") << "PFCluster too far from seeding cell: set position to (0,0,0).";
    // This is logged, not thrown: the cluster keeps its new energy, time and layer, and its depth
    // stays as it was. It happens, for instance, when every share is at or below its denominator
    // and all weights are 0.
    cluster.setPosition(math::XYZPoint(0, 0, 0));
    cluster.calculatePositionREP();
    return;
  }
  const double r = 1. / s.norm;
  cluster.setPosition(math::XYZPoint(s.x * r, s.y * r, s.z * r));
  cluster.setDepth(s.depth * r);
  // Brings the (η, φ) representation in line with the new position.
  cluster.calculatePositionREP();
}

EDM_REGISTER_PLUGIN(PFCPositionCalculatorFactory, Basic2DGenericPFlowPositionCalc, "Basic2DGenericPFlowPositionCalc");
