#ifndef RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICCLUSTER_H
#define RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICCLUSTER_H

// A simulated cluster as the realistic truth step sees it: its hits with realistic fractions, one
// record per layer (centre of gravity, most energetic hit), its total and exclusive energies and
// whether it is visible.

#include <utility>
#include <vector>

class RealisticCluster {
public:
  struct LayerInfo {
    float centerOfGravityX = 0.f, centerOfGravityY = 0.f, centerOfGravityZ = 0.f;
    float maxHitX = 0.f, maxHitY = 0.f, maxHitZ = 0.f;
    float maxEnergyHit = 0.f;
  };

  // Back to an empty visible cluster with `layers` layer records (storage kept).
  void reset(unsigned layers) {
    hitIdsAndFractions_.clear();
    layers_.assign(layers, LayerInfo{});
    totalEnergy_ = exclusiveEnergy_ = 0.f;
    visible_ = true;
  }

  std::vector<std::pair<unsigned, float>>& hitIdsAndFractions() { return hitIdsAndFractions_; }
  const std::vector<std::pair<unsigned, float>>& hitIdsAndFractions() const { return hitIdsAndFractions_; }
  void addHitAndFraction(unsigned hit, float fraction) { hitIdsAndFractions_.emplace_back(hit, fraction); }
  // Sets the fraction of the first entry of this hit.
  void modifyFractionForHitId(float fraction, unsigned hit) {
    for (auto& hf : hitIdsAndFractions_)
      if (hf.first == hit) {
        hf.second = fraction;
        return;
      }
  }

  LayerInfo& layer(unsigned l) { return layers_[l]; }
  const LayerInfo& layer(unsigned l) const { return layers_[l]; }
  unsigned nLayers() const { return unsigned(layers_.size()); }
  // Takes this hit as the layer's most energetic when its energy is strictly higher.
  void offerMaxHit(unsigned l, float energy, float x, float y, float z) {
    LayerInfo& li = layers_[l];
    if (energy > li.maxEnergyHit) {
      li.maxEnergyHit = energy;
      li.maxHitX = x;
      li.maxHitY = y;
      li.maxHitZ = z;
    }
  }

  float totalEnergy() const { return totalEnergy_; }
  float exclusiveEnergy() const { return exclusiveEnergy_; }
  void increaseEnergy(float e) { totalEnergy_ += e; }
  void increaseExclusiveEnergy(float e) { exclusiveEnergy_ += e; }
  float exclusiveEnergyFraction() const { return totalEnergy_ > 0.f ? exclusiveEnergy_ / totalEnergy_ : 0.f; }

  bool isVisible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }

private:
  std::vector<std::pair<unsigned, float>> hitIdsAndFractions_;
  std::vector<LayerInfo> layers_;
  float totalEnergy_ = 0.f, exclusiveEnergy_ = 0.f;
  bool visible_ = true;
};

#endif
