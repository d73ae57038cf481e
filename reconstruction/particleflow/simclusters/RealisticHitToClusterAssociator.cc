/*
 * Turns simulated claims on hits into realistic energy shares, one event at a time. The methods
 * build on each other through the hits and clusters held as members: init, then setHit for the
 * hits, then the claims, then computeAssociation, the merging of invisible clusters, the centres
 * of gravity and last the distance filter. Each hit lists its owners and each cluster lists its
 * hits with fractions, so a step that moves energy has to keep both sides and the cluster totals
 * in step. Hits and clusters refer to each other by index.
 */
#include "reconstruction/particleflow/simclusters/RealisticHitToClusterAssociator.h"

#include <algorithm>
#include <cmath>

// Clearing the claim lists instead of rebuilding the hits keeps their capacity for the next event.
// Position, energy and layer of a hit keep their old values until setHit overwrites them, so
// setHit has to run for each hit that will be claimed.
void RealisticHitToClusterAssociator::init(unsigned hits, unsigned clusters, unsigned layers) {
  layers_ = layers;
  hits_.resize(hits);
  for (auto& h : hits_)
    h.hitToCluster.clear();
  clusters_.resize(clusters);
  for (auto& c : clusters_)
    c.reset(layers);
}

void RealisticHitToClusterAssociator::setHit(unsigned hit, float x, float y, float z, float energy, unsigned layer) {
  RealisticHit& h = hits_[hit];
  h.x = x;
  h.y = y;
  h.z = z;
  h.totalEnergy = energy;
  h.layerId = layer;
}

// Needs setHit first: the hit's layer, energy and position go straight into the cluster's search
// for its most energetic hit on that layer. The candidate energy is the claimed part, so half of a
// 4 GeV hit competes as 2 GeV.
void RealisticHitToClusterAssociator::insertSimClusterIdAndFraction(unsigned cluster, float fraction, unsigned hit) {
  RealisticHit& h = hits_[hit];
  h.hitToCluster.push_back({cluster, fraction, 0.f, 0.f});
  clusters_[cluster].offerMaxHit(h.layerId, h.totalEnergy * fraction, h.x, h.y, h.z);
}

void RealisticHitToClusterAssociator::computeAssociation(float exclusiveFraction, bool useMCFractionsForExclEnergy,
                                                         unsigned fhOffset, unsigned bhOffset) {
  for (unsigned i = 0; i < hits_.size(); ++i) {
    RealisticHit& h = hits_[i];
    if (h.hitToCluster.empty())
      continue;
    // A sole claimant gets the whole hit whatever its simulated fraction: a lone claim of 0.3
    // still becomes 1, and the full energy counts as exclusive.
    if (h.hitToCluster.size() == 1) {
      auto& entry = h.hitToCluster.front();
      entry.realisticEnergyFraction = 1.f;
      RealisticCluster& c = clusters_[entry.clusterIndex];
      c.addHitAndFraction(i, 1.f);
      c.increaseEnergy(h.totalEnergy);
      c.increaseExclusiveEnergy(h.totalEnergy);
      continue;
    }
    shareHit(i, exclusiveFraction, useMCFractionsForExclEnergy, fhOffset, bhOffset);
  }
}

// A hit claimed by several clusters: each gets a share proportional to the energy of its most
// energetic hit on the layer, damped by the distance to that hit; shares of 0.001 or less are
// dropped.
void RealisticHitToClusterAssociator::shareHit(unsigned i, float exclusiveFraction, bool useMCFractionsForExclEnergy,
                                               unsigned fhOffset, unsigned bhOffset) {
  RealisticHit& h = hits_[i];
  // Decay length of the distance damping. Both offsets are inclusive: with offsets 5 and 10, layer
  // 5 uses 2.0, layers 6 to 10 use 1.5 and layer 11 uses 1.0.
  const float lambda = h.layerId <= fhOffset ? 2.0f : h.layerId <= bhOffset ? 1.5f : 1.0f;
  float sum = 0.f;
  for (auto& entry : h.hitToCluster) {
    const auto& li = clusters_[entry.clusterIndex].layer(h.layerId);
    const float dx = h.x - li.maxHitX, dy = h.y - li.maxHitY;
    entry.distanceFromMaxHit = std::sqrt(dx * dx + dy * dy);
    // The partial share waits in the realistic fraction until the sum is known.
    entry.realisticEnergyFraction = li.maxEnergyHit > 0.f
                                        ? li.maxEnergyHit * std::exp(-entry.distanceFromMaxHit / lambda)
                                        : 0.f;
    sum += entry.realisticEnergyFraction;
  }
  // With no positive weight there is nothing to normalise by. The claims stay listed with fraction
  // 0, and no cluster receives the hit or its energy.
  if (sum <= 0.f) {
    for (auto& entry : h.hitToCluster)
      entry.realisticEnergyFraction = 0.f;
    return;
  }
  // With most energetic hits of 4 and 2 at equal distance the exponentials cancel, and the shares
  // are 2/3 and 1/3.
  const float inverse = 1.f / sum;
  for (auto& entry : h.hitToCluster) {
    const float f = inverse * entry.realisticEnergyFraction;
    entry.realisticEnergyFraction = f;
    // A dropped share is not given to the others, so the fractions that remain can add up to
    // slightly less than 1.
    if (f <= 0.001f)
      continue;
    RealisticCluster& c = clusters_[entry.clusterIndex];
    c.increaseEnergy(h.totalEnergy * f);
    c.addHitAndFraction(i, f);
    const float test = useMCFractionsForExclEnergy ? entry.mcEnergyFraction : f;
    if (test > exclusiveFraction)
      c.increaseExclusiveEnergy(h.totalEnergy * f);
  }
  // Same cut as in the loop above, so the hit's list keeps exactly the owners that have the hit in
  // their own lists. Erasing waits until here because the loop walks this list.
  std::erase_if(h.hitToCluster,
                [](const RealisticHit::HitToCluster& e) { return e.realisticEnergyFraction <= 0.001f; });
}

// Clusters are judged in index order, and merging one changes the energies of its neighbours. A
// later cluster is therefore tested with what it has already received, and may itself turn
// invisible and pass that on.
void RealisticHitToClusterAssociator::findAndMergeInvisibleClusters(float invisibleFraction, float exclusiveFraction) {
  for (unsigned c = 0; c < clusters_.size(); ++c) {
    if (clusters_[c].exclusiveEnergyFraction() >= invisibleFraction)
      continue;
    clusters_[c].setVisible(false);
    neighbourEnergy_.clear();
    neighbourTotal_ = 0.f;
    moveSharedHitsToNeighbours(c, exclusiveFraction);
    handOutOwnHits(c, exclusiveFraction);
  }
}

// The visible co-owners of each shared hit of an invisible cluster scale their fractions up to
// fill the hole it leaves.
void RealisticHitToClusterAssociator::moveSharedHitsToNeighbours(unsigned c, float exclusiveFraction) {
  for (auto& [hit, fraction] : clusters_[c].hitIdsAndFractions()) {
    RealisticHit& h = hits_[hit];
    // A fraction of 1 would make the divisor below zero.
    if (h.hitToCluster.size() < 2 || fraction >= 1.f)
      continue;
    for (auto& entry : h.hitToCluster) {
      const unsigned o = entry.clusterIndex;
      if (o == c || !clusters_[o].isVisible())
        continue;
      RealisticCluster& other = clusters_[o];
      const float fo = entry.realisticEnergyFraction;
      // If the leaving cluster held 0.25 and the others 0.25 and 0.5, dividing by 0.75 gives 1/3
      // and 2/3, which fill the hit again.
      const float fn = fo / (1.f - fraction);
      const float delta = h.totalEnergy * fn - fo * h.totalEnergy;
      const auto slot = std::find_if(neighbourEnergy_.begin(), neighbourEnergy_.end(),
                                     [o](const auto& p) { return p.first == o; });
      if (slot == neighbourEnergy_.end())
        neighbourEnergy_.emplace_back(o, delta);
      else
        slot->second += delta;
      neighbourTotal_ += delta;
      other.increaseEnergy(delta);
      other.modifyFractionForHitId(fn, hit);
      entry.realisticEnergyFraction = fn;
      // Exclusive energy counts a hit with its whole share or not at all. With a threshold of 0.7,
      // a share of 0.6 growing to 0.8 adds the gain of 0.2 and also the 0.6 that had not counted
      // before; a share already above the threshold adds only the gain.
      if (fn > exclusiveFraction) {
        other.increaseExclusiveEnergy(delta);
        if (fo <= exclusiveFraction)
          other.increaseExclusiveEnergy(fo * h.totalEnergy);
      }
    }
    // The entry stays in the cluster's list with fraction 0, since that list is being walked.
    // Removing the cluster from the hit's owners also keeps handOutOwnHits from giving the same
    // hit away again.
    fraction = 0.f;
    std::erase_if(h.hitToCluster, [c](const RealisticHit::HitToCluster& e) { return e.clusterIndex == c; });
  }
}

// Hits the invisible cluster owns alone go to the neighbours that took its shared hits, in
// proportion to the energy each took.
void RealisticHitToClusterAssociator::handOutOwnHits(unsigned c, float exclusiveFraction) {
  // Without neighbours that gained energy there are no weights, and the hits stay with the
  // invisible cluster.
  if (neighbourTotal_ <= 0.f)
    return;
  for (const auto& [hit, fraction] : clusters_[c].hitIdsAndFractions()) {
    RealisticHit& h = hits_[hit];
    if (h.hitToCluster.size() != 1 || h.hitToCluster.front().clusterIndex != c)
      continue;
    for (const auto& [o, energy] : neighbourEnergy_) {
      // Neighbours that took 3 and 1 from the shared hits get 0.75 and 0.25 of each own hit.
      const float w = energy / neighbourTotal_;
      if (w <= 0.000001f)
        continue;
      RealisticCluster& other = clusters_[o];
      other.increaseEnergy(h.totalEnergy * w);
      other.addHitAndFraction(hit, w);
      // These owners had no simulated claim on the hit: the simulated fraction is 0 and the
      // distance -1 marks that none was computed. The invisible cluster's own entry stays in
      // front.
      h.hitToCluster.push_back({o, 0.f, -1.f, w});
      if (w > exclusiveFraction)
        other.increaseExclusiveEnergy(h.totalEnergy * w);
    }
  }
}

// The sums are sized once for the call and shared by the clusters in turn. Hits of energy 3 at x =
// 0 and 1 at x = 4 give a centre at x = 1; z is simply that of the last hit seen on the layer.
void RealisticHitToClusterAssociator::findCentersOfGravity() {
  layerW_.assign(layers_, 0.f);
  layerX_.assign(layers_, 0.f);
  layerY_.assign(layers_, 0.f);
  layerZ_.assign(layers_, 0.f);
  for (RealisticCluster& c : clusters_) {
    if (!c.isVisible())
      continue;
    for (const auto& [hit, fraction] : c.hitIdsAndFractions()) {
      const RealisticHit& h = hits_[hit];
      const float e = h.totalEnergy * fraction;
      layerW_[h.layerId] += e;
      layerX_[h.layerId] += h.x * e;
      layerY_[h.layerId] += h.y * e;
      layerZ_[h.layerId] = h.z;
    }
    // Going by hits visits just the layers in use. A layer with several hits is computed
    // repeatedly with the same result, which is why the sums may be cleared only after this loop.
    for (const auto& [hit, fraction] : c.hitIdsAndFractions()) {
      const unsigned l = hits_[hit].layerId;
      if (layerW_[l] > 0.f) {
        auto& li = c.layer(l);
        li.centerOfGravityX = layerX_[l] / layerW_[l];
        li.centerOfGravityY = layerY_[l] / layerW_[l];
        li.centerOfGravityZ = layerZ_[l];
      }
    }
    // Reset only the layers this cluster touched.
    for (const auto& hf : c.hitIdsAndFractions()) {
      const unsigned l = hits_[hf.first].layerId;
      // Left-over sums would pull the next cluster's centre towards this one. The z buffer needs
      // no reset, as it is written before it is read.
      layerW_[l] = layerX_[l] = layerY_[l] = 0.f;
    }
  }
}

// Needs findCentersOfGravity first. The centres are not recomputed after hits are dropped, so the
// outcome does not depend on the order of the hits.
void RealisticHitToClusterAssociator::filterHitsByDistance(float maxDistance) {
  for (RealisticCluster& c : clusters_) {
    if (!c.isVisible())
      continue;
    for (auto& [hit, fraction] : c.hitIdsAndFractions()) {
      const RealisticHit& h = hits_[hit];
      const auto& li = c.layer(h.layerId);
      const float dx = h.x - li.centerOfGravityX, dy = h.y - li.centerOfGravityY;
      const float d = std::sqrt(float(double(dx) * dx + double(dy) * dy));
      if (d > maxDistance) {
        // The energy has to come off before the fraction is zeroed, as it is computed from it. The
        // entry stays in the list, so readers must skip zero fractions.
        c.increaseEnergy(-h.totalEnergy * fraction);
        fraction = 0.f;
      }
    }
  }
}
