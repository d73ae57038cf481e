// "PFClusterCollectionMerger": one cluster collection made of the "inputs" collections, one
// after the other, clusters copied unchanged. Keeps no per-event state.

#include <memory>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"

class PFClusterCollectionMerger : public edm::global::EDProducer<> {
public:
  explicit PFClusterCollectionMerger(const edm::ParameterSet& conf) {
    for (const auto& tag : conf.getParameter<std::vector<edm::InputTag>>("inputs"))
      inputs_.push_back(consumes<std::vector<reco::PFCluster>>(tag));
    produces<std::vector<reco::PFCluster>>();
  }

  void produce(edm::StreamID, edm::Event& event, const edm::EventSetup&) const override {
    auto out = std::make_unique<std::vector<reco::PFCluster>>();
    for (const auto& token : inputs_) {
      const auto& in = event.get(token);
      out->insert(out->end(), in.begin(), in.end());
    }
    event.put(std::move(out));
  }

private:
  std::vector<edm::EDGetTokenT<std::vector<reco::PFCluster>>> inputs_;
};

EDM_REGISTER_MODULE(PFClusterCollectionMerger);
