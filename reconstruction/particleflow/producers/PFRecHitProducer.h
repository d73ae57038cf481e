#ifndef RECONSTRUCTION_PARTICLEFLOW_PRODUCERS_PFRECHITPRODUCER_H
#define RECONSTRUCTION_PARTICLEFLOW_PRODUCERS_PFRECHITPRODUCER_H

// "PFRecHitProducer": runs the hit creators, sorts the hits by detector id, lets the navigator
// link neighbours, and puts the hits and the creators' cleaned hits ("Cleaned"). The two
// collections are reserved at sizes estimated from past events (shared by all streams).

#include <memory>
#include <vector>

#include "platform/framework/ModuleKinds.h"
#include "platform/particleflow/PFRecHitCreatorBase.h"
#include "platform/particleflow/PFRecHitNavigatorBase.h"
#include "reconstruction/particleflow/producers/SharedSizeAverage.h"

class PFRecHitProducer : public edm::stream::EDProducer<> {
public:
  explicit PFRecHitProducer(const edm::ParameterSet& conf);
  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions);

  void beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup& setup) override;
  void endLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup&) override {}
  void produce(edm::Event& event, const edm::EventSetup& setup) override;

  // Sizes of the hit collection and of the cleaned collection, shared by all instances.
  static SharedSizeAverage localRA1, localRA2;

private:
  std::vector<std::unique_ptr<PFRecHitCreatorBase>> creators_;
  std::unique_ptr<PFRecHitNavigatorBase> navigator_;
};

#endif
