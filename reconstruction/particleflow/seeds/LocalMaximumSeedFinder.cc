/*
 * Chooses cluster seeds for one event in two passes over its hits. findCandidates records the
 * energy of each unmasked hit and puts those that pass their thresholds on a max-heap; popSeeds
 * then empties the heap from the highest energy down, marking seeds and withdrawing eligibility
 * from their neighbours. Both passes share the member arrays that findSeeds resets first, so one
 * instance can't work on two events at the same time.
 */
#include "reconstruction/particleflow/seeds/LocalMaximumSeedFinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/ThresholdReader.h"

LocalMaximumSeedFinder::LocalMaximumSeedFinder(const edm::ParameterSet& conf)
    : SeedFinderBase(conf),
      nNeighbours_(conf.getParameter<int>("nNeighbours")),
      layerMap_(pfclustering::layerNameTable(false, kOuterRingKey)) {
  for (const auto& pset : conf.getParameter<std::vector<edm::ParameterSet>>("thresholdsByDetector")) {
    const auto detector = pset.getParameter<std::string>("detector");
    auto entry = pfclustering::readThresholds(pset, detector, "seedingThreshold", "seedingThresholdPt");
    const auto it = layerMap_.find(detector);
    if (it == layerMap_.end())
      pfclustering::throwUnknownDetector(detector);
    // The offset puts the lowest key, -15, at index 0 and the outer ring, 19, at index 34, the
    // last slot.
    thresholds_[it->second + kKeyOffset] = std::move(entry);  // a later entry replaces an earlier one
  }
}

void LocalMaximumSeedFinder::findSeeds(const edm::Handle<reco::PFRecHitCollection>& handle,
                                       const std::vector<bool>& mask, std::vector<bool>& seedable) {
  const auto& hits = *handle;
  usable_.assign(hits.size(), 1);
  energies_.assign(hits.size(), 0.f);
  heap_.clear();
  heap_.reserve(hits.size());
  findCandidates(hits, mask);
  popSeeds(hits, mask, seedable);
}

void LocalMaximumSeedFinder::findCandidates(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask) {
  const auto less = [this](unsigned a, unsigned b) { return energies_[a] < energies_[b]; };
  for (unsigned i = 0; i < hits.size(); ++i) {
    if (!mask[i])
      continue;
    const reco::PFRecHit& hit = hits[i];
    // Stored before the threshold tests, so a hit that fails them can't seed but can still veto a
    // less energetic neighbour in popSeeds. Masked hits stay at 0.
    energies_[i] = hit.energy();
    const int key = pfclustering::layerKey(hit, kOuterRingKey);
    double thresh = 0, thresh2 = 0;
    if (key >= -kKeyOffset && key < kKeys - kKeyOffset) {
      const auto& [depths, energies, pts] = thresholds_[key + kKeyOffset];
      // With no break, the last matching depth wins; if none matches, both thresholds stay 0.
      // Layers not split by depth end up with the last entry.
      for (std::size_t j = 0; j < depths.size(); ++j)
        if (!pfclustering::byDepth(key) || hit.depth() == depths[j]) {
          thresh = energies[j];
          thresh2 = pts[j];
        }
    }
    if (double(hit.energy()) < thresh) {
      usable_[i] = 0;
      continue;
    }
    const auto& p = hit.position();
    const float r2 = p.x() * p.x() + p.y() * p.y();
    // Squared transverse energy, which avoids a square root: an energy of 9 at z = 0 gives 81.
    const float pt2 = hit.energy() * hit.energy() * r2 / (r2 + p.z() * p.z());
    if (double(pt2) < thresh2) {
      usable_[i] = 0;
      continue;
    }
    heap_.push_back(i);
    std::push_heap(heap_.begin(), heap_.end(), less);
  }
}

std::span<const unsigned> LocalMaximumSeedFinder::neighbourRange(const reco::PFRecHit& hit) const {
  switch (nNeighbours_) {
    case -1:
      return hit.neighbours();
    case 0:
      return {};
    case 4:
      return hit.neighbours4();
    case 8:
      return hit.neighbours8();
    // An unsupported value is reported only when popSeeds reaches a usable hit, not at
    // construction.
    default:
      throw vyr::Exception("InvalidConfiguration") << "LocalMaximumSeedFinder only accepts nNeighbors = {-1,0,4,8}";
  }
}

void LocalMaximumSeedFinder::popSeeds(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask,
                                      std::vector<bool>& seedable) {
  const auto less = [this](unsigned a, unsigned b) { return energies_[a] < energies_[b]; };
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), less);
    const unsigned idx = heap_.back();
    heap_.pop_back();
    // A seed popped earlier may have withdrawn this hit after it entered the heap.
    if (!usable_[idx])
      continue;
    const reco::PFRecHit& hit = hits[idx];
    const auto range = neighbourRange(hit);
    seedable[idx] = true;
    for (unsigned n : range) {
      pfclustering::checkNeighbour(n, hits.size(), hit);
      // The strict comparison lets equal neighbours pass, so between them the pop order and
      // takeEligibility decide.
      if (mask[n] && energies_[n] > energies_[idx]) {
        seedable[idx] = false;
        break;
      }
    }
    // A vetoed hit leaves its neighbours' eligibility untouched.
    if (!seedable[idx])
      continue;
    for (unsigned n : range)
      takeEligibility(hit, hits, n);
  }
}

void LocalMaximumSeedFinder::takeEligibility(const reco::PFRecHit& seed, const reco::PFRecHitCollection& hits,
                                             unsigned n) {
  switch (seed.layer()) {
    case PFLayer::HCAL_BARREL1:
    case PFLayer::HCAL_ENDCAP:
    case PFLayer::HF_EM:
    case PFLayer::HF_HAD: {
      const reco::PFRecHit& nb = hits[n];
      if (nb.depth() != seed.depth())
        return;
      constexpr float kPi = std::numbers::pi_v<float>;
      float dphi = seed.caloCell().phiPos() - nb.caloCell().phiPos();
      if (std::fabs(dphi) > kPi) {
        // Removes whole turns: 6.28 / 2π rounds to 1, leaving about 0.003.
        const float k = std::round(dphi / (2.f * kPi));
        dphi = std::fabs(dphi - k * 2.f * kPi);
      }
      const float deta = seed.caloCell().etaPos() - nb.caloCell().etaPos();
      if (std::fabs(double(dphi)) <= 0.01 || std::fabs(double(deta)) <= 0.01)
        usable_[n] = 0;
      return;
    }
    default:
      usable_[n] = 0;
  }
}
