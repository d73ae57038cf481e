/*
 * Merges clusters that line up in (η, φ) but lie at different depths. buildClusters drives the
 * work: shower widths are computed first, link uses them to propose shallow-to-deep pairs, prune
 * leaves one link per deeper cluster, and indexLinks lets expandCluster walk each connected group.
 * The walk only gathers hits and picks a seed; energy, position and depth of a merged cluster come
 * from the position calculator afterwards. Widths, flags and the link index are members refilled
 * on every call, so one instance can build only one collection at a time.
 */
#include "reconstruction/particleflow/multidepth/PFMultiDepthClusterizer.h"

#include <cmath>
#include <numbers>

namespace {
  // Δφ brought into [−π, π] by whole turns when beyond π (halves rounded away from zero).
  double reducedPhi(double dphi) {
    // For φ of 3.1 and −3.1 the difference 6.2 is 0.987 turns, rounds to 1 and becomes 6.2 − 6.283
    // = −0.083, so neighbours across ±π stay close.
    if (std::fabs(dphi) > std::numbers::pi)
      dphi -= std::round(dphi * 0.15915494309189535) * 6.283185307179586;
    return dphi;
  }

  // Energy of the cluster's seed hit: the last fraction whose hit is the seed, 0 when none.
  double seedEnergy(const reco::PFCluster& c) {
    double e = 0;
    for (const auto& f : c.recHitFractions())
      if (f.recHitRef()->detId() == c.seed().rawId())
        e = f.recHitRef()->energy();
    return e;
  }

  // The float 0.2 widened to double is slightly above 0.2, so a gap of exactly 0.2 in double
  // precision falls just short.
  constexpr double kMinDepthGap = double(0.2f);
}  // namespace

PFMultiDepthClusterizer::PFMultiDepthClusterizer(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
    : PFClusterBuilderBase(conf, cc) {
  if (conf.exists("allCellsPositionCalc"))
    allCellsPosCalc_ = pfclustering::makePositionCalculator(
        conf.getParameter<edm::ParameterSet>("allCellsPositionCalc"), cc);
  // Squared once here because link compares squared distances over summed squared widths: a
  // setting of 2.0 becomes a limit of 4.
  nSigmaEta_ = std::pow(conf.getParameter<double>("nSigmaEta"), 2);
  nSigmaPhi_ = std::pow(conf.getParameter<double>("nSigmaPhi"), 2);
  // Every merged cluster is placed by it and every luminosity block updates it.
  if (!allCellsPosCalc_)
    throw vyr::Exception("BadConfiguration")
        << "PFMultiDepthClusterizer needs an \"allCellsPositionCalc\" parameter set";
}

void PFMultiDepthClusterizer::update(const edm::EventSetup& setup) { allCellsPosCalc_->update(setup); }

void PFMultiDepthClusterizer::calculateShowerShapes(const std::vector<reco::PFCluster>& clusters,
                                                    std::vector<double>& etaRMS2, std::vector<double>& phiRMS2) {
  etaRMS2.assign(clusters.size(), 0.);
  phiRMS2.assign(clusters.size(), 0.);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const reco::PFCluster& c = clusters[i];
    const double eta = c.positionREP().eta(), phi = c.positionREP().phi();
    double sEta = 0, sPhi = 0;
    for (const auto& f : c.recHitFractions()) {
      const reco::PFRecHit& h = *f.recHitRef();
      // The width is the energy-weighted mean absolute distance from the cluster position, squared
      // only at the end. Two equal hits 0.2 to either side give 0.2, stored as 0.04. The sum is
      // divided by the cluster's own energy, not by the sum of the weights.
      const double w = double(h.energy()) * f.fraction();
      sEta += w * std::fabs(double(h.caloCell().etaPos()) - eta);
      sPhi += w * std::fabs(reducedPhi(double(h.caloCell().phiPos()) - phi));
    }
    const double wEta = sEta / c.energy(), wPhi = sPhi / c.energy();
    // Floored at 0.1; an empty cluster's 0/0 stays not a number, so it is never linked.
    etaRMS2[i] = wEta < 0.1 ? 0.1 * 0.1 : wEta * wEta;
    phiRMS2[i] = wPhi < 0.1 ? 0.1 * 0.1 : wPhi * wPhi;
  }
}

std::vector<PFMultiDepthClusterizer::ClusterLink> PFMultiDepthClusterizer::link(
    const std::vector<reco::PFCluster>& clusters, const std::vector<double>& etaRMS2,
    const std::vector<double>& phiRMS2) const {
  std::vector<ClusterLink> links;
  for (std::size_t o = 0; o < clusters.size(); ++o)
    for (std::size_t k = 0; k < clusters.size(); ++k) {
      if (k == o)
        continue;
      // Each pair comes up in both orders, and the sign of the gap lets through only the one where
      // o is shallower. shallowIndex and deepIndex therefore hold whatever the order of the input
      // list.
      const double dz = clusters[k].depth() - clusters[o].depth();
      if (dz < kMinDepthGap)
        continue;
      const auto& po = clusters[o].positionREP();
      const auto& pk = clusters[k].positionREP();
      const double deta = po.eta() - pk.eta();
      // With both widths at the floor the denominator is 0.02, so an η difference of 0.3 gives
      // 0.09 / 0.02 = 4.5 and fails a limit of 4, while 0.05 gives 0.125. A NaN width makes the
      // comparison below false.
      const double etaTerm = deta * deta / (etaRMS2[o] + etaRMS2[k]);
      const double dphi = reducedPhi(po.phi() - pk.phi());
      const double phiTerm = dphi * dphi / (phiRMS2[o] + phiRMS2[k]);
      if (etaTerm < nSigmaEta_ && phiTerm < nSigmaPhi_)
        links.push_back({uint32_t(o), uint32_t(k), etaTerm + phiTerm, dz, clusters[k].energy() + clusters[o].energy()});
    }
  return links;
}

std::vector<PFMultiDepthClusterizer::ClusterLink> PFMultiDepthClusterizer::prune(std::vector<ClusterLink>& links,
                                                                                 std::vector<bool>& linked) {
  std::vector<bool> kept(links.size(), true);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!kept[i])
      continue;
    // Links compete only when they share the deeper cluster; a shallow cluster may keep several.
    // The scan goes on after link i itself is dropped, which does no harm: the ranking is
    // transitive, so whatever i beats is also beaten by the link that beat i.
    for (std::size_t j = i + 1; j < links.size(); ++j) {
      if (!kept[j] || links[i].deepIndex != links[j].deepIndex)
        continue;
      const ClusterLink &a = links[i], &b = links[j];
      bool dropJ;
      if (a.depthGap != b.depthGap)
        dropJ = b.depthGap > a.depthGap;
      else if (a.distance2 != b.distance2)
        dropJ = b.distance2 > a.distance2;
      else
        dropJ = !(a.pairEnergy < b.pairEnergy);  // equal energies: the later one goes
      (dropJ ? kept[j] : kept[i]) = false;
    }
  }
  std::vector<ClusterLink> good;
  for (std::size_t i = 0; i < links.size(); ++i)
    if (kept[i]) {
      good.push_back(links[i]);
      // Flags are only set here, so the caller must pass them sized to the clusters and cleared.
      linked[links[i].shallowIndex] = true;
      linked[links[i].deepIndex] = true;
    }
  return good;
}

void PFMultiDepthClusterizer::absorbCluster(reco::PFCluster& main, const reco::PFCluster& other) {
  const double mainSeed = seedEnergy(main);
  const double otherSeed = seedEnergy(other);
  for (const auto& f : other.recHitFractions())
    main.addRecHitFraction(f);
  // On equal seed energies the main cluster keeps its seed. The main energy is not touched, so it
  // is out of date until the position calculator sums the hits again.
  if (otherSeed > mainSeed)
    main.setSeed(other.seed());
}

void PFMultiDepthClusterizer::indexLinks(const std::vector<ClusterLink>& links, std::size_t nClusters) {
  // Counts go one slot to the right, so that the running sum turns them into start offsets. Links
  // (0,2) and (2,1) over three clusters give counts 0,1,1,2, offsets 0,1,2,4 and linkIndex_
  // 0,1,0,1. The extra slot ends the last range and keeps end() − 1 valid for empty input.
  linkStart_.assign(nClusters + 1, 0);
  for (const auto& l : links) {
    ++linkStart_[l.shallowIndex + 1];
    ++linkStart_[l.deepIndex + 1];
  }
  for (std::size_t i = 0; i < nClusters; ++i)
    linkStart_[i + 1] += linkStart_[i];
  linkIndex_.resize(linkStart_[nClusters]);
  std::vector<unsigned> fill(linkStart_.begin(), linkStart_.end() - 1);
  for (unsigned j = 0; j < links.size(); ++j) {
    linkIndex_[fill[links[j].shallowIndex]++] = j;
    linkIndex_[fill[links[j].deepIndex]++] = j;
  }
}

// Depth-first over the surviving links that touch `point`, in link order.
void PFMultiDepthClusterizer::expandCluster(reco::PFCluster& main, unsigned point, std::vector<bool>& mask,
                                            const std::vector<reco::PFCluster>& clusters,
                                            const std::vector<ClusterLink>& links) const {
  for (unsigned n = linkStart_[point]; n < linkStart_[point + 1]; ++n) {
    const ClusterLink& l = links[linkIndex_[n]];
    const unsigned self = l.shallowIndex == point ? l.shallowIndex : l.deepIndex;
    const unsigned other = l.shallowIndex == point ? l.deepIndex : l.shallowIndex;
    if (!mask[self]) {
      absorbCluster(main, clusters[self]);
      mask[self] = true;
    }
    // The mask stops the walk from going back over the link it came by and from taking a cluster
    // twice. The recursion goes as deep as the longest chain of links.
    if (!mask[other]) {
      absorbCluster(main, clusters[other]);
      mask[other] = true;
      expandCluster(main, other, mask, clusters, links);
    }
  }
}

void PFMultiDepthClusterizer::buildClusters(const std::vector<reco::PFCluster>& input, const std::vector<bool>&,
                                            std::vector<reco::PFCluster>& output) {
  calculateShowerShapes(input, etaRMS2_, phiRMS2_);
  auto candidates = link(input, etaRMS2_, phiRMS2_);
  std::vector<bool>& linked = linked_;
  std::vector<bool>& used = used_;
  linked.assign(input.size(), false);
  used.assign(input.size(), false);
  const auto links = prune(candidates, linked);
  indexLinks(links, input.size());
  // Each group is merged into its lowest-index member, so the output follows the order of first
  // members. Results are appended; output is not cleared.
  for (unsigned i = 0; i < input.size(); ++i) {
    if (used[i])
      continue;
    used[i] = true;
    if (!linked[i]) {
      output.push_back(input[i]);
      continue;
    }
    reco::PFCluster merged = input[i];
    expandCluster(merged, i, used, input, links);
    // Needed because the copy still carries the energy, position and depth of its first member.
    allCellsPosCalc_->calculateAndSetPosition(merged);
    output.push_back(std::move(merged));
  }
}

EDM_REGISTER_PLUGIN(PFClusterBuilderFactory, PFMultiDepthClusterizer, "PFMultiDepthClusterizer");
