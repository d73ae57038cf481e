// "PFClusterTimeAssigner": copies a cluster collection and gives each copy the time and time
// resolution that two value maps hold for its original ("timeSrc", "timeResoSrc"). A map with no
// value for a cluster throws the map's error and nothing is put.

#include <memory>
#include <vector>

#include "platform/dataformats/Ref.h"
#include "platform/dataformats/ValueMap.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ParameterSetDescription.h"
#include "platform/particleflow/PFCluster.h"

class PFClusterTimeAssigner : public edm::stream::EDProducer<> {
public:
  explicit PFClusterTimeAssigner(const edm::ParameterSet& conf)
      : clustersTok_(consumes<std::vector<reco::PFCluster>>(conf.getParameter<edm::InputTag>("src"))),
        timesTok_(consumes<edm::ValueMap<float>>(conf.getParameter<edm::InputTag>("timeSrc"))),
        timeResosTok_(consumes<edm::ValueMap<float>>(conf.getParameter<edm::InputTag>("timeResoSrc"))) {
    produces<std::vector<reco::PFCluster>>();
  }

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    edm::ParameterSetDescription desc;
    desc.add<edm::InputTag>("src", edm::InputTag("particleFlowClusterECALUncorrected"));
    desc.add<edm::InputTag>("timeSrc", edm::InputTag("ecalBarrelClusterFastTimer"));
    desc.add<edm::InputTag>("timeResoSrc", edm::InputTag("ecalBarrelClusterFastTimer"));
    descriptions.add("particleFlowClusterTimeAssignerDefault", desc);
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Handle<std::vector<reco::PFCluster>> clusters;
    event.getByToken(clustersTok_, clusters);
    const auto& times = event.get(timesTok_);
    const auto& resolutions = event.get(timeResosTok_);
    auto out = std::make_unique<std::vector<reco::PFCluster>>(*clusters);
    for (unsigned i = 0; i < out->size(); ++i) {
      const edm::Ref<std::vector<reco::PFCluster>> ref(clusters, i);
      (*out)[i].setTime(times[ref], resolutions[ref]);
    }
    event.put(std::move(out));
  }

private:
  edm::EDGetTokenT<std::vector<reco::PFCluster>> clustersTok_;
  edm::EDGetTokenT<edm::ValueMap<float>> timesTok_;
  edm::EDGetTokenT<edm::ValueMap<float>> timeResosTok_;
};

EDM_REGISTER_MODULE(PFClusterTimeAssigner);
