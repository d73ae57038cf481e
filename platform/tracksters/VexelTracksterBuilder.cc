/*
 * Groups layer clusters by seeding: clusters are copied into a grid of (eta, phi) bins, sorted by
 * energy, and each untaken seed collects nearby clusters, which are linked by layer and given
 * probabilities. The steps share member buffers, so their order matters: prepare fills items, bins
 * and seed order, gatherCandidates leaves a layer-sorted list, and link walks that list. Clusters
 * are handled as indices into the input collection throughout. Because the buffers are overwritten
 * by every call of build, one builder must not serve two calls at the same time.
 */
#include "platform/tracksters/VexelTracksterBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/framework/Exception.h"

namespace {
  constexpr float kEtaRange = 4.f;  // bins cover -4 < eta < 4; the Vexel endcaps lie inside
  constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

  // The remainder brings the difference into [-pi, pi], so directions on both sides of the seam
  // count as close: 3.1 and -3.1 differ by 6.2, which becomes about -0.083.
  float deltaPhi(float a, float b) { return std::remainder(a - b, kTwoPi); }
}  // namespace

VexelTracksterBuilder::VexelTracksterBuilder(const edm::ParameterSet& ps)
    : seedEnergy_(ps.getUntrackedParameter<double>("seedEnergy", 1.0)),
      coneDeltaR_(ps.getUntrackedParameter<double>("coneDeltaR", 0.1)),
      maxMissingLayers_(ps.getUntrackedParameter<unsigned>("maxMissingLayers", 3u)) {
  if (!(std::isfinite(seedEnergy_) && seedEnergy_ >= 0))
    throw vyr::Exception("BadConfiguration")
        << ps.path() << ".seedEnergy: " << seedEnergy_ << " is not a finite energy of 0 GeV or more";
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
  if (!(coneDeltaR_ > 0 && coneDeltaR_ <= 1))
    throw vyr::Exception("BadConfiguration") << ps.path() << ".coneDeltaR: " << coneDeltaR_ << " is outside (0, 1]";
  // Rounding the counts down keeps a bin at least as wide as the cone, so looking one bin to each
  // side of the seed is enough. A cone of 0.1 gives 80 eta bins, and 62 phi bins about 0.1013
  // wide.
  nEta_ = unsigned(2 * kEtaRange / coneDeltaR_);
  nPhi_ = std::max(3u, unsigned(kTwoPi / coneDeltaR_));
  etaWidth_ = 2 * kEtaRange / float(nEta_);
  phiWidth_ = kTwoPi / float(nPhi_);
  bins_.resize(std::size_t(nEta_) * nPhi_);
}

unsigned VexelTracksterBuilder::etaBin(float eta) const {
  const float b = std::floor((eta + kEtaRange) / etaWidth_);
  // Clusters beyond the covered range go to the edge bins. The limits are tested while the value
  // is still a float, because converting a negative or too large one to unsigned is undefined.
  return b < 0 ? 0u : b >= float(nEta_) ? nEta_ - 1 : unsigned(b);
}

unsigned VexelTracksterBuilder::phiBin(float phi) const {
  const float b = std::floor((phi + std::numbers::pi_v<float>) / phiWidth_);
  // A phi of exactly pi can give nPhi_, one past the end, and is put in the last bin.
  return b < 0 ? 0u : b >= float(nPhi_) ? nPhi_ - 1 : unsigned(b);
}

void VexelTracksterBuilder::prepare(const std::vector<reco::CaloCluster>& layerClusters,
                                    const vexel::RecHitTools& tools) {
  // Empties just the bins the previous call filled, found again from its items, so this must come
  // before items_ and order_ are cleared.
  for (const unsigned i : order_)
    bins_[std::size_t(etaBin(items_[i].eta)) * nPhi_ + phiBin(items_[i].phi)].clear();
  items_.clear();
  order_.clear();
  taken_.assign(layerClusters.size(), false);
  for (unsigned i = 0; i < layerClusters.size(); ++i) {
    const reco::CaloCluster& c = layerClusters[i];
    // One item per cluster, in input order, so an index means the same in items_, taken_ and the
    // input.
    items_.push_back({float(c.eta()), float(c.phi()), float(c.energy()), tools.getLayerWithOffset(c.seed())});
    order_.push_back(i);
    bins_[std::size_t(etaBin(items_[i].eta)) * nPhi_ + phiBin(items_[i].phi)].push_back(i);
  }
  // Seeds by decreasing energy, the earlier cluster first among equals.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](unsigned a, unsigned b) { return items_[a].energy > items_[b].energy; });
}

// The seed is untaken and at distance 0 from itself, so it is among its own candidates.
void VexelTracksterBuilder::gatherCandidates(unsigned seed) {
  candidates_.clear();
  const Item& s = items_[seed];
  const int e0 = int(etaBin(s.eta)), p0 = int(phiBin(s.phi));
  const float r2 = float(coneDeltaR_ * coneDeltaR_);
  for (int de = -1; de <= 1; ++de) {
    const int e = e0 + de;
    // Eta has no wrap-around, unlike phi, so neighbours outside the grid are skipped.
    if (e < 0 || e >= int(nEta_))
      continue;
    for (int dp = -1; dp <= 1; ++dp) {  // three distinct bins, as there are at least three
      // Adding nPhi_ first keeps the left operand from being negative: with 62 bins, bin 0 and dp
      // -1 give 61.
      const int p = (p0 + dp + int(nPhi_)) % int(nPhi_);
      for (const unsigned c : bins_[std::size_t(e) * nPhi_ + unsigned(p)]) {
        const float deta = items_[c].eta - s.eta, dphi = deltaPhi(items_[c].phi, s.phi);
        // A cone around a small eta can reach across 0; the sign test keeps the two endcaps apart.
        if (!taken_[c] && deta * deta + dphi * dphi <= r2 && std::signbit(items_[c].eta) == std::signbit(s.eta))
          candidates_.push_back(c);
      }
    }
  }
  // link needs this layer order for its binary search and its walks; the index settles ties, so
  // the result doesn't depend on the order in which bins were visited.
  std::sort(candidates_.begin(), candidates_.end(), [this](unsigned a, unsigned b) {
    return items_[a].layer != items_[b].layer ? items_[a].layer < items_[b].layer : a < b;
  });
}

void VexelTracksterBuilder::link(unsigned seedLayer, sweep::Trackster& trackster) {
  // Candidates are in layer order; find the seed layer's range, then grow both ways.
  const auto first = std::lower_bound(candidates_.begin(), candidates_.end(), seedLayer,
                                      [this](unsigned c, unsigned layer) { return items_[c].layer < layer; });
  const std::ptrdiff_t start = first - candidates_.begin();
  unsigned last = seedLayer;
  for (std::ptrdiff_t k = start; k < std::ptrdiff_t(candidates_.size()); ++k) {
    const unsigned layer = items_[candidates_[k]].layer;
    // With 3 missing layers allowed and the last linked layer 8, layer 12 still joins (9 to 11 are
    // empty) and layer 13 ends the chain.
    if (layer > last + maxMissingLayers_ + 1)
      break;
    last = layer;
    trackster.addLayerCluster(candidates_[k]);
  }
  last = seedLayer;
  // The signed index lets the loop end at -1, also when no candidate lies in front of the seed
  // layer.
  for (std::ptrdiff_t lo = start - 1; lo >= 0; --lo) {
    const unsigned layer = items_[candidates_[lo]].layer;
    // The allowance is added to the smaller layer instead of subtracted from last, which could
    // wrap below 0 in unsigned arithmetic.
    if (layer + maxMissingLayers_ + 1 < last)
      break;
    last = layer;
    trackster.addLayerCluster(candidates_[lo]);
  }
}

void VexelTracksterBuilder::identify(sweep::Trackster& trackster, unsigned lastEMLayer) const {
  float total = 0, em = 0;
  for (const unsigned c : trackster.layerClusters()) {
    total += items_[c].energy;
    if (items_[c].layer <= lastEMLayer)
      em += items_[c].energy;
  }
  trackster.setRawEnergy(total);
  // A total of 0 or less gives a photon share of 0, and so a hadron share of 1.
  const float fem = total > 0 ? em / total : 0.f;
  trackster.setIdProbability(sweep::Trackster::photon, fem);
  trackster.setIdProbability(sweep::Trackster::neutral_hadron, 1.f - fem);
}

// Tracksters are appended to out; what it already holds is kept.
void VexelTracksterBuilder::build(const std::vector<reco::CaloCluster>& layerClusters, const vexel::RecHitTools& tools,
                                  std::vector<sweep::Trackster>& out) {
  prepare(layerClusters, tools);
  for (const unsigned seed : order_) {
    // Seeds come in decreasing energy, so the first one below the threshold ends the search; one
    // exactly at it still counts.
    if (items_[seed].energy < seedEnergy_)
      break;
    if (taken_[seed])
      continue;
    gatherCandidates(seed);
    sweep::Trackster t;
    link(items_[seed].layer, t);
    // Marked after linking, so candidates beyond a gap stay free to seed or join a later
    // trackster.
    for (const unsigned c : t.layerClusters())
      taken_[c] = true;
    identify(t, tools.lastLayerEE());
    out.push_back(std::move(t));
  }
}
