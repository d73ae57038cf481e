#ifndef PLATFORM_DATAFORMATS_TRACKSTER_H
#define PLATFORM_DATAFORMATS_TRACKSTER_H

// A trackster: a group of layer clusters (indices into the event's layer-cluster collection)
// thought to come from one particle, each with its multiplicity (the number of tracksters that
// share that layer cluster, so that each takes 1 / multiplicity of it), the summed energy of its
// layer clusters and the probabilities that it is each kind of particle, indexed by category.

#include <array>
#include <cstddef>
#include <vector>

namespace sweep {

  class Trackster {
  public:
    enum ParticleType : int {
      photon = 0,
      electron,
      muon,
      neutral_pion,
      charged_hadron,
      neutral_hadron,
      ambiguous,
      unknown,
    };
    static constexpr std::size_t kCategories = 8;
    using Probabilities = std::array<float, kCategories>;

    const std::vector<unsigned>& layerClusters() const { return layerClusters_; }
    const std::vector<float>& multiplicities() const { return multiplicities_; }
    // Adds a layer cluster with its multiplicity.
    void addLayerCluster(unsigned index, float multiplicity = 1.f) {
      layerClusters_.push_back(index);
      multiplicities_.push_back(multiplicity);
    }
    // Sets the multiplicity of the k-th listed layer cluster.
    void setMultiplicity(std::size_t k, float multiplicity) { multiplicities_.at(k) = multiplicity; }

    const Probabilities& idProbabilities() const { return idProbabilities_; }
    void setIdProbabilities(const Probabilities& p) { idProbabilities_ = p; }
    void setIdProbability(ParticleType type, float p) { idProbabilities_[type] = p; }

    float rawEnergy() const { return rawEnergy_; }
    void setRawEnergy(float e) { rawEnergy_ = e; }

  private:
    std::vector<unsigned> layerClusters_;
    std::vector<float> multiplicities_;
    Probabilities idProbabilities_{};
    float rawEnergy_ = 0.f;
  };

}  // namespace sweep

#endif
