// Every hit is a seed; the mask is not read (the initial clustering steps test it themselves).

#include "reconstruction/particleflow/base/SeedFinderBase.h"

class PassThruSeedFinder final : public SeedFinderBase {
public:
  explicit PassThruSeedFinder(const edm::ParameterSet& conf) : SeedFinderBase(conf) {}
  void findSeeds(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>&,
                 std::vector<bool>& seedable) override {
    seedable = std::vector<bool>(hits->size(), true);
  }
};

EDM_REGISTER_PLUGIN(SeedFinderFactory, PassThruSeedFinder, "PassThruSeedFinder");
