#ifndef RECONSTRUCTION_PARTICLEFLOW_CLEANERS_SPIKEANDDOUBLESPIKECLEANER_H
#define RECONSTRUCTION_PARTICLEFLOW_CLEANERS_SPIKEANDDOUBLESPIKECLEANER_H

// Removes isolated spikes from the hit mask: a hit that carries nearly all the energy of its
// 4-neighbourhood, or two adjacent hits that together carry nearly all of theirs. Thresholds are
// configured per layer ("cleaningByDetector"); a hit whose layer has no entry is left as it is.
// Electromagnetic barrel hits near a module crack are treated more leniently, and forward
// calorimeter hits count the cells of the other fibre depth in their neighbourhood.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"

class SpikeAndDoubleSpikeCleaner : public RecHitTopologicalCleanerBase {
public:
  struct spike_cleaning {
    double _singleSpikeThresh;
    double _minS4S1_a;
    double _minS4S1_b;
    double _doubleSpikeS6S2;
    double _eneThreshMod;
    double _fracThreshMod;
    double _doubleSpikeThresh;
  };

  SpikeAndDoubleSpikeCleaner(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void clean(const edm::Handle<reco::PFRecHitCollection>& hits, std::vector<bool>& mask) override;

private:
  void indexForwardHits(const reco::PFRecHitCollection& hits);
  float otherDepthEnergy(const reco::PFRecHit& hit, const reco::PFRecHitCollection& hits);
  void cleanHit(unsigned i, const reco::PFRecHitCollection& hits, std::vector<bool>& mask);
  void cleanDoubleSpike(unsigned i, const spike_cleaning& c, const reco::PFRecHitCollection& hits,
                        std::vector<bool>& mask) const;

  std::unordered_map<std::string, int> layerMap_;
  std::unordered_map<int, spike_cleaning> thresholds_;
  // Per-event buffers: hit order, and the forward hits by id (first index, then a chain of
  // further hits with the same id) for the other-depth sums.
  std::vector<unsigned> order_;
  std::unordered_map<uint32_t, unsigned> firstById_;
  std::vector<unsigned> nextSameId_;
  std::vector<unsigned> matches_;
};

// Distances (in crystal widths) of a direction to the nearest φ crack and η crack of the
// electromagnetic barrel modules.
std::pair<double, double> dCrack(double phi, double eta);

#endif
