#ifndef RECONSTRUCTION_PARTICLEFLOW_SEEDS_LOCALMAXIMUMSEEDFINDER_H
#define RECONSTRUCTION_PARTICLEFLOW_SEEDS_LOCALMAXIMUMSEEDFINDER_H

// Seeds are the hits above their layer's seeding thresholds that no allowed neighbour beats in
// energy, taken from the most energetic down; each seed takes the eligibility to seed away from
// its neighbours (in the hadronic barrel and endcap and the forward layers only from the
// same-depth neighbours on its row or column).
//
// Thresholds are kept in an array indexed by layer key + 15 (keys −15 to 19; the outer ring of
// the second hadronic barrel layer is key 19). A hit whose layer code lies outside that range
// is unconfigured: thresholds 0. The per-call working arrays are members, reused from event to
// event, so large events neither allocate per call nor grow the stack.

#include <array>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "reconstruction/particleflow/base/SeedFinderBase.h"

class LocalMaximumSeedFinder final : public SeedFinderBase {
public:
  explicit LocalMaximumSeedFinder(const edm::ParameterSet& conf);
  void findSeeds(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                 std::vector<bool>& seedable) override;

  static constexpr int kOuterRingKey = 19;
  static constexpr int kKeyOffset = 15;
  static constexpr int kKeys = 35;

private:
  using Thresholds = std::tuple<std::vector<int>, std::vector<double>, std::vector<double>>;
  void findCandidates(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask);
  void popSeeds(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask, std::vector<bool>& seedable);
  std::span<const unsigned> neighbourRange(const reco::PFRecHit& hit) const;
  void takeEligibility(const reco::PFRecHit& seed, const reco::PFRecHitCollection& hits, unsigned n);

  const int nNeighbours_;
  std::unordered_map<std::string, int> layerMap_;
  std::array<Thresholds, kKeys> thresholds_;
  // Working data of one call.
  std::vector<char> usable_;
  std::vector<float> energies_;
  std::vector<unsigned> heap_;
};

#endif
