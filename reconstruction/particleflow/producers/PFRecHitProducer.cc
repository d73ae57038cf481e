/*
 * Builds one collection of hits sorted by detector id and linked to their neighbours, and a second
 * one of cleaned hits. The creators and the navigator are chosen by configuration, refreshed at
 * each luminosity block and then run on each event. Two static averages carry collection sizes
 * from past events into the next reservation. Sorting must come before linking, because links made
 * earlier would point at positions that the sort changes.
 */
#include "reconstruction/particleflow/producers/PFRecHitProducer.h"

#include <algorithm>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ParameterSetDescription.h"

SharedSizeAverage PFRecHitProducer::localRA1;
SharedSizeAverage PFRecHitProducer::localRA2;

PFRecHitProducer::PFRecHitProducer(const edm::ParameterSet& conf) {
  produces<reco::PFRecHitCollection>();
  produces<reco::PFRecHitCollection>("Cleaned");
  edm::ConsumesCollector cc = consumesCollector();
  for (const auto& p : conf.getParameter<std::vector<edm::ParameterSet>>("producers"))
    creators_.push_back(PFRecHitFactory::get()->create(p.getParameter<std::string>("name"), p, cc));
  const auto nav = conf.getParameter<edm::ParameterSet>("navigator");
  navigator_ = PFRecHitNavigationFactory::get()->create(nav.getParameter<std::string>("name"), nav, cc);
}

void PFRecHitProducer::fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
  edm::ParameterSetDescription desc;
  desc.setAllowAnything();
  descriptions.addDefault(desc);
}

void PFRecHitProducer::beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup& setup) {
  for (const auto& creator : creators_)
    creator->init(setup);
  navigator_->refreshSetup(setup);
}

namespace {
  void shrinkIfMostlySpare(reco::PFRecHitCollection& c) {
    // With 10 hits, a capacity of 20 is kept and 21 is given back. This limits the memory held by
    // events much smaller than the estimate.
    if (c.capacity() > 2 * c.size())
      c.shrink_to_fit();
  }
}  // namespace

void PFRecHitProducer::produce(edm::Event& event, const edm::EventSetup& setup) {
  auto out = std::make_unique<reco::PFRecHitCollection>();
  auto cleaned = std::make_unique<reco::PFRecHitCollection>();
  // reserve takes an unsigned size, so a negative estimate would turn into a huge request without
  // the clamp.
  out->reserve(std::max(0, localRA1.estimate()));
  cleaned->reserve(std::max(0, localRA2.estimate()));
  for (const auto& creator : creators_)
    creator->appendHits(out, cleaned, event, setup);
  shrinkIfMostlySpare(*out);
  shrinkIfMostlySpare(*cleaned);
  localRA1.record(int(out->size()));
  localRA2.record(int(cleaned->size()));

  std::sort(out->begin(), out->end(),
            [](const reco::PFRecHit& a, const reco::PFRecHit& b) { return a.detId() < b.detId(); });
  // Neighbour links need a reference to the product before it is in the event, so this has to
  // precede the put.
  auto refProd = event.getRefBeforePut<reco::PFRecHitCollection>();
  for (auto& hit : *out)
    navigator_->linkNeighbours(hit, out, refProd);
  event.put(std::move(out));
  event.put(std::move(cleaned), "Cleaned");
}

EDM_REGISTER_MODULE(PFRecHitProducer);
