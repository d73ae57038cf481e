// Cluster times for the grid calorimeter's jobs, as a timing producer would make them: two
// value maps over a cluster collection, under the instance labels "time" (the energy-weighted
// mean time of the cluster's hits, ns) and "timeResolution" (a / √E ⊕ c, ns).
//   "clusterTimes": { "@type": "PFGridClusterTimer", "src": "pfClustersECAL",
//                     "stochastic": 0.3, "constant": 0.02 }

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/dataformats/ValueMap.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"

class PFGridClusterTimer : public edm::stream::EDProducer<> {
public:
  explicit PFGridClusterTimer(const edm::ParameterSet& p)
      : token_(consumes<std::vector<reco::PFCluster>>(p.getParameter<edm::InputTag>("src"))),
        stochastic_(p.getParameter<double>("stochastic")),
        constant_(p.getParameter<double>("constant")) {
    produces<edm::ValueMap<float>>("time");
    produces<edm::ValueMap<float>>("timeResolution");
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Handle<std::vector<reco::PFCluster>> clusters;
    event.getByToken(token_, clusters);
    times_.clear();
    resolutions_.clear();
    for (const auto& c : *clusters) {
      double sum = 0, norm = 0;
      for (const auto& f : c.recHitFractions()) {
        const double e = f.fraction() * f.recHitRef()->energy();
        sum += e * f.recHitRef()->time();
        norm += e;
      }
      times_.push_back(norm > 0 ? float(sum / norm) : 0.f);
      const double e = std::max(c.energy(), 1e-3);
      resolutions_.push_back(float(std::hypot(stochastic_ / std::sqrt(e), constant_)));
    }
    auto times = std::make_unique<edm::ValueMap<float>>();
    auto resolutions = std::make_unique<edm::ValueMap<float>>();
    edm::ValueMap<float>::Filler ft(*times), fr(*resolutions);
    ft.insert(clusters, times_.begin(), times_.end());
    fr.insert(clusters, resolutions_.begin(), resolutions_.end());
    ft.fill();
    fr.fill();
    event.put(std::move(times), "time");
    event.put(std::move(resolutions), "timeResolution");
  }

private:
  edm::EDGetTokenT<std::vector<reco::PFCluster>> token_;
  double stochastic_, constant_;
  std::vector<float> times_, resolutions_;  // reused
};

EDM_REGISTER_MODULE(PFGridClusterTimer);
