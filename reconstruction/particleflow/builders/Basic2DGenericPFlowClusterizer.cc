/*
 * Turns topological clusters into final clusters one at a time: buildClusters() seeds the reused
 * clusters_ buffer, lets growPFClusters() repeat the sharing, prunes small fractions, sets final
 * positions and appends the result to the output. Each pass runs recordAndReset(), then shareHit()
 * for every hit of the topological cluster, then newPositions(), whose result decides whether
 * another pass follows. previous_ carries the old positions between the first and last of these
 * steps and is matched to the clusters by index, so their order must not change within a pass. The
 * mutable buffers make one instance unsuitable for concurrent calls.
 */
#include "reconstruction/particleflow/builders/Basic2DGenericPFlowClusterizer.h"

#include <algorithm>
#include <cmath>

#include "reconstruction/particleflow/base/FastExp.h"
#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/ThresholdReader.h"

Basic2DGenericPFlowClusterizer::Basic2DGenericPFlowClusterizer(const edm::ParameterSet& conf,
                                                               edm::ConsumesCollector& cc)
    : PFClusterBuilderBase(conf, cc),
      maxIterations_(conf.getParameter<unsigned>("maxIterations")),
      stoppingTolerance_(conf.getParameter<double>("stoppingTolerance")),
      showerSigma2_(std::pow(conf.getParameter<double>("showerSigma"), 2)),
      excludeOtherSeeds_(conf.getParameter<bool>("excludeOtherSeeds")),
      minFracTot_(conf.getParameter<double>("minFracTot")),
      layerMap_(pfclustering::layerNameTable(false)) {
  // update() uses positionCalc_ without a null check and relies on this requirement.
  pfclustering::requirePositionCalc(positionCalc_.get(), "Basic2DGenericPFlowClusterizer");
  for (const auto& pset : conf.getParameter<std::vector<edm::ParameterSet>>("recHitEnergyNorms")) {
    const auto det = pset.getParameter<std::string>("detector");
    std::vector<int> depths;
    std::vector<double> norms;
    // Detectors split by depth give parallel lists of depths and norms. The others give one
    // number, stored under a placeholder depth of 0 that energyNorm() does not compare.
    if (pfclustering::byDepthDetector(det)) {
      depths = pset.getParameter<std::vector<int>>("depths");
      norms = pset.getParameter<std::vector<double>>("recHitEnergyNorm");
    } else {
      depths = {0};
      norms = {pset.getParameter<double>("recHitEnergyNorm")};
    }
    // energyNorm() walks both lists with one index bounded by the depths, so their lengths must
    // agree.
    if (norms.size() != depths.size())
      throw vyr::Exception("InvalidPFRecHitThreshold")
          << "PFlowClusterizerThreshold mismatch with the numbers of depths";
    const auto it = layerMap_.find(det);
    if (it == layerMap_.end())
      pfclustering::throwUnknownDetector(det);
    // emplace keeps the first entry for a key, so a second parameter set for the same detector has
    // no effect.
    recHitEnergyNorms_.emplace(it->second, std::make_pair(std::move(depths), std::move(norms)));
  }
  if (conf.exists("allCellsPositionCalc"))
    allCellsPosCalc_ = pfclustering::makePositionCalculator(
        conf.getParameter<edm::ParameterSet>("allCellsPositionCalc"), cc);
  if (conf.exists("positionCalcForConvergence"))
    convergencePosCalc_ = pfclustering::makePositionCalculator(
        conf.getParameter<edm::ParameterSet>("positionCalcForConvergence"), cc);
  // calc_ holds plain pointers to calculators owned by the unique_ptr members, so it is filled
  // only after the optional ones exist. An unconfigured calculator stays null here.
  calc_ = {positionCalc_.get(), allCellsPosCalc_.get(), convergencePosCalc_.get()};
}

void Basic2DGenericPFlowClusterizer::update(const edm::EventSetup& setup) {
  positionCalc_->update(setup);
  if (allCellsPosCalc_)
    allCellsPosCalc_->update(setup);
  if (convergencePosCalc_)
    convergencePosCalc_->update(setup);
}

// Appends to output without clearing it, so earlier contents survive.
void Basic2DGenericPFlowClusterizer::buildClusters(const std::vector<reco::PFCluster>& topos,
                                                   const std::vector<bool>& seedable,
                                                   std::vector<reco::PFCluster>& output) {
  for (const auto& topo : topos) {
    clusters_.clear();
    seedPFClustersFromTopo(topo, seedable, clusters_);
    // With 4 seeds the scale is 3² = 9, and with one or two seeds it is 1. It is a whole number,
    // so the cast to unsigned below loses nothing for ordinary seed counts.
    const double scale = toleranceScaling(clusters_.size());
    // Reset here because growPFClusters() may run no pass at all and would then leave the count of
    // the previous topological cluster.
    lastIterations_ = 0;
    growPFClusters(topo, seedable, unsigned(scale), 0, scale, clusters_);
    prunePFClusters(clusters_);
    // Positions are set after pruning so that they reflect the fractions that were kept.
    pfclustering::finalPositions(calc_, clusters_);
    output.insert(output.end(), clusters_.begin(), clusters_.end());
  }
  clusters_.clear();
}

void Basic2DGenericPFlowClusterizer::seedPFClustersFromTopo(const reco::PFCluster& topo,
                                                            const std::vector<bool>& seedable,
                                                            std::vector<reco::PFCluster>& clusters) const {
  pfclustering::seedClustersFromTopo(topo, seedable, calc_, clusters);
}

void Basic2DGenericPFlowClusterizer::prunePFClusters(std::vector<reco::PFCluster>& clusters) const {
  pfclustering::pruneClusters(clusters, minFractionToKeep_);
}

double Basic2DGenericPFlowClusterizer::energyNorm(const reco::PFRecHit& hit, int key) const {
  const auto it = recHitEnergyNorms_.find(key);
  bool found = false;
  double norm = 0;
  if (it != recHitEnergyNorms_.end()) {
    const auto& [depths, norms] = it->second;
    // For a key not split by depth every entry matches, whatever the hit's depth. For the others
    // the depths must be equal, and if a depth is listed twice the last norm wins.
    for (std::size_t j = 0; j < depths.size(); ++j)
      if (!pfclustering::byDepth(key) || hit.depth() == depths[j]) {
        norm = norms[j];
        found = true;
      }
  }
  if (!found)
    throw vyr::Exception("InvalidPFRecHitThreshold")
        << "Basic2DGenericPFlowClusterizer: no recHitEnergyNorm for layer " << PFLayer::name(hit.layer()) << " (key "
        << key << ") at depth " << hit.depth() << " (hit " << hit.detId() << ")";
  return norm;
}

// Records every cluster's position before the iteration and empties its fractions; with a
// convergence calculator the sharing works with positions from the base (or all-cells) one.
void Basic2DGenericPFlowClusterizer::recordAndReset(std::vector<reco::PFCluster>& clusters) const {
  previous_.clear();
  for (auto& c : clusters) {
    // The position is saved before the recalculation below overwrites it, so that newPositions()
    // compares like with like across passes.
    previous_.push_back(c.positionREP());
    if (convergencePosCalc_) {
      if (clusters.size() == 1 && allCellsPosCalc_)
        allCellsPosCalc_->calculateAndSetPosition(c);
      else
        positionCalc_->calculateAndSetPosition(c);
    }
    // Emptying comes last, because the calculators above need the hits and fractions of the
    // previous pass.
    c.resetHitsAndFractions();
  }
}

void Basic2DGenericPFlowClusterizer::shareHit(const reco::PFRecHitFraction& f, const std::vector<bool>& seedable,
                                              std::vector<reco::PFCluster>& clusters) const {
  const reco::PFRecHit& hit = *f.recHitRef();
  const int key = pfclustering::layerKey(hit);
  const double norm = energyNorm(hit, key);
  const auto& p = hit.position();
  const double xh = p.x(), yh = p.y(), zh = p.z();
  const bool hitSeedable = pfclustering::isSeedable(seedable, f.recHitRef().key());
  // The callback gives the squared distance in units of the shower width: a hit 4 away from a
  // cluster with showerSigma 2 yields 16 / 4 = 4. dist2_ and weights_ are scratch buffers kept
  // between hits to save allocations.
  pfclustering::shareHitByWeights(
      f, hitSeedable, {norm, excludeOtherSeeds_, minFracTot_}, clusters, dist2_, weights_, [&](std::size_t j) {
        const auto& q = clusters[j].position();
        return ((q.x() - xh) * (q.x() - xh) + (q.y() - yh) * (q.y() - yh) + (q.z() - zh) * (q.z() - zh)) /
               showerSigma2_;
      });
}

double Basic2DGenericPFlowClusterizer::newPositions(std::vector<reco::PFCluster>& clusters) const {
  PFCPositionCalculatorBase* calc = pfclustering::iterationCalculator(calc_, clusters.size());
  double maxChange = 0;
  for (std::size_t j = 0; j < clusters.size(); ++j) {
    calc->calculateAndSetPosition(clusters[j]);
    // Squared changes are compared and one root is taken at the end: squared changes of 0.01 and
    // 0.09 return 0.3. With no clusters the result is 0, which ends the loop for a non-negative
    // tolerance.
    maxChange = std::max(maxChange, pfclustering::positionChange2(clusters[j].positionREP(), previous_[j]));
  }
  return std::sqrt(maxChange);
}

// buildClusters() passes the scale as the starting diff too, so the first pass runs only if
// stoppingTolerance_ is below 1 and maxIterations_ is not 0. With 4 seeds and a tolerance of
// 0.001, passes go on until the largest change is at most 0.009.
void Basic2DGenericPFlowClusterizer::growPFClusters(const reco::PFCluster& topo, const std::vector<bool>& seedable,
                                                    unsigned toleranceScaling, unsigned iteration, double diff,
                                                    std::vector<reco::PFCluster>& clusters) const {
  // One sharing iteration per pass; a change that is not a number does not stop.
  for (; iteration < maxIterations_ && !(diff <= toleranceScaling * stoppingTolerance_); ++iteration) {
    recordAndReset(clusters);
    for (const auto& f : topo.recHitFractions())
      shareHit(f, seedable, clusters);
    diff = newPositions(clusters);
    lastIterations_ = iteration + 1;
  }
}

EDM_REGISTER_PLUGIN(PFClusterBuilderFactory, Basic2DGenericPFlowClusterizer, "Basic2DGenericPFlowClusterizer");
