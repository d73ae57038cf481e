// "VexelTracksterProducer": groups the layer clusters of the Vexel endcaps into tracksters with
// the simple pattern recognition of VexelTracksterBuilder.h and puts them as
// std::vector<sweep::Trackster> (empty instance label); indices refer to the "layerClusters"
// collection.
//
//   "tracksters": { "@type": "VexelTracksterProducer", "layerClusters": "layerClusters",
//                   "seedEnergy": 1.0, "coneDeltaR": 0.1, "maxMissingLayers": 3 }
//
// The last three are optional (the values shown are the defaults).

#include <memory>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/tracksters/VexelTracksterBuilder.h"

class VexelTracksterProducer : public edm::stream::EDProducer<> {
public:
  explicit VexelTracksterProducer(const edm::ParameterSet& ps)
      : builder_(ps),
        clusters_(consumes<std::vector<reco::CaloCluster>>(ps.getParameter<edm::InputTag>("layerClusters"))),
        geometry_(esConsumes<CaloGeometry, CaloGeometryRecord>()),
        put_(produces<std::vector<sweep::Trackster>>()) {}

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    tools_.setGeometry(es.getData(geometry_));
    auto out = std::make_unique<std::vector<sweep::Trackster>>();
    builder_.build(event.get(clusters_), tools_, *out);
    event.put(put_, std::move(out));
  }

private:
  VexelTracksterBuilder builder_;
  vexel::RecHitTools tools_;
  edm::EDGetTokenT<std::vector<reco::CaloCluster>> clusters_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geometry_;
  edm::EDPutTokenT<std::vector<sweep::Trackster>> put_;
};

EDM_REGISTER_MODULE(VexelTracksterProducer);
