// "VexelRecHitMapProducer": one lookup from detector id to calibrated hit over the EE, front
// hadronic (FH) and back hadronic (BH) hits of the event. The values point into the event's hit
// collections, which outlive the map. Hits are inserted EE first, then FH, then BH, each in
// collection order, and an id already present is never replaced: the first hit of an id wins.

#include <memory>
#include <unordered_map>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ParameterSetDescription.h"

class VexelRecHitMapProducer : public edm::global::EDProducer<> {
public:
  using HitMap = std::unordered_map<DetId, const VexRecHit*>;

  explicit VexelRecHitMapProducer(const edm::ParameterSet& ps)
      : hits_ee_token_(consumes<VexRecHitCollection>(input(ps, "EEInput", "VexEERecHits"))),
        hits_fh_token_(consumes<VexRecHitCollection>(input(ps, "FHInput", "VexHEFRecHits"))),
        hits_bh_token_(consumes<VexRecHitCollection>(input(ps, "BHInput", "VexHEBRecHits"))) {
    produces<HitMap>();
  }

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    edm::ParameterSetDescription desc;
    desc.add<edm::InputTag>("EEInput", edm::InputTag("VexelRecHit", "VexEERecHits"));
    desc.add<edm::InputTag>("FHInput", edm::InputTag("VexelRecHit", "VexHEFRecHits"));
    desc.add<edm::InputTag>("BHInput", edm::InputTag("VexelRecHit", "VexHEBRecHits"));
    descriptions.add("vexelRecHitMapProducer", desc);
  }

  void produce(edm::StreamID, edm::Event& evt, const edm::EventSetup&) const override {
    auto hitMap = std::make_unique<HitMap>();
    const auto& ee = evt.get(hits_ee_token_);
    const auto& fh = evt.get(hits_fh_token_);
    const auto& bh = evt.get(hits_bh_token_);
    hitMap->reserve(ee.size() + fh.size() + bh.size());
    for (const VexRecHitCollection* hits : {&ee, &fh, &bh})
      for (const VexRecHit& hit : *hits)
        hitMap->emplace(hit.detid(), &hit);
    evt.put(std::move(hitMap));
  }

private:
  // A tag given in the configuration, or the described default.
  static edm::InputTag input(const edm::ParameterSet& ps, const char* name, const char* instance) {
    return ps.getUntrackedParameter<edm::InputTag>(name, edm::InputTag("VexelRecHit", instance));
  }

  const edm::EDGetTokenT<VexRecHitCollection> hits_ee_token_;
  const edm::EDGetTokenT<VexRecHitCollection> hits_fh_token_;
  const edm::EDGetTokenT<VexRecHitCollection> hits_bh_token_;
};

EDM_REGISTER_MODULE(VexelRecHitMapProducer);
