// "VexelLayerClusterProducer": clusters the calibrated hits of each layer with a layer-clustering
// algorithm chosen by name and puts the clusters as std::vector<reco::CaloCluster>.
//
//   "layerClusters": { "@type": "VexelLayerClusterProducer",
//                      "recHits": [ "VexelRecHit:VexEERecHits", "VexelRecHit:VexHEFRecHits", ... ],
//                      "plugin": { "type": "Imaging", "dEdXweights": [ ... ], ... },
//                      "doSharing": false, "detector": "Vexel" }
//
// The plug-in's parameter set is completed from the algorithm's described defaults, so only
// what differs needs writing. "detector" is "Vexel" (the endcap sections, layers with offset) or
// "Prow". A hit collection the event lacks is skipped.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/layerclustering/VexelClusteringAlgoBase.h"

namespace {

  // The given set over the described defaults: given entries win, nested sets merge.
  edm::ParameterSet completed(const edm::ParameterSet& given) {
    const std::string type = given.getParameter<std::string>("type");
    const auto adaptor = VexelLayerClusterAlgoDescriptionFactory::get()->create(type);
    auto merged = adaptor->description().defaults().json();
    merged.merge_patch(given.json());
    return edm::ParameterSet::fromJson(merged, given.path(), given.baseDir());
  }

}  // namespace

class VexelLayerClusterProducer : public edm::stream::EDProducer<> {
public:
  explicit VexelLayerClusterProducer(const edm::ParameterSet& ps)
      : doSharing_(ps.getUntrackedParameter<bool>("doSharing", false)) {
    for (const auto& tag : ps.getParameter<std::vector<edm::InputTag>>("recHits"))
      hits_.push_back(consumes<VexRecHitCollection>(tag));
    const edm::ParameterSet plugin = completed(ps.getParameter<edm::ParameterSet>("plugin"));
    algo_ = VexelLayerClusterAlgoFactory::get()->create(plugin.getParameter<std::string>("type"), plugin,
                                                        consumesCollector());
    const std::string detector = ps.getUntrackedParameter<std::string>("detector", "Vexel");
    if (detector != "Vexel" && detector != "Prow")
      throw vyr::Exception("BadConfiguration")
          << "VexelLayerClusterProducer: \"detector\" is '" << detector << "', expected 'Vexel' or 'Prow'";
    algo_->setProw(detector == "Prow");
    produces<std::vector<reco::CaloCluster>>();
  }

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    edm::ParameterSetDescription desc;
    desc.add<std::vector<edm::InputTag>>(
        "recHits", {edm::InputTag("VexelRecHit", "VexEERecHits"), edm::InputTag("VexelRecHit", "VexHEFRecHits"),
                    edm::InputTag("VexelRecHit", "VexHEBRecHits")});
    edm::ParameterSetDescription plugin;
    plugin.add<std::string>("type", "Imaging");
    desc.add("plugin", plugin);
    desc.addUntracked<bool>("doSharing", false);
    desc.addUntracked<std::string>("detector", "Vexel");
    descriptions.addDefault(desc);
  }

  void produce(edm::Event& evt, const edm::EventSetup& es) override {
    algo_->getEventSetup(es);
    for (const auto& token : hits_) {
      edm::Handle<VexRecHitCollection> hits;
      if (evt.getByToken(token, hits))
        algo_->populate(*hits);
    }
    algo_->makeClusters();
    auto clusters = std::make_unique<std::vector<reco::CaloCluster>>(algo_->getClusters(doSharing_));
    algo_->reset();
    evt.put(std::move(clusters));
  }

private:
  const bool doSharing_;
  std::vector<edm::EDGetTokenT<VexRecHitCollection>> hits_;
  std::unique_ptr<VexelClusteringAlgoBase> algo_;
};

EDM_REGISTER_MODULE(VexelLayerClusterProducer);
